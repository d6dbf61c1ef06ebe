#pragma once
// A file as TagLib reads it, within bounds. Tags can name any size, and
// TagLib reads what they name whole and keeps every item it finds (a
// megabyte of tiny comments costs it some fifty). So each block handed over
// is cut to kSmallBlock, except within the regions marked large (where a
// picture lies and items are counted: an ID3v2 tag, a FLAC picture block),
// there to kLargeBlock; and all blocks together to kSmallBudget plus what
// the large regions hold, at most kMaxBudget. Past that TagLib meets the
// end of the file. Opening never waits: a FIFO or a device is no file here.
// Read only; one thread at a time.

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tags {

class TagFile : public TagLib::IOStream {
public:
    static constexpr uint64_t kSmallBlock = 1u << 20;
    static constexpr uint64_t kLargeBlock = 16u << 20;
    static constexpr uint64_t kSmallBudget = 2u << 20;
    static constexpr uint64_t kMaxBudget = 24u << 20;

    // isOpen() tells whether path named a regular file that could be opened.
    explicit TagFile(const std::string& path);
    ~TagFile() override;
    TagFile(const TagFile&) = delete;
    TagFile& operator=(const TagFile&) = delete;

    // The first bytes of the file, for telling its format (fewer at its end).
    std::string head(size_t size, int64_t at = 0);
    uint64_t bytesRead() const { return FRead; }
    int64_t size() const { return FSize; }
    // Blocks starting in [begin, end) may be large; the budget grows by
    // the region's size (at most kLargeBlock).
    void markLarge(int64_t begin, int64_t end);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return true; }
    bool isOpen() const override { return FFd >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    std::string FPath;
    int FFd = -1;
    int64_t FSize = 0;
    int64_t FAt = 0;
    uint64_t FBudget = kSmallBudget;
    uint64_t FRead = 0;
    std::vector<std::pair<int64_t, int64_t>> FLarge;
};

}  // namespace tags

#pragma once
// A local regular file read through a descriptor. Folders, pipes and devices
// are refused so an open can never block or read forever.

#include <memory>
#include <string>

#include "engine/sound/ByteStream.h"

namespace snd {

class FileStream : public ByteStream {
public:
    static std::unique_ptr<FileStream> open(const std::string& path);
    ~FileStream() override;

    int read(uint8_t* buffer, int size) override;
    int64_t seek(int64_t offset, int whence) override;
    int64_t size() const override { return FSize; }
    int64_t filePosition(uint32_t mode) const override;
    std::unique_ptr<ByteStream> reopen() const override;

    // The whole file, for loaders that want it in memory; false when it is
    // larger than limit.
    bool readAll(std::string& out, int64_t limit);

private:
    FileStream(int fd, int64_t size, std::string path);
    int FFd;
    int64_t FSize;
    std::string FPath;
};

}  // namespace snd

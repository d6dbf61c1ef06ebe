#pragma once
// A folder for the files a fuzz target writes its input to, made once per
// process in memory (/dev/shm) where there is one, so that the many writes
// and flushes cost little; removed when the process ends.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

class ScratchFolder {
public:
    static ScratchFolder& instance();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return FPath; }
    std::string file(const std::string& name) const { return FPath + "/" + name; }
    // Writes the bytes as the file `name`; returns its path.
    std::string write(const std::string& name, const uint8_t* data, size_t size) const;

private:
    ScratchFolder();
    std::string FPath;
};

}  // namespace fuzzing

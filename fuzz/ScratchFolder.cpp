/*
 * Makes one uniquely named folder on first use, overwrites files in it by name, and deletes it
 * with its contents when the static instance is destroyed.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace fuzzing {

ScratchFolder& ScratchFolder::instance()
{
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder()
{
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/quavix-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

std::string ScratchFolder::write(const std::string& name, const uint8_t* data, size_t size) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

}  // namespace fuzzing

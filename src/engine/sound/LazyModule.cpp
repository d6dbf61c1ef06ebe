#include "engine/sound/LazyModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sound/Log.h"

namespace snd {

namespace {

// Beside the program, where an installed player keeps them, then where the
// build put them (for tests and benchmarks, whose programs lie elsewhere).
// Never the working folder or a search path: a module runs as the player.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/'));
}

void* load(const std::string& name)
{
    std::vector<std::string> errors;
    for (const std::string& folder : {programFolder(), std::string(QUAVIX_MODULE_DIR)}) {
        if (folder.empty())
            continue;
        if (void* handle = dlopen((folder + '/' + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (auto attach = reinterpret_cast<LogAttach>(dlsym(handle, kLogAttach)))
                attach(programLogHub());
            return handle;
        }
        if (const char* error = dlerror())
            errors.emplace_back(error);
    }
    writeLog(LogRoom::Library, LogLevel::Warning, "the module %s did not load", name.c_str());
    for (const std::string& error : errors)
        writeLog(LogRoom::Library, LogLevel::Debug, "%s", error.c_str());
    return nullptr;
}

}  // namespace

void* moduleEntry(const char* module, const char* entry)
{
    static std::mutex lock;
    static std::map<std::string, void*> loaded;  // a failed load is not retried
    std::lock_guard lk(lock);
    auto it = loaded.find(module);
    if (it == loaded.end())
        it = loaded.emplace(module, load(module)).first;
    return it->second ? dlsym(it->second, entry) : nullptr;
}

}  // namespace snd

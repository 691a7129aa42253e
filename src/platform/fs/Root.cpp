#include "platform/fs/Root.h"

#include <cstdlib>
#include <mutex>

namespace platform::fs {
namespace {

// Never destroyed: work still running on another thread while the process
// exits may ask for the root after static destructors have run.
std::mutex& rootMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::filesystem::path& rootStorage() {
    static auto* r = [] {
        const char* env = std::getenv("ARVENEL_ROOT");
        return new std::filesystem::path(env && *env ? env : "/");
    }();
    return *r;
}

}  // namespace

std::filesystem::path root() {
    std::lock_guard lock(rootMutex());
    return rootStorage();
}

void setRoot(const std::filesystem::path& r) {
    std::lock_guard lock(rootMutex());
    rootStorage() = r.empty() ? std::filesystem::path("/") : r;
}

bool isSandbox() {
    return root() != std::filesystem::path("/");
}

std::filesystem::path underRoot(std::string_view absolutePath) {
    std::string_view rel = absolutePath;
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    return root() / std::filesystem::path(rel);
}

}  // namespace platform::fs

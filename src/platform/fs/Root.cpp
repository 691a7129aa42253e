#include "platform/fs/Root.h"

#include <cstdlib>
#include <mutex>

namespace platform::fs {
namespace {

std::mutex& rootMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& rootStorage() {
    static std::filesystem::path r = [] {
        const char* env = std::getenv("ARVENEL_ROOT");
        return std::filesystem::path(env && *env ? env : "/");
    }();
    return r;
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

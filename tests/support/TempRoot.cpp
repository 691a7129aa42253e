/*
 * Builds a temporary directory, points the process-wide root at it and puts the former root back
 * on destruction. The file helpers send their paths through `operator/`, so they stay on the same
 * tree. Instances that overlap must end in reverse order, or a stale root is restored.
 */
#include "support/TempRoot.h"

#include "platform/fs/Root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempRoot::TempRoot() : previous_(platform::fs::root()) {
    // `mkdtemp` rewrites the X characters in place, so the string must be writable.
    std::string templ = (std::filesystem::temp_directory_path() / "arvenel-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    platform::fs::setRoot(path_);
}

TempRoot::~TempRoot() {
    platform::fs::setRoot(previous_);
    std::error_code ec;
    // The `error_code` overload reports failures without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// Leading slashes go first, because appending an absolute path would replace `path_`: "/var/db/x"
// becomes `path_`/var/db/x.
std::filesystem::path TempRoot::operator/(std::string_view systemPath) const {
    while (!systemPath.empty() && systemPath.front() == '/') systemPath.remove_prefix(1);
    return path_ / std::filesystem::path(systemPath);
}

std::filesystem::path TempRoot::write(std::string_view systemPath, std::string_view contents) const {
    auto p = *this / systemPath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return p;
}

std::string TempRoot::read(std::string_view systemPath) const {
    std::ifstream in(*this / systemPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempRoot::exists(std::string_view systemPath) const {
    return std::filesystem::exists(*this / systemPath);
}

std::string TempRoot::allFileBytes() const {
    std::ostringstream all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        all << in.rdbuf();
    }
    return all.str();
}

}  // namespace testing_support

#pragma once
// A fresh, empty machine root for one test: created under the system's
// temporary folder, installed as the process root, removed afterwards.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A system path ("/var/db/x") under this root.
    std::filesystem::path operator/(std::string_view systemPath) const;
    // Writes a file (creating its folders) and answers its path under the root.
    std::filesystem::path write(std::string_view systemPath, std::string_view contents) const;
    std::string read(std::string_view systemPath) const;
    bool exists(std::string_view systemPath) const;
    // The bytes of every regular file under the root, one after another: what
    // a search for a secret that must be stored nowhere looks through.
    std::string allFileBytes() const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testing_support

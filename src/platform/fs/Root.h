#pragma once
// The machine under a root: every file the program and the stand-ins use is
// resolved under ARVENEL_ROOT (default "/"), so the same code serves a real
// machine, a sandbox and a test.

#include <filesystem>
#include <string_view>

namespace platform::fs {

// The root folder: ARVENEL_ROOT, or "/" when it is unset or empty.
std::filesystem::path root();

// Changes the root for this process (tests, and services given --root).
void setRoot(const std::filesystem::path& root);

// Whether the root is a sandbox (set and not "/").
bool isSandbox();

// An absolute path of the system ("/var/db/x") resolved under the root.
std::filesystem::path underRoot(std::string_view absolutePath);

}  // namespace platform::fs

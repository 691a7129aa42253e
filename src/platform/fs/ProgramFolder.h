#pragma once
// The folder that holds the running program's file, where the files built
// and installed with it are found (the other programs beside it, lib/ beside
// that folder), never through a search path. Any thread.

#include <filesystem>
#include <optional>

namespace platform::fs {

// The folder of /proc/self/exe; nothing when the link cannot be read.
std::optional<std::filesystem::path> programFolder();

}  // namespace platform::fs

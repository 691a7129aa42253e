/*
 * Finds the running program's folder by reading the /proc/self/exe link and dropping its last
 * component.
 */
#include "platform/fs/ProgramFolder.h"

namespace platform::fs {

std::optional<std::filesystem::path> programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return program.parent_path();
}

}  // namespace platform::fs

/*
 * Records a zone in two steps under the root's etc folder: first its name as text, then the link
 * to its compiled file. The first step that fails ends the write and fills in the error, if the
 * caller passed one.
 */
#include "platform/timezone/TimeZoneWriter.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace platform::timezone {
namespace {

// A new link beside the old one, renamed over it: rename() never follows the
// link it replaces.
bool replaceLink(const std::filesystem::path& link, const std::filesystem::path& target, Error* error) {
    // The temporary link sits in the same folder because rename() cannot cross file systems. A
    // leftover of that name is removed first, as symlink() fails when the path exists.
    const auto temporary = link.parent_path() / (".localtime." + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        if (error) *error = fs::fileError(errno, "symlink", temporary);
        return false;
    }
    if (std::rename(temporary.c_str(), link.c_str()) != 0) {
        // errno is read before the unlink() below, which could overwrite it.
        if (error) *error = fs::fileError(errno, "rename", link);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool TimeZoneWriter::write(const std::string& zone, const std::filesystem::path& zoneFile, Error* error) {
    const auto folder = fs::underRoot("/etc");
    if (!fs::createDirectories(folder, 0755, {}, error)) return false;
    if (!fs::writeFileAtomically(folder / "timezone", zone + "\n", {}, error)) return false;
    return replaceLink(folder / "localtime", zoneFile, error);
}

}  // namespace platform::timezone

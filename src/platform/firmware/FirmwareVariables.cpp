/*
 * Maps each variable to one file and leaves reading, atomic writing and deleting to the file
 * helpers. Reading, setting and removing all check the name first, because variablePath joins it
 * to the folder as it stands; a new operation must do the same.
 */
#include "platform/firmware/FirmwareVariables.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"

#include <cerrno>

namespace platform {
namespace {

// Always answers false, so a caller can fill the error and fail in one return statement.
bool rejectName(std::string_view name, Error* error) {
    if (error) *error = Error(FirmwareVariables::kErrorDomain, FirmwareVariables::kInvalidName,
                              Value::dictionary({{kErrorLocalizedDescriptionKey,
                                                  "Invalid firmware variable name: " + std::string(name)}}));
    return false;
}

std::filesystem::path variablePath(std::string_view name) {
    return FirmwareVariables::folder() / std::string(name);
}

}  // namespace

std::filesystem::path FirmwareVariables::folder() {
    return fs::underRoot("/var/lib/arvenel/firmware");
}

bool FirmwareVariables::isValidName(std::string_view name) {
    // Two dots are refused anywhere, so "a..b" is invalid while "a.b" passes.
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> FirmwareVariables::value(std::string_view name) {
    if (!isValidName(name)) return std::nullopt;
    return fs::readFile(variablePath(name), /*noFollow=*/true);
}

bool FirmwareVariables::setValue(std::string_view name, std::string_view value, Error* error) {
    if (!isValidName(name)) return rejectName(name, error);
    if (!fs::createDirectories(folder(), 0755, {}, error)) return false;
    return fs::writeFileAtomically(variablePath(name), value, {}, error);
}

bool FirmwareVariables::remove(std::string_view name, Error* error) {
    if (!isValidName(name)) return rejectName(name, error);
    // The failure goes to a local error first, so that a file already absent, which counts as
    // success, leaves the caller's error untouched.
    Error failure;
    if (fs::removeFile(variablePath(name), &failure)) return true;
    if (failure.domain == fs::kErrorDomain && failure.code == ENOENT) return true;
    if (error) *error = std::move(failure);
    return false;
}

}  // namespace platform

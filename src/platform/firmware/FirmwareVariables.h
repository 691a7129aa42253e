#pragma once
// The firmware-variable store: small named values that outlive the operating
// system (the language chooser's "skip-language-setup", "prior-lang-kbd").
// Each variable is one file, var/lib/arvenel/firmware/<name> under the root,
// whose contents are the value's bytes. A name must be a single path
// component: not empty, no "/", no "..", no NUL; an invalid name reads as
// absent and cannot be set or deleted.
//
// Writes replace the file atomically and never follow a link. Any thread may
// call; the store keeps no state in memory.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class FirmwareVariables {
public:
    // The error domain of an invalid name (code kInvalidName); file failures
    // carry the file-system domain with the errno value.
    static constexpr const char* kErrorDomain = "platform.firmware";
    static constexpr int kInvalidName = 1;

    static bool isValidName(std::string_view name);

    // The value; nothing when the variable is not set, the name is invalid or
    // the file cannot be read.
    static std::optional<std::string> value(std::string_view name);

    // Sets the variable, creating the store's folder when needed.
    static bool setValue(std::string_view name, std::string_view value, Error* error = nullptr);

    // Deletes the variable; true when it is absent afterwards (also when it was
    // never set).
    static bool remove(std::string_view name, Error* error = nullptr);

    // The store's folder, under the root.
    static std::filesystem::path folder();
};

}  // namespace platform

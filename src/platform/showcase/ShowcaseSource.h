#pragma once
// Where the tour's package comes from and which package it must be: the
// root's "var/lib/arvenel/services/showcase.plist", read only when nobody but
// root can have written it.
//
//   ServerURL            the package's https:// address
//   PackageDigest        the package's SHA-256, 64 hexadecimal digits
//   TrustedCertificates  optional: the PEM text of the certificates that may
//                        vouch for the server, instead of the system's set
//
// Any thread; the file is read at every call.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace platform::showcase {

struct ShowcaseSource {
    static constexpr const char* kServiceFile = "/var/lib/arvenel/services/showcase.plist";

    std::string serverURL;
    std::string packageDigest;  // lowercase hexadecimal
    std::optional<std::string> trustedCertificates;

    // The facts, or a kNotConfigured error that says what is wrong.
    static std::variant<ShowcaseSource, Error> read();
};

// The SHA-256 of `bytes` as lowercase hexadecimal.
std::string sha256Hex(std::string_view bytes);

}  // namespace platform::showcase

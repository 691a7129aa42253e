#pragma once
// Password verifiers of the stand-in directory: yescrypt, made with libcrypt.
// A password never reaches a file; only its verifier does.

#include "platform/foundation/Secret.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::directory {

class PasswordVerifier {
public:
    // A fresh verifier ("$y$...") with a random salt; nothing when libcrypt
    // fails, or the password is empty or holds a NUL byte.
    static std::optional<std::string> make(const Secret& password);
    // Whether `password` matches `verifier`. An empty or malformed verifier
    // matches nothing, and the empty password matches no verifier.
    static bool verify(const Secret& password, std::string_view verifier);
};

}  // namespace platform::directory

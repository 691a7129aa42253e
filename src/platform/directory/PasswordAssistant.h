#pragma once
// The platform's password assistant: strong passwords to suggest, under its
// default policy: 12 characters by default, drawn without bias from OpenSSL's
// random source over an alphabet without look-alikes (no 0/O, 1/l/I), each
// with at least one lower-case letter, one capital and one digit. A
// suggestion is a Secret: shown where the person needs it, never logged.
// Any thread.

#include "platform/foundation/Secret.h"

#include <cstddef>
#include <vector>

namespace platform::directory {

class PasswordAssistant {
public:
    static constexpr std::size_t kDefaultLength = 12;
    static constexpr const char* kAlphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    // `count` suggestions of `length` characters (at least 3); none when the
    // random source fails.
    static std::vector<Secret> suggestedPasswords(std::size_t length = kDefaultLength, std::size_t count = 1);
};

}  // namespace platform::directory

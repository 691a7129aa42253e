/*
 * Builds each password character by character from OpenSSL's random bytes and keeps it only if it
 * mixes lower case, capitals and digits. Working copies are wiped whether kept or not.
 */
#include "platform/directory/PasswordAssistant.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace platform::directory {

namespace {

// One character of the alphabet, by rejection so every one is as likely.
std::optional<char> draw() {
    const auto size = static_cast<unsigned>(std::strlen(PasswordAssistant::kAlphabet));
    // The alphabet has 57 characters, so limit is 228, four full rounds; bytes 228 to 255 are
    // drawn again, as they would favour the first 28 characters.
    const unsigned limit = 256 - 256 % size;
    for (;;) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) return std::nullopt;
        if (byte < limit) return PasswordAssistant::kAlphabet[byte % size];
    }
}

bool strong(const std::string& text) {
    auto has = [&text](int (*kind)(int)) {
        return std::any_of(text.begin(), text.end(), [kind](char c) { return kind(static_cast<unsigned char>(c)) != 0; });
    };
    return has(std::islower) && has(std::isupper) && has(std::isdigit);
}

}  // namespace

std::vector<Secret> PasswordAssistant::suggestedPasswords(std::size_t length, std::size_t count) {
    std::vector<Secret> suggestions;
    // Fewer than three characters cannot hold all three kinds, and the loop below would never end.
    if (length < 3) return suggestions;
    while (suggestions.size() < count) {
        std::string text;
        // Reserving up front keeps growth from leaving unwiped copies in freed memory.
        text.reserve(length);
        while (text.size() < length) {
            auto c = draw();
            if (!c) {
                secureWipe(text.data(), text.size());
                // Suggestions already finished are dropped too, so the caller gets all or none.
                return {};
            }
            text += *c;
        }
        if (strong(text)) suggestions.emplace_back(text);
        secureWipe(text.data(), text.size());
    }
    return suggestions;
}

}  // namespace platform::directory

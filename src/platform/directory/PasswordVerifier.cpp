/*
 * Makes password verifiers and checks passwords against them, both by way of hash(). make() has
 * libcrypt build a setting and hashes with it; verify() hashes with the stored verifier as the
 * setting and compares the two results.
 */
#include "platform/directory/PasswordVerifier.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace platform::directory {
namespace {

// Hashes `password` with `setting` (a salt, or a whole verifier). The work
// area, which holds password-derived data, is wiped before it is freed.
std::optional<std::string> hash(const Secret& password, const char* setting) {
    std::string_view bytes = password.reveal();
    // crypt_r reads a C string, so a NUL would cut the password short: "ab\0cd" would hash like
    // "ab".
    if (bytes.empty() || bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = ::crypt_r(bytes.data(), setting, data.get());
    std::optional<std::string> verifier;
    if (result && result[0] == '$')  // failures answer "*0" or "*1"
        verifier = std::string(result);
    secureWipe(data.get(), sizeof(crypt_data));
    return verifier;
}

}  // namespace

std::optional<std::string> PasswordVerifier::make(const Secret& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
        return std::nullopt;
    return hash(password, setting);
}

bool PasswordVerifier::verify(const Secret& password, std::string_view verifier) {
    if (verifier.size() < 4 || verifier.rfind("$y$", 0) != 0)
        return false;
    // The verifier carries its own salt and cost, and the copy gives crypt_r its terminating NUL.
    std::string setting(verifier);
    auto computed = hash(password, setting.c_str());
    if (!computed || computed->size() != verifier.size())
        return false;
    // Differences gather over the whole length, so the time taken does not show where the first
    // mismatch lies.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < verifier.size(); ++i)
        difference |= static_cast<unsigned char>((*computed)[i] ^ verifier[i]);
    return difference == 0;
}

}  // namespace platform::directory

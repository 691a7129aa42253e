/*
 * Reads the minimum length from the policy file afresh for each request and words it as text; the
 * content check is separate and does not look at length.
 */
#include "platform/directory/PasswordPolicy.h"

#include "platform/directory/UserDatabase.h"
#include "platform/fs/PropertyListFile.h"

#include <string>

namespace platform::directory {

std::filesystem::path PasswordPolicy::path() { return UserDatabase::folder() / "password-policy.plist"; }

std::string PasswordPolicy::globalPolicyText() {
    const auto policy = fs::readPropertyListFile(path(), {true, Value::Type::Dictionary});
    const Dictionary* entries = policy ? policy->dictionaryValue() : nullptr;
    if (!entries) return {};
    auto it = entries->find("minChars");
    // A missing, non-integer or negative entry counts as no policy, while 0 is kept and gives
    // "minChars=0".
    if (it == entries->end() || !it->second.integerValue() || *it->second.integerValue() < 0) return {};
    return "minChars=" + std::to_string(*it->second.integerValue());
}

std::optional<Error> PasswordPolicy::contentCheck(const Secret& password, std::string_view) {
    // Searches the full length, so a NUL in the middle or at the end is found.
    if (password.reveal().find('\0') != std::string_view::npos)
        return Error{kErrorDomain, ContainsNul, Value()};
    return std::nullopt;
}

}  // namespace platform::directory

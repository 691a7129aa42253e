/*
 * Shortens sensitive values before account responses are logged. RedactDelegateResponse walks a
 * response with the listed keys, isSensitiveKey decides for each dictionary entry, and
 * TruncateForLog cuts the text of those that match. The input is left alone and a copy is
 * returned.
 */
#include "cloudaccount/support/CirrantLogRedaction.h"

#include "platform/build/BuildInfo.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kKeptCharacters = 4;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// In UTF-8, every byte of a character after its first has the top bits 10, which this mask tests.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "pet" must match the whole name, since a substring test would also catch names like "carpet".
// The listed keys are lowered for each comparison, so a direct set lookup would miss those with
// capitals.
bool isSensitiveKey(std::string_view key, const CirrantLogKeySet& keys) {
    const std::string name = lowered(key);
    if (name.find("password") != std::string::npos || name.find("token") != std::string::npos || name == "pet")
        return true;
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& listed) { return lowered(listed) == name; });
}

std::string textOf(const platform::Value& value) {
    if (const std::string* text = value.stringValue()) return *text;
    return value.description();
}

}  // namespace

std::string TruncateForLog(std::string_view text) {
    // Characters, not bytes: a multi-byte character is never cut in half.
    std::size_t start = text.size();
    std::size_t kept = 0;
    // Walks back from the end and counts only bytes that begin a character. For "abcdé", six bytes
    // long, it stops at index 1 and the result is "...bcdé".
    while (start > 0 && kept < kKeptCharacters) {
        --start;
        if (!isContinuationByte(text[start])) ++kept;
    }
    if (kept < kKeptCharacters) return "...";
    return "..." + std::string(text.substr(start));
}

const CirrantLogKeySet& SensitiveLogKeys() {
    static const CirrantLogKeySet keys{
        "auth-token",       "uri",          "base-phone-number", "email",         "strong-token",
        "email-address",    "primaryEmail", "EmailAddress",      "nimbrelToken",  "mapsToken",
        "qjeAuthToken",     "qjeReachelInfiniteToken",            "qjeKinloAppToken",
        "qjeSeekraToken",   "phoneNumber",  "encodedMetadata",   "kVarrMetadataEscrowedKeys",
    };
    return keys;
}

// A sensitive entry is cut as a whole, even when it holds a dictionary: its description is
// shortened and nothing inside is visited. Other entries are searched further down. A plain value
// outside a dictionary has no key to judge by and comes back unchanged.
platform::Value RedactDictionaryForLog(const platform::Value& value, const CirrantLogKeySet& keys) {
    if (const platform::Dictionary* entries = value.dictionaryValue()) {
        platform::Dictionary redacted;
        for (const auto& [key, entry] : *entries)
            redacted.emplace(key, isSensitiveKey(key, keys) ? platform::Value(TruncateForLog(textOf(entry)))
                                                            : RedactDictionaryForLog(entry, keys));
        return platform::Value(std::move(redacted));
    }
    if (const platform::Array* items = value.arrayValue()) {
        platform::Array redacted;
        redacted.reserve(items->size());
        for (const auto& item : *items) redacted.push_back(RedactDictionaryForLog(item, keys));
        return platform::Value(std::move(redacted));
    }
    return value;
}

platform::Value RedactDelegateResponse(const platform::Value& response) {
    return RedactDictionaryForLog(response, SensitiveLogKeys());
}

bool ShouldLogDelegateResponses() { return platform::BuildInfo::hasInternalContent("corvane.Arvenel"); }

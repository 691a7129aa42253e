/*
 * Converts an inflection record to and from the dictionary used for storage. Reading is strict
 * about keys that are present and lenient about absent ones, which keep their defaults.
 */
#include "platform/locale/GrammaticalInflection.h"

#include <algorithm>
#include <cctype>

namespace platform::locale {
namespace {

constexpr std::size_t kMaxIdentifierBytes = 64;

// An empty text passes, since the identity has no identifier. The cast is needed because
// std::isalnum is undefined for negative char values.
bool isName(const std::string& text) {
    return text.size() <= kMaxIdentifierBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

}  // namespace

Value GrammaticalInflection::toValue() const {
    return Value::dictionary({{"Identifier", Value(identifier)}, {"Gender", Value(gender)}});
}

// One bad key rejects the whole record rather than giving half of it; an empty dictionary reads as
// the identity.
std::optional<GrammaticalInflection> GrammaticalInflection::fromValue(const Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    GrammaticalInflection inflection;
    if (const Value* identifier = value.find("Identifier")) {
        const std::string* text = identifier->stringValue();
        if (!text || !isName(*text)) return std::nullopt;
        inflection.identifier = *text;
    }
    if (const Value* gender = value.find("Gender")) {
        auto number = gender->integerValue();
        // The range test relies on the enum's values being contiguous from NotSet to Neuter.
        if (!number || *number < NotSet || *number > Neuter) return std::nullopt;
        inflection.gender = *number;
    }
    return inflection;
}

}  // namespace platform::locale

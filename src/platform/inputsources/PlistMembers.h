#pragma once
// Lenient reads of property-list members shared by the catalogue (our
// resource) and the service (the user's preferences): a missing or mistyped
// member reads as empty.

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace platform::inputsources::plistmembers {

inline std::vector<std::string> stringsOf(const Value* value) {
    std::vector<std::string> out;
    if (value && value->arrayValue())
        for (const Value& entry : *value->arrayValue())
            if (const std::string* text = entry.stringValue()) out.push_back(*text);
    return out;
}

inline const Value* member(const Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

inline std::string stringMember(const Dictionary& dictionary, const char* key) {
    const Value* value = member(dictionary, key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : std::string();
}

}  // namespace platform::inputsources::plistmembers

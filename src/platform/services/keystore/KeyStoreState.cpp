/*
 * Turns the state file into a KeyStoreState. load() reads and parses the text, and fromValue()
 * starts from the struct's defaults and overwrites them key by key through small typed readers.
 * One bad value rejects the whole document, so callers never see a half-read state.
 */
#include "platform/services/keystore/KeyStoreState.h"

#include "platform/foundation/PropertyList.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace platform::keystore {
namespace {

// The readers share one contract: an absent key returns true and leaves the default in out, while
// a value of the wrong type or range returns false, names the key in error and leaves out alone.
// error may be null.
bool readResult(const Dictionary& dict, const char* key, std::uint32_t& out, std::string* error) {
    auto it = dict.find(key);
    if (it == dict.end()) return true;
    auto v = it->second.integerValue();
    // The range is checked before the narrowing cast, which would otherwise turn 4294967296 into
    // 0, a success result.
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) {
        if (error) *error = std::string(key) + " must be an integer from 0 to 4294967295";
        return false;
    }
    out = static_cast<std::uint32_t>(*v);
    return true;
}

bool readBool(const Dictionary& dict, const char* key, bool& out, std::string* error) {
    auto it = dict.find(key);
    if (it == dict.end()) return true;
    auto v = it->second.boolValue();
    if (!v) {
        if (error) *error = std::string(key) + " must be a boolean";
        return false;
    }
    out = *v;
    return true;
}

bool readByte(const Dictionary& dict, const char* key, std::uint8_t& out, std::string* error) {
    auto it = dict.find(key);
    if (it == dict.end()) return true;
    // A boolean is tried first, so true is stored as 1 and false as 0; other values must be
    // integers that fit a byte.
    if (auto b = it->second.boolValue()) {
        out = *b ? 1 : 0;
        return true;
    }
    auto v = it->second.integerValue();
    if (!v || *v < 0 || *v > 255) {
        if (error) *error = std::string(key) + " must be a boolean or an integer from 0 to 255";
        return false;
    }
    out = static_cast<std::uint8_t>(*v);
    return true;
}

bool readString(const Dictionary& dict, const char* key, std::string& out, std::string* error) {
    auto it = dict.find(key);
    if (it == dict.end()) return true;
    const std::string* v = it->second.stringValue();
    if (!v) {
        if (error) *error = std::string(key) + " must be a string";
        return false;
    }
    out = *v;
    return true;
}

}  // namespace

std::optional<KeyStoreState> KeyStoreState::fromValue(const Value& value, std::string* error) {
    const Dictionary* dict = value.dictionaryValue();
    if (!dict) {
        if (error) *error = "the document is not a dictionary";
        return std::nullopt;
    }
    KeyStoreState state;
    // The chain stops at the first failure, so error names the first bad key in this order. Keys
    // not listed here are ignored, and an empty dictionary gives the defaults.
    if (!readResult(*dict, "OpenResult", state.openResult, error) ||
        !readResult(*dict, "UserClientResult", state.userClientResult, error) ||
        !readBool(*dict, "OwnerExists", state.ownerExists, error) ||
        !readResult(*dict, "SecurityStateResult", state.securityStateResult, error) ||
        !readBool(*dict, "Provisioned", state.provisioned, error) ||
        !readByte(*dict, "Initialized", state.initialized, error) ||
        !readBool(*dict, "TestService", state.testService, error) ||
        !readBool(*dict, "EnhancedTessel", state.enhancedTessel, error) ||
        !readString(*dict, "BootArguments", state.bootArguments, error)) {
        return std::nullopt;
    }
    return state;
}

std::optional<KeyStoreState> KeyStoreState::load(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    // error is left untouched here, and KeyStoreService::currentState() relies on that to tell an
    // absent file from a bad one.
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string parseError;
    auto value = plist::parse(text.str(), &parseError);
    if (!value) {
        // The fallback text keeps error from staying empty, which would make a parse failure look
        // like an absent file.
        if (error) *error = parseError.empty() ? "not a property list" : parseError;
        return std::nullopt;
    }
    return fromValue(*value, error);
}

}  // namespace platform::keystore

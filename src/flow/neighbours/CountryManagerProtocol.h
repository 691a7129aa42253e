#pragma once
// The country model (language-and-region subsystem), made before any user
// exists.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class CountryManagerProtocol {
public:
    virtual ~CountryManagerProtocol() = default;
    // The chosen country: a dictionary with the key "ISO Country Code", or null.
    virtual platform::Value userSelectedCountry() const = 0;
    // The countries guessed for the machine, best first (an array of ISO
    // codes), or null while there is no guess.
    virtual platform::Value suggestedCountryCodes() const { return {}; }
    // The locale identifier the person's choice stands for ("fr_CA"), if any.
    virtual std::optional<std::string> userSelectedLocaleIdentifier() const { return std::nullopt; }

    // Whether location services may be offered in a country (a two-letter
    // region code): everywhere but "KR", and also without a code.
    static bool isLocationServicesAllowedInCountry(const std::optional<std::string>& code) {
        return !code || *code != "KR";
    }
};

#pragma once
// The country model (language-and-region subsystem), made before any user
// exists.

#include "platform/foundation/Value.h"

class CountryManagerProtocol {
public:
    virtual ~CountryManagerProtocol() = default;
    // The chosen country: a dictionary with the key "ISO Country Code", or null.
    virtual platform::Value userSelectedCountry() const = 0;
};

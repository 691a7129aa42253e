/*
 * Answers three country questions for a test by asking the Fake table anew on each call; no answer
 * is kept here, and only the request for suggested codes is recorded.
 */
#pragma once
// The country model: "userSelectedCountry" answers from the table (default null).

#include "flow/neighbours/CountryManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeCountryManager : public CountryManagerProtocol, public Fake {
public:
    platform::Value userSelectedCountry() const override { return answerOf("userSelectedCountry", platform::Value()); }
    platform::Value suggestedCountryCodes() const override {
        record("suggestedCountryCodes");
        return answerOf("suggestedCountryCodes", platform::Value());
    }
    std::optional<std::string> userSelectedLocaleIdentifier() const override {
        // With no entry the answer is an empty optional, not an empty string.
        return answerOf("userSelectedLocaleIdentifier", std::optional<std::string>());
    }
};

}  // namespace fakes

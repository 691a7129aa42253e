#pragma once
// Languages: "multilingualAnalyticsDictionary" answers from the table
// (default null); records "setLanguageOrder null" (or "setLanguageOrder
// <count>") and "applyLanguageKeyboardDictationSettings".

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeMultilingualManager : public MultilingualManagerProtocol, public Fake {
public:
    platform::Value multilingualAnalyticsDictionary() const override {
        return answerOf("multilingualAnalyticsDictionary", platform::Value());
    }
    void setLanguageOrder(const platform::Value& order) override {
        const auto* list = order.arrayValue();
        record(list ? "setLanguageOrder " + std::to_string(list->size()) : std::string("setLanguageOrder null"));
    }
    void applyLanguageKeyboardDictationSettings() override { record("applyLanguageKeyboardDictationSettings"); }
};

}  // namespace fakes

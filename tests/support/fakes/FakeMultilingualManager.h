#pragma once
// Languages: "multilingualAnalyticsDictionary" answers from the table
// (default null).

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeMultilingualManager : public MultilingualManagerProtocol, public Fake {
public:
    platform::Value multilingualAnalyticsDictionary() const override {
        return answerOf("multilingualAnalyticsDictionary", platform::Value());
    }
};

}  // namespace fakes

#pragma once
// The receiver of the daemon's hosting callbacks:
// "getDrummetWindowRepresentationFromApp" answers from the table (default
// null), "exitDrummetApp" too (default true).

#include "flow/neighbours/HXDrummetHostingApp.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeDrummetHostingApp : public HXDrummetHostingApp, public Fake {
public:
    void getDrummetWindowRepresentationFromApp(std::function<void(platform::Value)> reply) override {
        auto representation = answerOf("getDrummetWindowRepresentationFromApp", platform::Value());
        respond("getDrummetWindowRepresentationFromApp", [reply = std::move(reply), representation] { reply(representation); });
    }
    void exitDrummetApp(std::function<void(bool)> reply) override {
        const bool exits = answerOf("exitDrummetApp", true);
        respond("exitDrummetApp", [reply = std::move(reply), exits] { reply(exits); });
    }
};

}  // namespace fakes

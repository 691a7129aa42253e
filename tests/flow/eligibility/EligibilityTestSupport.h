#pragma once
// A fresh machine, fresh process-wide answers and a log capture for each test
// of the eligibility rules, with the fakes the rules ask.

#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/SetupStateManager.h"
#include "platform/foundation/Value.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeCirrantManager.h"
#include "support/fakes/FakeCirrantUtilities.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeNetworkingManager.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class EligibilityTest : public ::testing::Test {
protected:
    EligibilityTest();
    ~EligibilityTest() override;

    // The build carries internal content and root's debug file holds `values`.
    void setDebugValues(const platform::Value& values);
    void setSystemVersion(const std::string& productVersion, const std::string& buildVersion = "25A100");
    // A stand-in service's facts file, var/lib/arvenel/services/<name>.plist.
    void setServiceFacts(const std::string& name, const platform::Value& facts);
    // A state object whose agent is `agent` (null: none) and whose managers are the fakes.
    std::shared_ptr<SetupStateManager> makeState(HXPrimaryType primary = HXPrimaryType::MiniDrummet,
                                                 bool withCirrantManager = true);
    // The lines logged since makeState(), without the debug-value lines, in order.
    std::vector<std::string> ruleLines() const;

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    std::shared_ptr<fakes::FakeCirrantManager> cirrant = std::make_shared<fakes::FakeCirrantManager>();
    std::shared_ptr<fakes::FakeCirrantUtilities> utilities = std::make_shared<fakes::FakeCirrantUtilities>();
    std::shared_ptr<fakes::FakeNetworkingManager> networking = std::make_shared<fakes::FakeNetworkingManager>();
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    bool withAgent = true;
};

// The analytics of a setup that spans the switch to the new user: the
// first-boot run keeps its state with the stand-in daemon and quits after the
// account exists, sending no grouped event; the per-user run resumed after
// the switch takes the state back and sends the grouped events once, covering
// both runs. Events land in the analytics event service's file under the root.

#include "DaemonClientFixture.h"

#include "daemons/HXAnalyticsManager.h"
#include "platform/analytics/AnalyticsEventService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

using namespace daemons_testing;
using platform::Value;

namespace {

const std::vector<std::string> kGroupedEvents = {
    "corvane.arvenel.kivora.featureoptin", "corvane.arvenel.kivora.setup",
    "corvane.arvenel.kivora.express",      "corvane.arvenel.Kivora.dravik",
    "corvane.arvenel.kivora.proximitysetup", "corvane.arvenel.kivora.initialsetup"};

// The events in the analytics file, by name, in the order they were written.
std::multimap<std::string, nlohmann::json> sentEvents() {
    std::multimap<std::string, nlohmann::json> events;
    std::ifstream file(platform::analytics::AnalyticsEventService::path());
    std::string line;
    while (std::getline(file, line)) {
        auto event = nlohmann::json::parse(line);
        events.emplace(event.at("name").get<std::string>(), event.at("payload"));
    }
    return events;
}

}  // namespace

class HXAnalyticsManagerUserSwitchTest : public DaemonClientTest {
protected:
    void SetUp() override {
        DaemonClientTest::SetUp();
        startDaemon();
    }
};

TEST_F(HXAnalyticsManagerUserSwitchTest, TheResumedRunSendsTheGroupedEventsOfBothRunsOnce) {
    // The first boot, up to the account's creation.
    {
        auto firstBoot = HXAnalyticsManager::create();
        firstBoot->setDrummetLaunchInformation(0, 0, 0);
        firstBoot->noteVRKivoNeedsSecurityRepair(false);
        firstBoot->startTimerForKey("pelwick");
        for (int i = 0; i < 3; ++i) firstBoot->incrementPaneCount();
        firstBoot->optedInToFeature(true, "termsOfAddress");
        firstBoot->noteUserConnectedDuringDrummet(true);
        firstBoot->noteUserSelectedPelwickMigrationMode(4);
        firstBoot->noteUserUsedVisualProximityPairing(true);

        ReplyRecorder kept;
        client->preserveAnalyticsData(firstBoot->analyticsData(), kept.block<bool>());
        ASSERT_TRUE(kept.waitFor(1));
        ASSERT_EQ(kept.replies(), std::vector<std::string>{"YES"});
        // It quits for the switch to the new user: its termination tasks end no analytics.
    }
    auto afterFirstBoot = sentEvents();
    for (const std::string& name : kGroupedEvents) EXPECT_EQ(afterFirstBoot.count(name), 0u) << name;
    EXPECT_EQ(afterFirstBoot.count("corvane.arvenel.Kivora.security_repair"), 1u);

    // The per-user run after the switch: a new process, a new daemon client.
    auto resumed = HXAnalyticsManager::create();
    resumed->setDrummetLaunchInformation(1, 9, 12);
    auto resumedClient = std::make_shared<HXSAConnection>();
    ReplyRecorder retrieved;
    Value keptState;
    resumedClient->retrieveAnalyticsDataWithCompletionBlock([&](Value array) {
        keptState = array;
        retrieved.block<bool>()(true);
    });
    ASSERT_TRUE(retrieved.waitFor(1));
    ASSERT_EQ(keptState.size(), HXAnalyticsManager::kAnalyticsDataCount) << keptState.description();
    resumed->applyAnalyticsDataFromArray(keptState);
    resumed->noteUsedProximityDataForSetup(true);
    resumed->noteCirrantIsSignedIn(true);
    resumed->incrementPaneCount();
    resumed->endTimerForKey("pelwick", "corvane.arvenel.Kivora.pane_foreground_duration");
    resumed->sendMessages();

    const auto events = sentEvents();
    for (const std::string& name : kGroupedEvents) EXPECT_EQ(events.count(name), 1u) << name;
    const auto payload = [&](const std::string& name) { return events.find(name)->second; };
    EXPECT_EQ(payload("corvane.arvenel.kivora.featureoptin").at("termsOfAddress"), true);
    const auto setup = payload("corvane.arvenel.kivora.setup");
    EXPECT_EQ(setup.at("internetConnected"), true);
    EXPECT_EQ(setup.at("isSignedIntoCorvaneID"), true);
    EXPECT_EQ(setup.at("paneCount"), 4);
    EXPECT_EQ(setup.at("primaryDrummetType"), "MiniDrummet");
    EXPECT_EQ(setup.at("secondaryDrummetType"), "ResumePostUserSessionChange");
    EXPECT_EQ(setup.at("miniDrummetLaunchReason"), "Post User Session Change");
    const auto initial = payload("corvane.arvenel.kivora.initialsetup");
    EXPECT_EQ(initial.at("migrationMode"), "From Windows");
    EXPECT_EQ(initial.at("paneCount"), 4);
    EXPECT_EQ(initial.at("expressPaneShown"), false);
    EXPECT_EQ(payload("corvane.arvenel.kivora.proximitysetup").at("usedVisualProximityPairing"), true);
    // The timer the first boot started ends in the resumed run.
    ASSERT_EQ(events.count("corvane.arvenel.Kivora.pane_foreground_duration"), 1u);
    const auto timing = payload("corvane.arvenel.Kivora.pane_foreground_duration");
    EXPECT_EQ(timing.at("name"), "pelwick");
    EXPECT_GE(timing.at("running_time").get<double>(), 0.0);
}

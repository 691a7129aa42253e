// The express payment passes over the payment stand-in's file: one prefetch
// per process, readers that wait for its answer within their bound (never on
// the main thread), card art on the main queue, and the prefetch overlapping
// the express settings' cloud fetch.

#include "services/ExpressCorvanePayManager.h"
#include "services/ExpressSetupManager.h"

#include "app/panes/PelwickViewController.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::Value;

namespace {

// Collects the card art handed to the delegate as identifier and art joined by a space. The thread
// flag holds the value of the latest call, so it is meaningful only after something has arrived.
class ArtRecorder : public HXUIUpdatePurselListItemDelegate {
public:
    void credentialUpdatedCardArtForIdentifier(const std::string& identifier, const std::string& art) override {
        onMain = platform::RunLoop::isMainThread();
        arrived.push_back(identifier + " " + art);
    }
    std::vector<std::string> arrived;
    bool onMain = false;
};

// Each test writes the payments file first and then makes its own manager, which begins with no
// passes. The log capture covers the whole test, so a line from an earlier step or row remains
// visible later.
class ExpressCorvanePayManagerTest : public ::testing::Test {
protected:
    // The installed clock is shared by the process. Taking a manual clock out again keeps the next
    // test from waiting on a time that nobody advances.
    void TearDown() override { platform::Clock::install(nullptr); }

    // Replaces the whole file, so keys from an earlier call do not remain.
    void payments(Value contents) {
        root.write("/var/lib/arvenel/services/payments.plist", platform::plist::serialize(contents));
    }
    static Value card(const char* identifier, const char* title, Value art = Value()) {
        Value entry = Value::dictionary({{"Identifier", identifier}, {"Title", title}, {"Subtitle", "Debit"}});
        // A card without art gets no CardArt key at all, instead of a key with a null value.
        if (!art.isNull()) entry["CardArt"] = art;
        return entry;
    }
    static std::vector<std::string> titles(const std::vector<ExpressPurselPass>& passes) {
        std::vector<std::string> found;
        for (const auto& pass : passes) found.push_back(pass.identifier + ":" + pass.title);
        return found;
    }
    // Drives the main run loop (bounded, real time) until `done` holds.
    static bool eventually(const std::function<bool()>& done) { return testing_support::pumpUntil(done); }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
};

TEST_F(ExpressCorvanePayManagerTest, OnePrefetchPerProcessAndEntriesOfTheWrongTypeAreSkipped) {
    // The middle entry has a number as its identifier and is skipped without spoiling its
    // neighbours: three entries in the file, two passes in the result.
    payments(Value::dictionary({{"ProvisioningContext", true},
                                {"Credentials", Value::array({card("c1", "Everyday"), Value::dictionary({{"Identifier", 7}}),
                                                              card("c2", "Travel")})}}));
    auto manager = std::make_shared<ExpressCorvanePayManager>();
    manager->prefetchPurselPassesWithUserAgent(agent);
    // This thread is the main thread, which never waits: the answer is awaited here.
    ASSERT_TRUE(eventually([&] { return log.contains("Completed getting express pursel passes, number of passes = 2"); }));
    EXPECT_EQ(titles(manager->allExpressPurselPasses()), (std::vector<std::string>{"c1:Everyday", "c2:Travel"}));
    EXPECT_TRUE(agent->calls.contains("getCorvanePayRemoteWebServiceEndpoint"));

    // The file now holds another card, but the second prefetch on the same manager does not read
    // it, so the passes of the first one stay.
    payments(Value::dictionary({{"ProvisioningContext", true}, {"Credentials", Value::array({card("c3", "New")})}}));
    manager->prefetchPurselPassesWithUserAgent(agent);
    EXPECT_EQ(titles(manager->allExpressPurselPasses()), (std::vector<std::string>{"c1:Everyday", "c2:Travel"}));
}

TEST_F(ExpressCorvanePayManagerTest, WithoutAProvisioningContextThereAreNoPasses) {
    // The file does hold a card, which shows that the missing context, not an empty list, is why
    // no passes come back.
    payments(Value::dictionary({{"ProvisioningContext", false}, {"Credentials", Value::array({card("c1", "Everyday")})}}));
    auto manager = std::make_shared<ExpressCorvanePayManager>();
    manager->prefetchPurselPassesWithUserAgent(agent);
    ASSERT_TRUE(
        eventually([&] { return log.contains("expressSetupProvisioningContext failed to provide provisioning context"); }));
    EXPECT_TRUE(manager->allExpressPurselPasses().empty());
}

// Uses a manual clock to place the answer on either side of the bound of 30 seconds.
TEST_F(ExpressCorvanePayManagerTest, AReaderWaitsForALateAnswerButNotPastItsBound) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    struct Case {
        const char* what;
        int delay;
        std::size_t passes;
    };
    for (const Case& c : {Case{"answers after 5 s", 5, 1}, Case{"answers after the bound", 600, 0}}) {
        SCOPED_TRACE(c.what);
        payments(Value::dictionary(
            {{"ProvisioningContext", true}, {"Credentials", Value::array({card("c1", "Everyday")})}, {"Delay", c.delay}}));
        auto manager = std::make_shared<ExpressCorvanePayManager>();
        manager->prefetchPurselPassesWithUserAgent(agent);
        // Starts at -1 because 0 is a valid result, the one expected after a timeout; -1 means the
        // reader has not returned.
        std::atomic<int> read{-1};
        // The reader needs a thread of its own, since the test runs on the main thread, where the
        // call returns at once.
        std::thread reader([&] { read = static_cast<int>(manager->allExpressPurselPasses().size()); });
        // Stops one second short of the end of the wait. For a delay of 5 that is 4 seconds, then
        // 5 with the next step, when the answer arrives. For a delay of 600 it is 29, then 30,
        // when the reader gives up with no passes.
        clock->advance(std::chrono::seconds(std::min(c.delay, 30) - 1));
        EXPECT_EQ(read, -1);
        clock->advance(std::chrono::seconds(1));
        reader.join();
        EXPECT_EQ(read, static_cast<int>(c.passes));
        if (c.passes == 0) {
            EXPECT_TRUE(log.contains("Timed out waiting for express pursel passes"));
        }
        // Moves past the delay so that the late answer of this row comes due before the next row
        // begins: 30 + 600 is beyond 600.
        clock->advance(std::chrono::seconds(c.delay));
    }
}

TEST_F(ExpressCorvanePayManagerTest, CardArtReachesTheDelegateOnTheMainQueueAndTheMainThreadNeverWaits) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    payments(Value::dictionary({{"ProvisioningContext", true},
                                {"Credentials", Value::array({card("c1", "Everyday", "card-everyday")})},
                                {"Delay", 5}}));
    auto manager = std::make_shared<ExpressCorvanePayManager>();
    auto delegate = std::make_shared<ArtRecorder>();
    // The delegate is set before the prefetch, so it is in place when the answer with the art
    // arrives.
    manager->setCardArtUpdateDelegate(delegate);
    manager->prefetchPurselPassesWithUserAgent(agent);
    // Asked on the main thread while the answer is outstanding: what is held, at once.
    EXPECT_TRUE(manager->allExpressPurselPasses().empty());
    // Exactly the delay in the file, so the payment answer comes due now.
    clock->advance(std::chrono::seconds(5));
    // The art is handed to the main queue after the answer is logged.
    ASSERT_TRUE(eventually([&] { return !delegate->arrived.empty(); }));
    EXPECT_EQ(delegate->arrived, std::vector<std::string>{"c1 card-everyday"});
    EXPECT_TRUE(delegate->onMain);
}

// The payment setup view: each request prepares it anew, after express over
// the cards fetched, otherwise when the ordinary setup needs to run; made on
// the main queue, awaited by a reader off it.
TEST_F(ExpressCorvanePayManagerTest, TheSetupViewFollowsTheExpressChoiceAndTheOrdinarySetupsNeed) {
    // A null payments value stands for no file, and a null log text means the row expects no
    // particular line.
    struct Case {
        const char* what;
        Value payments;
        bool express;
        bool view;
        const char* logged;
    };
    const Value cards = Value::array({card("c1", "Everyday")});
    // With express the view depends on having cards to follow up; otherwise it depends on the
    // ordinary setup. The requirements number from the file appears in the log, 4 in one row and 0
    // where there is no file, which also keeps the two lines apart in the shared log.
    const std::vector<Case> cases = {
        {"express with cards", Value::dictionary({{"ProvisioningContext", true}, {"Credentials", cards}}), true, true,
         nullptr},
        {"express without a provisioning context", Value::dictionary({{"ProvisioningContext", false}}), true, false,
         "No express pursel passes to follow up"},
        {"ordinary, needs to run", Value::dictionary({{"OrdinarySetup", Value::dictionary({{"NeedsToRun", true}})}}),
         false, true, nullptr},
        {"ordinary, nothing to do",
         Value::dictionary({{"OrdinarySetup", Value::dictionary({{"NeedsToRun", false}, {"Requirements", 4}})}}), false,
         false, "Not running pursel setup because needsToRun is NO and requirements is 4"},
        {"no payment service", Value(), false, false,
         "Not running pursel setup because needsToRun is NO and requirements is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the row before is still there, so a row without a payment service has to
        // remove it.
        if (c.payments.isNull())
            std::filesystem::remove(ExpressCorvanePayManager::paymentsFilePath());
        else
            payments(c.payments);
        auto manager = std::make_shared<ExpressCorvanePayManager>();
        // Counted by reference from the maker, so it must outlive the manager's use of it; it is
        // read after the reader has been joined.
        int made = 0;
        manager->setSetupViewMaker([&made] {
            ++made;
            return std::make_shared<PelwickViewController>();
        });
        manager->prefetchPurselPassesWithUserAgent(agent);
        manager->prefetchPostExpressPurselSetupFlowWithExpress(c.express);
        EXPECT_EQ(manager->usingExpress(), c.express);
        std::shared_ptr<PelwickViewController> first, second;
        std::atomic<bool> done{false};
        // The reader waits for a view that is made on the main queue, so this thread has to keep
        // the run loop going. Joining straight away would leave both threads waiting for each
        // other.
        std::thread reader([&] {
            first = manager->getAppropriateViewController();
            second = manager->getAppropriateViewController();
            done = true;
        });
        ASSERT_TRUE(eventually([&] { return done.load(); }));
        reader.join();
        EXPECT_EQ(first != nullptr, c.view);
        // Every request makes the view again and answers its own.
        EXPECT_EQ(second != nullptr, c.view);
        if (c.view) {
            // Two different objects prove that the second request did not hand out the view of the
            // first.
            EXPECT_NE(first, second);
            // One view comes from the prefetch above and one from each of the two requests, which
            // makes at least three.
            EXPECT_GE(made, 3);
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

// An ordinary setup that has nothing to do leaves the view of an earlier request.
TEST_F(ExpressCorvanePayManagerTest, AnOrdinarySetupWithNothingToDoKeepsTheEarlierView) {
    payments(Value::dictionary({{"OrdinarySetup", Value::dictionary({{"NeedsToRun", true}})}}));
    auto manager = std::make_shared<ExpressCorvanePayManager>();
    manager->setSetupViewMaker([] { return std::make_shared<PelwickViewController>(); });
    std::shared_ptr<PelwickViewController> earlier, later;
    std::atomic<bool> done{false};
    // The file is changed between the two requests on the reader's own thread, so the first
    // request is certain to have finished before the need to run goes away.
    std::thread reader([&] {
        earlier = manager->getAppropriateViewController();
        payments(Value::dictionary({{"OrdinarySetup", Value::dictionary({{"NeedsToRun", false}})}}));
        later = manager->getAppropriateViewController();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    reader.join();
    // Must be checked first, because two null views would also compare equal.
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(later, earlier);
}

// Shows by order of events, not by measured time, that the two fetches run side by side.
TEST_F(ExpressCorvanePayManagerTest, ThePassPrefetchOverlapsTheCloudFetchOfTheExpressSettings) {
    HXPerUserState::resetCurrentPerUserStateForTesting();
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    payments(Value::dictionary(
        {{"ProvisioningContext", true}, {"Credentials", Value::array({card("c1", "Everyday")})}, {"Delay", 20}}));
    auto pay = std::make_shared<ExpressCorvanePayManager>();
    auto n = testing_support::FakeNeighbours::all();
    n.expressSetup = nullptr;
    // The factory hands out the manager made above, so the prefetch started by the express
    // settings goes through the payments file of this test with its delay of 20 seconds.
    n.adjustFactories = [pay](SetupStateManagerFactories& factories) { factories.expressCorvanePayManager = [pay] { return pay; }; };
    n.cirrant->answers.set("acAccount", Value::dictionary({{"id", "ada"}}));
    n.userAgent->answers.set("fetchExpressCloudSettings",
                             std::optional<Value>(Value::dictionary({{"locationServicesOptIn", true}})));
    auto state = n.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange);
    auto express = std::make_shared<ExpressSetupManager>(*state, ExpressSetupManager::Environment{});
    std::atomic<int> shown{-1};
    // The question is asked on another thread because it waits for both answers while this one
    // drives the run loop and the clock.
    std::thread caller([&] { shown = express->shouldShowExpressSetup() ? 1 : 0; });
    // The cloud was asked while the payment service had not answered yet.
    ASSERT_TRUE(eventually([&] { return n.userAgent->calls.contains("fetchExpressCloudSettingsWithCompletion"); }));
    // The clock has not moved, so the payment answer cannot be there yet. If the cloud were asked
    // only after the passes, the wait above would have run out.
    EXPECT_FALSE(log.contains("Completed getting express pursel passes, number of passes = 1"));
    // Releases the payment answer after its full delay; the caller can then finish with both
    // results.
    clock->advance(std::chrono::seconds(20));
    caller.join();
    EXPECT_EQ(shown, 1) << "location services and the payment passes";
    EXPECT_TRUE(express->expressSettingsHasFeature(ExpressSetupFeature::Pursel));
}

}  // namespace

// The showcase manager over a scripted showcase service: when it downloads,
// that reachability notices never start a second download while one runs and
// that a failed download lets the next notice try again, the load and the
// purge.

#include "legal/newfeatures/NewFeaturesShowcaseManager.h"

#include "ShowcaseFakes.h"
#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "support/LogChecks.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeNetworkingManager.h"

#include <gtest/gtest.h>

namespace {

using namespace showcase_fakes;
using testing_support::logged;

constexpr const char* kNotice = NewFeaturesShowcaseManager::kInternetReachableNotification;
constexpr const char* kAttempt = "Internet connected, attempting to download new features showcase asset";
constexpr const char* kIneligible = "Not attempting asset download; user does not get new features upsell";

// Starts each test with a user who gets the tour, so a test about ineligible users only has to
// break one condition. The per-user state is reached through a static accessor, hence the reset
// before and after each test.
class NewFeaturesShowcaseManagerTest : public ::testing::Test {
protected:
    NewFeaturesShowcaseManagerTest() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        auto& state = HXPerUserState::currentPerUserState();
        // A recorded previous version marks an upgraded account; the table of ineligible users
        // below clears it to stand for a new one.
        state.setPreviousSystemVersion("15.7", std::nullopt);
        state.setInitialSetupProductVersion("15.7");
    }
    ~NewFeaturesShowcaseManagerTest() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    // The reachability answer has to be set before create, because an online manager starts its
    // download before create returns. Setting it later would leave the first decision to an old
    // answer.
    std::shared_ptr<NewFeaturesShowcaseManager> make(bool online) {
        networking->answers.set("internetIsReachable", online);
        return NewFeaturesShowcaseManager::create(service, networking, skipKeys, center);
    }

    // Declared first, so it is already capturing when a test creates its manager and outlives the
    // other members.
    platform::log::Capture log;
    platform::NotificationCenter center;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<fakes::FakeNetworkingManager> networking = std::make_shared<fakes::FakeNetworkingManager>();
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
};

TEST_F(NewFeaturesShowcaseManagerTest, OnlineTheDownloadStartsAtOnceAndAFailureIsNotRetried) {
    auto manager = make(true);
    EXPECT_EQ(service->downloads, 1);
    // Being online at creation means no observation is set up, which is why the notice posted
    // after the failure reaches nobody and the count stays at 1.
    EXPECT_FALSE(manager->isObserving());
    EXPECT_TRUE(logged(log, kAttempt));
    // The fake holds the completion until this call, and its true result proves that a download
    // was really waiting.
    ASSERT_TRUE(service->finishDownload(serviceError()));
    EXPECT_TRUE(logged(log, "Error attempting to retrieve assets from server: " + HXSafeErrorString(serviceError())));
    center.post(kNotice);
    EXPECT_EQ(service->downloads, 1);
}

TEST_F(NewFeaturesShowcaseManagerTest, NoticesNeverStartASecondDownloadAndAFailureLetsTheNextOneRetry) {
    auto manager = make(false);
    EXPECT_EQ(service->downloads, 0);
    EXPECT_TRUE(manager->isObserving());

    center.post(kNotice);
    // The first download's completion is still held by the fake here, so this notice arrives while
    // the download runs.
    center.post(kNotice);
    EXPECT_EQ(service->downloads, 1) << "the second notice came while the first download ran";

    ASSERT_TRUE(service->finishDownload(serviceError()));
    EXPECT_TRUE(manager->isObserving()) << "a failure keeps the observation";
    center.post(kNotice);
    EXPECT_EQ(service->downloads, 2) << "the next notice tries again";

    // Only success ends the observation. The error above left it in place, which is what let the
    // third notice raise the count from 1 to 2.
    ASSERT_TRUE(service->finishDownload(std::nullopt));
    EXPECT_TRUE(logged(log, "Asset download success!"));
    EXPECT_FALSE(manager->isObserving());
    center.post(kNotice);
    center.post(kNotice);
    EXPECT_EQ(service->downloads, 2) << "downloaded: nothing further";
}

TEST_F(NewFeaturesShowcaseManagerTest, AUserWithoutTheTourEndsTheObservation) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case takes away eligibility in its own way: a management skip key, no previous version,
    // or a version already recorded as seen.
    const Case cases[] = {
        {"skipped by management", [&] { skipKeys->skipped = {PelwickSkipKey::OSShowcase}; }},
        {"new account", [] { HXPerUserState::currentPerUserState().setPreviousSystemVersion(std::nullopt, std::nullopt); }},
        {"already seen", [] { HXPerUserState::currentPerUserState().setLastSeenNewFeaturesProductVersion("16.1"); }},
    };
    for (const Case& c : cases) {
        // The cases write to the shared user state and skip keys, so both are put back before the
        // next one is arranged.
        HXPerUserState::resetCurrentPerUserStateForTesting();
        HXPerUserState::currentPerUserState().setPreviousSystemVersion("15.7", std::nullopt);
        skipKeys->skipped.clear();
        c.arrange();
        log.clear();
        // The service lives for the whole test, so its count restarts for each case.
        service->downloads = 0;
        auto manager = make(false);
        center.post(kNotice);
        EXPECT_TRUE(logged(log, kIneligible)) << c.name;
        EXPECT_FALSE(manager->isObserving()) << c.name;
        // A second notice checks that the ended observation does not come back and that still
        // nothing is downloaded.
        center.post(kNotice);
        EXPECT_EQ(service->downloads, 0) << c.name;
    }
}

TEST_F(NewFeaturesShowcaseManagerTest, ALoadKeepsThePagesAndAFailedOneKeepsThePrevious) {
    auto manager = make(false);
    service->provider->pages = {page("cover", "New", "Body")};
    // Starts with an error, so an empty result below proves that the completion ran. Each later
    // load likewise has to turn the previous outcome round: empty to error, then error to empty.
    std::optional<platform::Error> result = serviceError();
    manager->loadContexts([&](std::optional<platform::Error> error) { result = error; });
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(manager->contexts().size(), 1u);

    service->provider->loadError = serviceError();
    manager->loadContexts([&](std::optional<platform::Error> error) { result = error; });
    ASSERT_TRUE(result.has_value());
    // The one page from the first load is still held, so a failed load must not clear the contexts
    // before it knows its result.
    EXPECT_EQ(manager->contexts().size(), 1u) << "a failure changes nothing";

    service->provider->loadError.reset();
    service->provider->pages.clear();
    manager->loadContexts([&](std::optional<platform::Error> error) { result = error; });
    EXPECT_FALSE(result.has_value()) << "an empty showcase is no error";
    // A successful empty load does replace the old page, unlike the failure before it.
    EXPECT_TRUE(manager->contexts().empty());
    EXPECT_EQ(manager->featuresProvider(), service->provider) << "one provider, made once";
}

TEST_F(NewFeaturesShowcaseManagerTest, APurgeAlwaysCallsItsHandler) {
    auto manager = make(false);
    // The handler takes no error, so the two outcomes differ only in the log; it has to be called
    // exactly once in both.
    for (bool fails : {false, true}) {
        log.clear();
        service->removeError = fails ? std::optional(serviceError()) : std::nullopt;
        int called = 0;
        manager->purgeDownloadedShowcaseWithCompletionHandler([&] { ++called; });
        EXPECT_EQ(called, 1);
        EXPECT_TRUE(logged(log, "Purging downloaded new features showcase asset"));
        if (fails)
            EXPECT_TRUE(logged(log, "Error attempting to purge assets on device: " + HXSafeErrorString(serviceError())));
        else
            EXPECT_TRUE(logged(log, "Successfully purged new features showcase asset"));
    }
}

}  // namespace

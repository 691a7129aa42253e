// The regional safety notice and the age-range safety settings as the
// manager decides them: the guessed and the selected region against the
// region facts under a temporary root, the internal-build overrides, the
// safety-settings decision with its log lines, and what a finished flow records.

#include "legal/regulatory/LegalAndRegulatoryManager.h"

#include "flow/state/HXPerUserState.h"
#include "legal/safety/SafetyAndHandlingMiniView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeCountryManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>

namespace {

using platform::Value;
using platform::safety::SafetySettingsContext;
using platform::safety::SafetySettingsPresenter;

// A presenter whose test answers what the test says.
class ScriptedPresenter : public SafetySettingsPresenter {
public:
    // The base class takes the context, so the age range is fixed here for the presenter's whole
    // life. The default of 3 is a range the manager counts as adult.
    ScriptedPresenter(std::optional<bool> present, std::optional<platform::Error> error, long ageRange = 3)
        : SafetySettingsPresenter(std::make_shared<Context>(ageRange)), present_(present), error_(std::move(error)) {}
    // Answers inside the call and ignores the context passed in. Both values go out as given, so a
    // test can send an error with no decision.
    void shouldPresent(const SafetySettingsContext&, Decision decision) override { decision(present_, error_); }

private:
    struct Context : SafetySettingsContext {
        explicit Context(long range) : range_(range) {}
        long userAgeRange() const override { return range_; }
        long range_;
    };
    std::optional<bool> present_;
    std::optional<platform::Error> error_;
};

class LegalAndRegulatoryManagerTest : public ::testing::Test {
protected:
    // Writes the list of regions that need the notice, under the temporary root. It replaces the
    // whole list, so {"KR"} means that no other region needs it.
    void noticeRegions(std::initializer_list<Value> regions) {
        root.write("/var/lib/arvenel/services/safety-notice.plist",
                   platform::plist::serialize(Value::dictionary({{"RegionsRequiringNotice", Value::array(regions)}})));
    }
    // Builds a new manager at every call, which matters for the guessed region: a manager keeps
    // its first guess. Without an argument the manager gets no presenter and has to make its own.
    std::shared_ptr<LegalAndRegulatoryManager> make(std::shared_ptr<SafetySettingsPresenter> presenter = nullptr) {
        return std::make_shared<LegalAndRegulatoryManager>(country, record, std::move(presenter));
    }
    // Fault lines carry the function that logged them first.
    bool logged(const std::string& text) const {
        for (const auto& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Turns an answer given by callback into a return value. The promise is shared because
    // std::function needs a callable that can be copied and a promise cannot be. A second answer
    // would throw from set_value, so this also holds the manager to one answer.
    static bool wait(const std::function<void(std::function<void(bool)>)>& ask) {
        auto answer = std::make_shared<std::promise<bool>>();
        auto future = answer->get_future();
        ask([answer](bool value) { answer->set_value(value); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    // Declared first, so the temporary root exists before the log capture, the country model and
    // the record are built, and goes away after them.
    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<fakes::FakeCountryManager> country = std::make_shared<fakes::FakeCountryManager>();
    // The managers write their results into this record, and the tests read them back from here.
    // It lives as long as the fixture, so it carries values from one case of a loop to the next.
    HXPerUserState record;
};

TEST_F(LegalAndRegulatoryManagerTest, TheGuessedRegionDecidesTheMiniNotice) {
    struct Case {
        const char* name;
        Value suggested;
        bool expected;
        const char* logged;  // nothing: no "Guessed country code" line
    };
    // The first suggestion alone decides: {"US", "KR"} needs no notice although KR is in the list.
    // The comparison ignores case, so "kr" matches KR, while the log shows the code as it was
    // given.
    const Case cases[] = {
        {"a region that requires it", Value::array({"kr", "US"}), true, "Guessed country code: kr"},
        {"a region that does not", Value::array({"US", "KR"}), false, "Guessed country code: US"},
        {"an empty suggestion", Value::array(), false, nullptr},
        {"no suggestion", Value(), false, nullptr},
    };
    noticeRegions({"KR", "BR"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        country->answers.set("suggestedCountryCodes", c.suggested);
        // A new manager for each case, because an older one would repeat its first guess and
        // ignore the new suggestion.
        EXPECT_EQ(make()->guessedRegionRequiresSafetyNotice(), c.expected);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        } else {
            // Without a suggestion the line must be missing altogether, not present with an empty
            // code.
            for (const auto& text : log.texts()) EXPECT_EQ(text.find("Guessed country code"), std::string::npos) << text;
        }
    }
}

TEST_F(LegalAndRegulatoryManagerTest, TheGuessIsFixedAtItsFirstUseAndSurvivesTheCountryModel) {
    noticeRegions({"KR"});
    country->answers.set("suggestedCountryCodes", Value::array({"KR"}));
    auto manager = make();
    EXPECT_TRUE(manager->guessedRegionRequiresSafetyNotice());
    // From here a fresh look would give US, or nothing once the model is dropped. Another true can
    // therefore come only from the stored guess.
    country->answers.set("suggestedCountryCodes", Value::array({"US"}));
    country.reset();
    EXPECT_TRUE(manager->guessedRegionRequiresSafetyNotice());
    EXPECT_EQ(manager->suggestedCountryCode(), "KR");
    auto mini = std::dynamic_pointer_cast<SafetyAndHandlingMiniView>(manager->getMiniView());
    ASSERT_TRUE(mini);
    EXPECT_EQ(mini->guessedRegion(), "KR");
    // Both views are alive while they are compared, so different pointers do mean different
    // objects.
    EXPECT_NE(manager->getMiniView(), manager->getMiniView()) << "a new view at every call";
}

TEST_F(LegalAndRegulatoryManagerTest, TheSelectedRegionFollowsTheChosenLocale) {
    struct Case {
        std::optional<std::string> locale;
        bool expected;
        const char* logged;
    };
    // The region is the part after the underscore: "ko_KR" gives KR. "fr" has none, and that is
    // treated and logged like no locale at all.
    const Case cases[] = {
        {"ko_KR", true, "Selected country code: KR"},
        {"fr_CA", false, "Selected country code: CA"},
        {"fr", false, "Selected country code: nil"},
        {std::nullopt, false, "Selected country code: nil"},
    };
    noticeRegions({"KR"});
    // One manager serves all the cases, because the selected region is asked for again at each
    // call, in contrast to the guess.
    auto manager = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.value_or("none"));
        log.clear();
        country->answers.set("userSelectedLocaleIdentifier", c.locale);
        EXPECT_EQ(manager->selectedRegionRequiresSafetyNotice(), c.expected);
        EXPECT_TRUE(log.contains(c.logged));
    }
    country.reset();
    // Cleared so that the "nil" line checked below has to come from the call made without a model,
    // not from the last case.
    log.clear();
    EXPECT_FALSE(manager->selectedRegionRequiresSafetyNotice()) << "a vanished model asks with no region";
    EXPECT_TRUE(log.contains("Selected country code: nil"));
}

TEST_F(LegalAndRegulatoryManagerTest, InternalBuildOverridesAreNumbersOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "debug files are honoured only when owned by root";
    // Marks the temporary root as an internal build, the condition under which the overrides are
    // read.
    root.write("/etc/arvenel/build.plist", platform::plist::serialize(Value::dictionary({{"InternalContent", true}})));
    noticeRegions({"KR"});
    country->answers.set("suggestedCountryCodes", Value::array({"KR"}));
    country->answers.set("userSelectedLocaleIdentifier", std::optional<std::string>("en_US"));
    // The number 0 is a valid override and means false. "yes" is a string, so the second key
    // counts as not set.
    root.write("/var/db/.CorvaneSetupDebugInitialization",
               platform::plist::serialize(Value::dictionary(
                   {{"ForceRequiresSafetyAndHandlingMini", 0}, {"ForceRequiresSafetyAndHandlingStandalone", "yes"}})));
    auto manager = make();
    // KR is on the list, so without the override this would be true. The selected region below has
    // no valid override and is decided by US, which is not on the list.
    EXPECT_FALSE(manager->guessedRegionRequiresSafetyNotice());
    EXPECT_TRUE(log.contains("Using override value for mini safety and handling view: false"));
    EXPECT_FALSE(manager->selectedRegionRequiresSafetyNotice()) << "a string is ignored: the region decides";
    EXPECT_TRUE(log.contains("Selected country code: US"));
}

TEST_F(LegalAndRegulatoryManagerTest, TheSafetySettingsDecision) {
    struct Case {
        const char* name;
        std::optional<std::string> lastSeen;
        std::optional<std::string> previousVersion;  // nothing: a new account
        bool postMigration;
        std::optional<bool> present;
        bool fails;
        bool expected;
        const char* logged;
    };
    // The checks go in order: already seen, then new or migrated, then the presenter. In the first
    // two cases the presenter would say yes, so a false there shows that the earlier check won.
    const Case cases[] = {
        {"already seen", "15.0", std::nullopt, false, true, false, false,
         "User has already seen age range selection, not showing again"},
        {"neither new nor after a migration", std::nullopt, "14.2", false, true, false, false,
         "Skipping safety settings, user is not new user or post migration"},
        {"a new account the presenter wants", std::nullopt, std::nullopt, false, true, false, true,
         "Should present safety settings: true"},
        {"after a migration, not wanted", std::nullopt, "14.2", true, false, false, false,
         "Should present safety settings: false"},
        {"the presenter fails", std::nullopt, std::nullopt, false, std::nullopt, true, false,
         "Error determining if should present safety settings flow: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // All three values are written in every case, empty ones too, because the record keeps
        // what the case before left in it.
        record.setLastSeenAgeRangeSelectionProductVersion(c.lastSeen);
        record.setPreviousSystemVersion(c.previousVersion, std::nullopt);
        record.setMiniDrummetLaunchedPostMigration(c.postMigration);
        auto manager = make(std::make_shared<ScriptedPresenter>(
            c.present, c.fails ? std::optional<platform::Error>(platform::Error("Safety", 3)) : std::nullopt));
        // The manager and the presenter are new for each case, so the decision rests on the record
        // and the scripted answer alone.
        EXPECT_EQ(wait([&](auto reply) { manager->shouldPresentSafetySettingsFlowWithCompletionHandler(reply); }),
                  c.expected);
        // The failing case gives just the start of its line, since the error's own text follows
        // the colon.
        EXPECT_TRUE(logged(c.logged)) << c.logged;
        log.clear();
        // The two questions are opposites: a flow that should be shown is a required flow not
        // completed. A failing presenter therefore counts as completed, and an error does not hold
        // the person up.
        EXPECT_EQ(wait([&](auto reply) { manager->hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(reply); }),
                  !c.expected);
        EXPECT_EQ(log.contains("Regulatory item safety settings not completed"), c.expected);
    }
}

TEST_F(LegalAndRegulatoryManagerTest, AFinishedFlowRecordsTheVersionAndTheAppliedFlag) {
    auto manager = make();
    // The error comes first, while the record is still empty. Later the version would already be
    // there and the check would prove nothing.
    manager->safetySettingsDidFinish(std::nullopt, platform::Error("Safety", 9));
    EXPECT_FALSE(record.lastSeenAgeRangeSelectionProductVersion()) << "an error records nothing";
    EXPECT_TRUE(logged("Error from SafetySettingsDidFinish: <Error domain: Safety, code 9>"));

    // Neither a result nor an error: the flow counts as seen, so the version is recorded, but
    // nothing was applied.
    manager->safetySettingsDidFinish(std::nullopt, std::nullopt);
    EXPECT_EQ(record.lastSeenAgeRangeSelectionProductVersion(), HXPerUserState::currentSystemProductVersion());
    EXPECT_FALSE(manager->didApplySafetySettings());

    // A result alone does not set the flag; its value has to be true, as the next call shows.
    manager->safetySettingsDidFinish(platform::safety::SafetySettingsResult{false}, std::nullopt);
    EXPECT_FALSE(manager->didApplySafetySettings());
    manager->safetySettingsDidFinish(platform::safety::SafetySettingsResult{true}, std::nullopt);
    EXPECT_TRUE(manager->didApplySafetySettings());
}

TEST_F(LegalAndRegulatoryManagerTest, TheAgeRangeDecidesAdulthood) {
    struct Case {
        long range;
        bool adult;
        const char* fault;
    };
    // Ranges 1 and 2 are not adult and 3 is. A range the manager does not know, such as 0 or 7,
    // counts as adult and logs a fault.
    const Case cases[] = {
        {1, false, nullptr}, {2, false, nullptr}, {3, true, nullptr},
        {0, true, "Unknown age range"}, {7, true, "Unknown value returned from userAgeRange: 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        log.clear();
        // The range travels in the presenter's context. The scripted decision of false plays no
        // part in this question.
        auto manager = make(std::make_shared<ScriptedPresenter>(false, std::nullopt, c.range));
        EXPECT_EQ(manager->isUserAdult(), c.adult);
        if (c.fault) {
            EXPECT_TRUE(logged(c.fault));
        } else {
            // A known range must log nothing at all, not merely no fault.
            EXPECT_TRUE(log.texts().empty());
        }
    }
}

TEST_F(LegalAndRegulatoryManagerTest, ThePresenterIsMadeOnceWithTheManagerAsDelegate) {
    auto manager = make();
    // No presenter was passed in, so the first request makes one and the second has to return the
    // same object.
    auto presenter = manager->safetySettingsPresenter();
    EXPECT_EQ(manager->safetySettingsPresenter(), presenter);
    // The manager itself is the delegate, which is how the end of the safety flow gets back to
    // safetySettingsDidFinish.
    EXPECT_EQ(presenter->delegate(), manager);
    EXPECT_EQ(presenter->context(), manager->safetySettingsContext());
}

}  // namespace

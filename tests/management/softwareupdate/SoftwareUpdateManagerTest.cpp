// The update manager against the update service's stand-in: what the check
// decides for each catalogue, the bounded waits under the manual clock, the
// management-required update and the migration-inline product.

#include "SoftwareUpdateTestSupport.h"

#include "platform/features/FeatureFlags.h"

#include <future>
#include <optional>

namespace update_test {
namespace {

using namespace std::chrono_literals;
using platform::Array;

// Tests what SoftwareUpdateManager decides from a scripted catalogue and how long its callers may
// be kept waiting. A test writes the catalogue, builds a manager, waits for the check to finish
// and then reads the product, the requirement and the log. The script has to be written before
// makeManager(), because a manager with a network starts its check without being asked. Blocking
// calls run on a thread of their own; the test waits until the manager counts that thread as a
// waiter and only then moves the manual clock.
class SoftwareUpdateManagerTest : public UpdateMachine {
protected:
    // Only waits, and relies on the manager to have begun the check. It uses EXPECT because a
    // fatal assertion cannot be used in a function that returns a value, so a manager whose check
    // never finished is still returned.
    std::shared_ptr<SoftwareUpdateManager> checked() {
        auto manager = makeManager();
        EXPECT_TRUE(eventually([&] { return manager->finishedCheckForUpdate(); })) << "the check finishes";
        return manager;
    }
    // Gives the tables one text to compare: a dash for no product, a question mark for a product
    // without a string title, otherwise the title.
    static std::string titleOf(const std::optional<Value>& product) {
        if (!product) return "-";
        const Value* title = product->find("title");
        return title && title->stringValue() ? *title->stringValue() : "?";
    }
    // requiresUpdateBlockingUntilInterval on a thread of its own, once it waits.
    std::future<bool> waitOnAnotherThread(const std::shared_ptr<SoftwareUpdateManager>& manager, double seconds,
                                          std::size_t waitersAfter) {
        // The async policy forces a real thread; a deferred call would not start until get(). The
        // lambda copies the shared pointer, so the manager lives as long as the call.
        auto answer = std::async(std::launch::async,
                                 [manager, seconds] { return manager->requiresUpdateBlockingUntilInterval(seconds); });
        // The clock may move only after this. An advance made before the thread waits would not
        // count towards its bound. waitersAfter is the total, so a second caller passes 2.
        EXPECT_TRUE(eventually([&] { return manager->waitingForCheck() == waitersAfter; }));
        return answer;
    }
    // A zero timeout looks at the future without blocking and does not depend on the manual clock.
    static bool ready(std::future<bool>& answer) { return answer.wait_for(0s) == std::future_status::ready; }
};

TEST_F(SoftwareUpdateManagerTest, TheCheckDecidesFromTheCatalogue) {
    const Value licensed = product("Deferred", {{"licenseAgreementText", "Deferred terms"}});
    struct Case {
        const char* name;
        bool online;
        Value facts;
        bool demo;
        const char* product;
        bool required;
        bool canSkip;
        const char* deferred;
        // The loop sets notedMode to -1 before each manager, so -1 here means that no mode is
        // expected to be noted.
        std::int64_t mode;
    };
    // In the row with two available products the first has no licence text, and the licensed
    // second one is not taken in its place. In the optional and deferred row the answers are
    // mixed: M makes the update required and skippable, while the product shown is the deferred
    // one.
    const Case cases[] = {
        {"no network", false, Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}), false, "-",
         false, false, "-", -1},
        {"mandatory", true, Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}), false, "M", true,
         false, "-", -1},
        {"optional", true,
         Value::dictionary({{"MandatoryProducts", Value::array({product("M", {{"mandatoryUpdateOptional", true}})})}}),
         false, "M", true, true, "-", -1},
        {"deferred with licence", true,
         Value::dictionary({{"UpdateFromFactoryRequired", true}, {"AvailableProducts", Value::array({licensed})}}),
         false, "Deferred", false, false, "Deferred", -1},
        {"deferred without licence, a later one with", true,
         Value::dictionary({{"UpdateFromFactoryRequired", true},
                            {"AvailableProducts", Value::array({product("Bare"), licensed})}}),
         false, "-", false, false, "-", -1},
        {"optional and deferred", true,
         Value::dictionary({{"UpdateFromFactoryRequired", true},
                            {"MandatoryProducts", Value::array({product("M", {{"mandatoryUpdateOptional", true}})})},
                            {"AvailableProducts", Value::array({licensed})}}),
         false, "Deferred", true, true, "Deferred", -1},
        {"deferred on a disabled build", true,
         Value::dictionary(
             {{"UpdateFromFactoryRequired", true},
              {"AvailableProducts",
               Value::array({product("Deferred", {{"licenseAgreementText", "terms"},
                                                  {"deferredSetupDisabledBuilds", Value::array({"24A335"})}})})}}),
         false, "Deferred", true, false, "Deferred", 4},
        {"deferred on a demonstration unit", true,
         Value::dictionary({{"UpdateFromFactoryRequired", true}, {"AvailableProducts", Value::array({licensed})}}),
         true, "Deferred", true, false, "Deferred", -1},
        {"the service fails", true,
         Value::dictionary({{"Errors", Value::dictionary({{"MandatoryProducts", 101}})},
                            {"MandatoryProducts", Value::array({product("M")})}}),
         false, "-", false, false, "-", -1},
    };
    for (const Case& c : cases) {
        online(c.online);
        script(c.facts);
        demoUnit = c.demo;
        notedMode = -1;
        auto manager = makeManager();
        // Without a network the check does not begin by itself. Asked for explicitly it still has
        // to finish, and it finds no product although the script lists M.
        if (!c.online) manager->checkForEligibleUpdate();
        ASSERT_TRUE(eventually([&] { return manager->finishedCheckForUpdate(); })) << c.name;
        EXPECT_EQ(titleOf(manager->updateProduct()), c.product) << c.name;
        EXPECT_EQ(manager->requiresMandatoryUpdate(), c.required) << c.name;
        EXPECT_EQ(manager->canSkipMandatoryUpdate(), c.canSkip) << c.name;
        EXPECT_EQ(titleOf(manager->deferredMandatoryUpdateProduct()), c.deferred) << c.name;
        EXPECT_EQ(notedMode.load(), c.mode) << c.name;
    }
    // Looked for after the loop, so these two lines do not tell which row wrote them.
    EXPECT_TRUE(logged("No license agreement text for deferred mandatory update."));
    EXPECT_TRUE(log.contains("Deferred mandatory update is disabled for this product, forcing update now."));
}

TEST_F(SoftwareUpdateManagerTest, ASecondCheckStartsNothing) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}));
    auto manager = checked();
    manager->checkForEligibleUpdate();
    EXPECT_TRUE(log.contains("Update check called but has already been done."));
    // Runs on the test's own thread with nobody moving the clock, so a call that really waited
    // would never come back.
    EXPECT_TRUE(manager->requiresUpdateBlockingUntilInterval(30)) << "after the check: at once";
}

TEST_F(SoftwareUpdateManagerTest, WaitsAreBoundedAtThirtySecondsOrLess) {
    reachable = false;  // the check never starts
    online(false);
    struct Case {
        double asked;
        platform::Duration bound;
    };
    // Each bound is approached to within a millisecond and then crossed. Asking for 45 gives a
    // bound of 30 s: at 29.999 s the caller still waits, and one more millisecond releases it.
    for (const Case& c : {Case{5, 5s}, Case{30, 30s}, Case{45, 30s}}) {
        auto manager = makeManager();
        // Otherwise the timeout line of the row before would satisfy the check at the end of this
        // one.
        log.clear();
        auto answer = waitOnAnotherThread(manager, c.asked, 1);
        clock->advance(c.bound - 1ms);
        EXPECT_FALSE(ready(answer)) << c.asked;
        clock->advance(1ms);
        // These ten seconds are real time, allowed for the released thread to be scheduled; they
        // are no part of the bound.
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << c.asked;
        EXPECT_FALSE(answer.get()) << c.asked;
        EXPECT_TRUE(log.contains("mandatory update check timed out.")) << c.asked;
    }
}

// The waiter that is not woken keeps waiting although the check is finished. When its 30 s are
// over it returns the finished answer, true, and not the false of a check that never ran.
TEST_F(SoftwareUpdateManagerTest, OfTwoWaitersTheCheckWakesOneAndTheOtherRunsOutItsBound) {
    reachable = false;
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M")})}}));
    auto manager = makeManager();
    auto first = waitOnAnotherThread(manager, 30, 1);
    auto second = waitOnAnotherThread(manager, 30, 2);
    manager->checkForEligibleUpdate();
    ASSERT_TRUE(eventually([&] { return ready(first) || ready(second); }));
    // Either thread may be the one woken, so the roles are given out after looking. Both
    // references are bound before get(), because get() empties a future and it may not be asked
    // again.
    std::future<bool>& woken = ready(first) ? first : second;
    std::future<bool>& left = ready(first) ? second : first;
    EXPECT_TRUE(woken.get());
    EXPECT_FALSE(ready(left));
    clock->advance(30s);
    ASSERT_EQ(left.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(left.get()) << "it reads the final answer";
}

TEST_F(SoftwareUpdateManagerTest, ManagementVersionsCountOnlyWhileTheFlagIsOn) {
    managed = true;
    script(Value::dictionary({{"AvailableProducts",
                               Value::array({product("Other", {{"productMarketingVersion", "15.3"}}),
                                             product("Wanted", {{"productMarketingVersion", "15.4"},
                                                                {"productBuildVersion", "24E248"}})})}}));
    auto manager = checked();
    EXPECT_FALSE(manager->requiresMandatoryUpdate());
    // The spaces around the version are ignored: 15.4 matches the second product, passes over the
    // one at 15.3, and is displayed without them.
    manager->prepareMDMUpdate("  15.4  ", "24E248");
    EXPECT_TRUE(manager->requiresMandatoryUpdate());
    EXPECT_EQ(titleOf(manager->updateProduct()), "Wanted");
    EXPECT_EQ(manager->updateProductVersionToDisplay(), "15.4 (24E248)");
    EXPECT_FALSE(manager->needsMDMUpdate()) << "flag off";
    // Written after needsMDMUpdate() has already answered no, so the next answer shows that the
    // flag is read again and not remembered.
    write("/etc/arvenel/features.plist",
          Value::dictionary({{"Arvenel", Value::dictionary({{"force_mdm_su", true}})}}));
    EXPECT_TRUE(manager->needsMDMUpdate()) << "flag on";
}

TEST_F(SoftwareUpdateManagerTest, ManagementVersionsWithoutAListFindNoProduct) {
    script(Value::dictionary());
    auto manager = checked();
    write("/etc/arvenel/features.plist",
          Value::dictionary({{"Arvenel", Value::dictionary({{"force_mdm_su", true}})}}));
    // With neither version nor build the update still becomes required, but there is nothing to
    // match a product by, so needsMDMUpdate() stays false even with the flag on.
    manager->prepareMDMUpdate(std::nullopt, std::nullopt);
    EXPECT_TRUE(manager->requiresMandatoryUpdate());
    EXPECT_FALSE(manager->needsMDMUpdate()) << "no version stored";
    EXPECT_EQ(manager->updateProductVersionToDisplay(), "Unknown version");
    EXPECT_FALSE(manager->updateProduct());
    EXPECT_TRUE(log.contains("No available updates, bailing"));
}

TEST_F(SoftwareUpdateManagerTest, TheMigrationInlineProductIsTheFirstAvailable) {
    script(Value::dictionary({{"AvailableProducts", Value::array({product("First"), product("Second")})}}));
    auto manager = makeManager();
    // Waits for the product itself, so the test does not depend on whether it arrives before or
    // after the end of the check.
    ASSERT_TRUE(eventually([&] { return manager->migrationInlineUpdateProduct().has_value(); }));
    EXPECT_EQ(titleOf(manager->migrationInlineUpdateProduct()), "First");
    EXPECT_FALSE(manager->needsToShowSLAForMigrationInlineUpdateProduct()) << "until the migration asks";
}

TEST_F(SoftwareUpdateManagerTest, TheDeferredVersionStringAndDiskSpace) {
    script(Value::dictionary(
        {{"UpdateFromFactoryRequired", true},
         {"AvailableProducts",
          Value::array({product("Deferred", {{"licenseAgreementText", "terms"},
                                             {"productMarketingVersion", "15.4"},
                                             {"productBuildVersion", "24E248"},
                                             {"diskSpace", 4096}})})}}));
    auto manager = checked();
    // This form joins version and build with a colon, unlike the display form, which puts the
    // build in parentheses.
    EXPECT_EQ(manager->deferredMandatoryUpdateVersionString(), "15.4:24E248");
    EXPECT_EQ(manager->deferredMandatoryUpdateRequiredDiskSpace(), 4096);
    EXPECT_TRUE(log.contains("Beginning background download of update"));
}

TEST_F(SoftwareUpdateManagerTest, AutomaticUpdateChoicesWriteOnlyWhatIsOn) {
    auto manager = makeManager();
    manager->configureAutoUpdateValues();
    EXPECT_FALSE(root.exists("/var/lib/arvenel/preferences/corvane.SoftwareUpdate.plist")) << "both off: nothing";
    // Turning on installation alone writes its own key and the one for critical updates. The
    // download key stays out because that choice is still off.
    manager->setAutomaticallyInstallKivoraUpdates(true);
    manager->configureAutoUpdateValues();
    const std::string written = root.read("/var/lib/arvenel/preferences/corvane.SoftwareUpdate.plist");
    EXPECT_NE(written.find("AutomaticallyInstallKivoraUpdates"), std::string::npos);
    EXPECT_NE(written.find("CriticalUpdateInstall"), std::string::npos);
    EXPECT_EQ(written.find("AutomaticDownload"), std::string::npos);
}

TEST_F(SoftwareUpdateManagerTest, TheSkipOptionalDecisionWaitsAtMostFiveSecondsForTheActivationRecord) {
    script(Value::dictionary({{"MandatoryProducts", Value::array({product("M", {{"mandatoryUpdateOptional", true}})})}}));
    auto manager = checked();
    std::atomic<int> asked{0};
    // The first callable counts its calls and keeps answering no; the second answers yes. The
    // thread uses both through references, and the future is declared after them, so its
    // destructor waits for the thread before they go.
    SoftwareUpdateManager::CloudConfigAnswers answers{[&asked] {
                                                          ++asked;
                                                          return false;
                                                      },
                                                      [] { return true; }};
    auto answer = std::async(std::launch::async, [&] { return manager->skipOptionalUpdate(answers); });
    // Each pause is a second of the manual clock; move it until the answer comes.
    for (int seconds = 0; seconds < 50 && !ready(answer); ++seconds) {
        // Gives the thread 20 ms of real time to reach its next pause. Moving the clock first
        // could use up a second that nobody is waiting for yet.
        answer.wait_for(20ms);
        clock->advance(1s);
    }
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    // One question for each of the five one-second pauses, so the wait ends after the fifth no.
    EXPECT_EQ(asked.load(), 5);
    EXPECT_TRUE(log.contains("Device is managed, skipping optional update"));
    // No callables are passed this time, so the answer has to be the one kept from the first
    // decision.
    EXPECT_TRUE(manager->skipOptionalUpdate({})) << "decided once";
}

}  // namespace
}  // namespace update_test

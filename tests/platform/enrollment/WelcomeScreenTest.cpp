// Which remote-management phase runs and how its screen answers, from the
// configuration the client holds: the derived defaults of each phase, the
// file's own entry, and entries of the wrong type.

#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/enrollment/WelcomeScreen.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using namespace platform::enrollment;

// Builds a configuration with just the parts a case needs. The authenticateFirst flag is not a
// field of its own: it becomes a dictionary nested under kPlatformSSOEntryKey in setupInformation,
// so the tests also cover the lookup through both levels. Without it setupInformation keeps its
// default.
EnrollmentConfiguration configuration(bool managed, bool show, bool authenticateFirst, Value screens = Value()) {
    EnrollmentConfiguration c;
    c.managed = managed;
    c.showRemoteManagementPane = show;
    if (authenticateFirst)
        c.setupInformation = Value::dictionary(
            {{kPlatformSSOEntryKey, Value::dictionary({{kAuthenticateDuringDeviceConfigurationKey, true}})}});
    // A null argument leaves remoteManagementScreens at its default, which is how a case asks for
    // the derived answers instead of answers from the file.
    if (!screens.isNull()) c.remoteManagementScreens = screens;
    return c;
}

// The first five rows have no screen entries, so they test the derived defaults. Phase 1 needs
// both managed and showRemoteManagementPane, and phase 2 runs in the row that also authenticates
// first.
TEST(WelcomeScreen, EachPhaseRunsWhenTheConfigurationAsksForIt) {
    struct Case {
        const char* name;
        EnrollmentConfiguration configuration;
        bool phase1;
        bool phase2;
    };
    // In the row where the file's answers win, the defaults would be true for phase 1 and false
    // for phase 2. The entries say the opposite, so neither result can come from a default. In the
    // last row "no" is a string, so phase 1 falls back to its derived true.
    const Case cases[] = {
        {"no configuration", EnrollmentConfiguration{}, false, false},
        {"managed, pane not asked for", configuration(true, false, false), false, false},
        {"pane asked for, not managed", configuration(false, true, false), false, false},
        {"managed with the pane", configuration(true, true, false), true, false},
        {"single sign-on before enrolment", configuration(true, true, true), true, true},
        {"the file's own answers win",
         configuration(true, true, false,
                       Value::dictionary({{"1", Value::dictionary({{"NeedsToRun", false}})},
                                          {"2", Value::dictionary({{"NeedsToRun", true}})}})),
         false, true},
        {"an answer of the wrong type is ignored",
         configuration(true, true, false, Value::dictionary({{"1", Value::dictionary({{"NeedsToRun", "no"}})}})), true,
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WelcomeScreen::forPhase(c.configuration, 1).needsToRun, c.phase1) << c.name;
        EXPECT_EQ(WelcomeScreen::forPhase(c.configuration, 2).needsToRun, c.phase2) << c.name;
        // Only 1 and 2 are phases. The numbers on either side must answer false even for
        // configurations in which both phases run.
        EXPECT_FALSE(WelcomeScreen::forPhase(c.configuration, 0).needsToRun) << c.name;
        EXPECT_FALSE(WelcomeScreen::forPhase(c.configuration, 3).needsToRun) << c.name;
    }
}

TEST(WelcomeScreen, TheScreenTakesItsTextsAndAnswersFromItsPhaseEntry) {
    // Phase 1 has a full entry, with answers mostly set against the defaults seen in phase 2
    // below. The entry of phase 2 is a string and has to be treated as if it were absent.
    const auto screens = Value::dictionary(
        {{"1", Value::dictionary({{"Title", "Remote Management"},
                                  {"Body", "Corvane Ltd can configure this computer."},
                                  {"Items", Value::array({"Restrictions", 7, "Wi-Fi"})},
                                  {"BackAnswer", false},
                                  {"CompletesEnrollment", false},
                                  {"OffersCancel", true},
                                  {"CancelTitle", "Later"},
                                  {"AllowsBack", false}})},
         {"2", "not a dictionary"}});
    const auto first = WelcomeScreen::forPhase(configuration(true, true, false, screens), 1);
    EXPECT_EQ(first.title, "Remote Management");
    EXPECT_EQ(first.body, "Corvane Ltd can configure this computer.");
    // The number 7 among the items is dropped, and the strings around it keep their order; one bad
    // item does not discard the list.
    EXPECT_EQ(first.items, (std::vector<std::string>{"Restrictions", "Wi-Fi"}));
    // The entry gives no continue answer and no cancel answer, so this check and the one on
    // cancelAnswer pin the default of true.
    EXPECT_TRUE(first.continueAnswer);
    EXPECT_FALSE(first.backAnswer);
    EXPECT_FALSE(first.completesEnrollment);
    EXPECT_TRUE(first.offersCancel);
    EXPECT_EQ(first.cancelTitle, "Later");
    EXPECT_TRUE(first.cancelAnswer);
    EXPECT_FALSE(first.allowsBack);

    // Phase 2 runs here because the configuration authenticates first, not because of its unusable
    // entry. The checks ask only that the texts are not empty, so their wording can change freely.
    const auto second = WelcomeScreen::forPhase(configuration(true, true, true, screens), 2);
    EXPECT_TRUE(second.needsToRun);
    EXPECT_FALSE(second.title.empty()) << "a phase without an entry has the client's own texts";
    EXPECT_FALSE(second.body.empty());
    EXPECT_FALSE(second.failureBody.empty());
    EXPECT_TRUE(second.completesEnrollment);
    EXPECT_FALSE(second.offersCancel);
    EXPECT_TRUE(second.allowsBack);
}

TEST(WelcomeScreen, TheScreensSurviveTheRecordTheServiceSends) {
    EnrollmentConfiguration sent = configuration(true, true, false,
                                                 Value::dictionary({{"1", Value::dictionary({{"Title", "Hello"}})}}));
    // The screens have to be part of the record in both directions. If toRecord or fromRecord left
    // them out, the title would be the client's own text and not "Hello".
    const auto received = EnrollmentConfiguration::fromRecord(sent.toRecord(), std::nullopt);
    EXPECT_EQ(WelcomeScreen::forPhase(received, 1).title, "Hello");
}

}  // namespace

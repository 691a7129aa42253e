// The disk utility's unlock prompt the hub shows when the scanner asks for a
// locked source volume: a password sheet naming the volume on the hub's
// window, answered as the disk utility's file scripts it (a refused password
// is asked for again; Cancel answers "not unlocked"), and the hub's log line
// for each outcome. The password reaches no log line.

#include "HubFixture.h"

#include "migration/hub/DiskUnlockPrompt.h"
#include "platform/foundation/PropertyList.h"
#include "platform/localauth/PasswordPrompt.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

namespace {

using namespace hubtests;
using platform::Value;
using platform::localauth::PasswordPrompt;
using testing_support::logged;

constexpr const char* kPassword = "katherine disk pass";

class DiskUnlockPromptTest : public WelcomeControllerTest {
public:
    DiskUnlockPromptTest() {
        const Value volumes = Value::dictionary(
            {{"Volumes", Value::dictionary({{"disk3s1", Value::dictionary({{"Name", "Katherine's disk"}, {"Answer", "unlock"}})},
                                            {"disk4s1", Value::dictionary({{"Answer", "refuse"}})}})}});
        root.write("/var/lib/arvenel/services/volumes.plist", platform::plist::serialize(volumes));
        deps.services.volumeUnlockPrompt = DiskUnlockPrompt::standard();
    }
    // The scanner asks the hub to unlock a volume.
    void ask(const std::string& volume) {
        reach(MigrationPaneWelcome);
        auto client = scanner->client.lock();
        ASSERT_TRUE(client);
        client->unlockSystemWithPrimaryID(volume);
        pump();
    }
    void enter(const std::string& password) {
        ASSERT_TRUE(driver.type(PasswordPrompt::kPasswordField, password));
        ASSERT_TRUE(driver.press(PasswordPrompt::kOKButton));
    }
};

TEST_F(DiskUnlockPromptTest, ThePasswordTheDiskUtilityTakesUnlocksTheVolume) {
    ask("disk3s1");
    ASSERT_TRUE(driver.isShown(PasswordPrompt::kPasswordField));
    EXPECT_TRUE(driver.exists(PelwickStrings::localized(DiskUnlockPrompt::kFieldKey)))
        << "the field has the name a screen reader reads";
    std::string message = PelwickStrings::localized(DiskUnlockPrompt::kMessageKey);
    message.replace(message.find("%@"), 2, "Katherine's disk");
    EXPECT_TRUE(driver.exists(message));
    enter(kPassword);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(log, "WelcomeController: Successfully unlocked disk: disk3s1"); }));
    EXPECT_FALSE(driver.exists(PasswordPrompt::kPasswordField)) << "the sheet ended";
    for (const auto& line : log.texts()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(DiskUnlockPromptTest, ARefusedPasswordIsAskedAgainAndCancelLeavesTheVolumeLocked) {
    ask("disk4s1");
    enter("a guess");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return driver.isShown(PasswordPrompt::kNote); }));
    EXPECT_FALSE(logged(log, "WelcomeController: Failed to unlock disk: disk4s1")) << "the prompt asks again";
    ASSERT_TRUE(driver.press(PasswordPrompt::kCancelButton));
    pump();
    EXPECT_TRUE(logged(log, "WelcomeController: Failed to unlock disk: disk4s1"));
    EXPECT_TRUE(logged(log, "WelcomeController: Will try to unlock disk: disk4s1"));
}

TEST_F(DiskUnlockPromptTest, AVolumeTheDiskUtilityDoesNotKnowStaysLockedAndNoWindowShowsNothing) {
    ask("disk9s9");
    enter(kPassword);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return driver.isShown(PasswordPrompt::kNote); }));
    ASSERT_TRUE(driver.press(PasswordPrompt::kCancelButton));
    pump();
    EXPECT_TRUE(logged(log, "WelcomeController: Failed to unlock disk: disk9s9"));

    std::optional<bool> answer;
    DiskUnlockPrompt::standard()("disk3s1", nullptr, [&answer](bool unlocked) { answer = unlocked; });
    EXPECT_EQ(answer, false);
}

}  // namespace

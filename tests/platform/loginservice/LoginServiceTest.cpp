/*
 * Runs LoginService against files placed under a temporary root: the facts property list, the
 * folder of one-time items and the directory's list of users. Each test writes the files it needs,
 * asks the service, and then often checks the files again, since taking an item must remove it and
 * refusing one must leave it alone. Missing, damaged or wrongly typed facts are expected to give a
 * default or a null value, not an error.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/log/Log.h"
#include "platform/loginservice/LoginService.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::loginservice {
namespace {

namespace stdfs = std::filesystem;

class LoginServiceTest : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros leave the function with a plain return; a failure
    // here ends this helper, not the calling test.
    void writeFacts(const Value& facts) {
        // create_directories answers false when the folder is already there, as on a test's second
        // call, so existence counts as success too.
        ASSERT_TRUE(stdfs::create_directories(LoginService::factsPath().parent_path()) ||
                    stdfs::exists(LoginService::factsPath().parent_path()));
        ASSERT_TRUE(fs::writePropertyListFile(LoginService::factsPath(), facts));
    }
    // Places a one-time item for the name with the mode, answers its path.
    stdfs::path placeItem(const std::string& name, const std::string& bytes, mode_t mode = 0600) {
        stdfs::path path = root_.write("/var/lib/arvenel/loginservice/one-time/" + name, bytes);
        // chmod sets the exact mode, whatever the umask made of it when the file was created.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    testing_support::TempRoot root_;
};

TEST_F(LoginServiceTest, ScreenLockFollowsTheFactsAndDefaultsToOff) {
    // One service object answers after every change of the file, so the facts must be read anew
    // for each question.
    LoginService service;
    EXPECT_FALSE(service.screenLockEnabled()) << "no facts file";

    writeFacts(Value::dictionary({{"ScreenLockEnabled", Value(true)}}));
    EXPECT_TRUE(service.screenLockEnabled());

    writeFacts(Value::dictionary({{"ScreenLockEnabled", Value("yes")}}));
    EXPECT_FALSE(service.screenLockEnabled()) << "a value of another type is not a yes";

    // The text breaks off inside a key, so it cannot be parsed.
    root_.write("/var/lib/arvenel/services/loginservice.plist", "<plist><dict><key>Scr");
    EXPECT_FALSE(service.screenLockEnabled()) << "a damaged file gives the defaults";
}

TEST_F(LoginServiceTest, LockingRecordsTheActionAndPostsTheLockedNotification) {
    std::vector<std::string> posted;
    LoginService service([&](const std::string& name) { posted.push_back(name); });
    service.lockScreen(501);

    EXPECT_EQ(posted, std::vector<std::string>{"corvane.screenIsLocked"});
    // The whole file is parsed as one JSON value, so a second line would make this throw. It is
    // read before the next lockScreen call for that reason.
    auto line = nlohmann::json::parse(root_.read("/var/log/arvenel/actions.jsonl"));
    EXPECT_EQ(line["action"], "lockScreen");
    EXPECT_EQ(line["uid"], 501);

    // Without a callback there is nobody to notify, and locking must still go through.
    LoginService withoutBus;
    EXPECT_NO_THROW(withoutBus.lockScreen(501));
}

TEST_F(LoginServiceTest, UpgradeDictionaryIsTheEntryOfTheUid) {
    Value upgrade = Value::dictionary({{"UpgradeType", Value("Major")}, {"StashMechanism", Value(2)}});
    // Uid 502 has an entry of the wrong type and 503 has none; both must give null.
    writeFacts(Value::dictionary({{"PerUserUpgradeDictionaries",
                                   Value::dictionary({{"501", upgrade}, {"502", Value("not a dictionary")}})}}));
    LoginService service;
    EXPECT_EQ(service.perUserUpgradeDictionary(501), upgrade);
    EXPECT_TRUE(service.perUserUpgradeDictionary(502).isNull());
    EXPECT_TRUE(service.perUserUpgradeDictionary(503).isNull());
}

TEST_F(LoginServiceTest, OneTimeItemIsGivenOutOnceAndNeverLogged) {
    stdfs::path item = placeItem("ada", "s3cr3t-bytes");
    LoginService service;
    // The capture starts before the item is taken, so it holds the entries written during both
    // attempts.
    log::Capture capture;

    auto first = service.takeOneTimeSetupItem("ada");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->reveal(), "s3cr3t-bytes");
    EXPECT_FALSE(stdfs::exists(item));
    EXPECT_TRUE(stdfs::is_empty(item.parent_path())) << "no claimed copy is left behind";
    EXPECT_FALSE(service.takeOneTimeSetupItem("ada").has_value());

    for (const auto& entry : capture.entries()) EXPECT_EQ(entry.text.find("s3cr3t"), std::string::npos);
}

TEST_F(LoginServiceTest, OneTimeItemThatOthersCouldReadIsRefusedAndKept) {
    // Each mode opens the file to someone besides the owner: 0640 and 0660 to the group, 0604 to
    // others.
    for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0660}}) {
        stdfs::path item = placeItem("ada", "s3cr3t", mode);
        LoginService service;
        EXPECT_FALSE(service.takeOneTimeSetupItem("ada").has_value()) << std::oct << mode;
        EXPECT_EQ(root_.read("/var/lib/arvenel/loginservice/one-time/ada"), "s3cr3t") << "left where it was";
        // Removed so that the next mode starts with a new file.
        stdfs::remove(item);
    }
}

TEST_F(LoginServiceTest, OneTimeItemBehindALinkIsRefused) {
    // The target is an ordinary file with mode 0600, which leaves the link as the reason for the
    // refusal.
    stdfs::path secret = root_.write("/elsewhere/other-secret", "not yours");
    ::chmod(secret.c_str(), 0600);
    stdfs::create_directories(LoginService::oneTimeItemFolder());
    stdfs::create_symlink(secret, LoginService::oneTimeItemFolder() / "ada");

    LoginService service;
    EXPECT_FALSE(service.takeOneTimeSetupItem("ada").has_value());
    EXPECT_EQ(root_.read("/elsewhere/other-secret"), "not yours");
}

TEST_F(LoginServiceTest, ShortNamesThatLeaveTheItemFolderGiveNothing) {
    // This file exists with an acceptable mode, so "../escaped" must fail for its name and not
    // because nothing is there. "ada/" and "x/../ada" likewise point towards a real item.
    root_.write("/var/lib/arvenel/loginservice/escaped", "outside");
    ::chmod((root_ / "/var/lib/arvenel/loginservice/escaped").c_str(), 0600);
    placeItem("ada", "inside");
    LoginService service;
    for (const char* name : {"", ".", "..", "../escaped", "ada/", "x/../ada"}) {
        EXPECT_FALSE(service.takeOneTimeSetupItem(name).has_value()) << "'" << name << "'";
    }
    EXPECT_TRUE(root_.exists("/var/lib/arvenel/loginservice/escaped"));
    EXPECT_TRUE(root_.exists("/var/lib/arvenel/loginservice/one-time/ada"));
    // The length 5 keeps the null byte and the "x" in the string. Without it the name would end at
    // "ada", which is valid.
    EXPECT_FALSE(service.takeOneTimeSetupItem(std::string("ada\0x", 5)).has_value());
}

TEST_F(LoginServiceTest, ShortNameComesFromTheDirectoryThenThePasswordDatabase) {
    Value users = Value::dictionary(
        {{"Users", Value::array({Value::dictionary({{"ShortName", Value("ada")}, {"UID", Value(501)},
                                                   {"GID", Value(20)}, {"Home", Value("/home/ada")}})})}});
    stdfs::create_directories(root_ / "/var/lib/arvenel/directory");
    ASSERT_TRUE(fs::writePropertyListFile(root_ / "/var/lib/arvenel/directory/users.plist", users));

    // Uid 501 is answered from the users list written above.
    EXPECT_EQ(LoginService::currentUserShortName(501), "ada");

    // A uid only the system knows: the process's own.
    if (struct passwd* own = ::getpwuid(::getuid()); own && ::getuid() != 501) {
        // Uid 501 is excluded by the condition because the directory entry would answer "ada" for
        // it.
        EXPECT_EQ(LoginService::currentUserShortName(::getuid()), std::string(own->pw_name));
    }
    // A uid expected in neither source gives no name.
    EXPECT_FALSE(LoginService::currentUserShortName(0xFFFFFFF0u).has_value());
}

}  // namespace
}  // namespace platform::loginservice

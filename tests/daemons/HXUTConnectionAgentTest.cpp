// The per-user agent client bound, through the real trampoline, to the real
// agent of a user: the per-user record written through the agent lands in
// the user's "corvane.Arvenel" domain, owned by the user, and reads back; the
// agent answers for its user, checks passwords, keeps to its home and its
// domains, and answers what its file scripts.

#include "HXUTConnectionTestMachine.h"
#include "ReplyRecorder.h"

#include "daemons/HXUTConnection.h"
#include "platform/foundation/Date.h"
#include "platform/storage/SecretFingerprint.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

using namespace daemons_testing;
using platform::Data;
using platform::Secret;
using platform::Value;

namespace {

// Waits (bounded) for one reply block's values.
template <typename... T>
class Awaited {
public:
    // The returned block holds a plain pointer to this object, which therefore has to outlive the
    // reply. The values are stored under the mutex because the reply may arrive on another thread
    // than the one waiting in get().
    std::function<void(T...)> block() {
        return [this](T... values) {
            std::lock_guard lock(mutex_);
            values_.emplace(std::move(values)...);
            ++calls_;
            cv_.notify_all();
        };
    }
    // After 20 seconds without a reply this records failures and returns default values, so the
    // test goes on with, say, a status of 0 and may report further mismatches that are only
    // consequences. The call count catches a second reply that arrived before get() looked, not
    // one that comes later.
    std::tuple<T...> get() {
        std::unique_lock lock(mutex_);
        // The predicate makes a reply that came before the wait count at once; without it that
        // notification would be lost and the wait would run to its limit.
        EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [&] { return values_.has_value(); }));
        EXPECT_EQ(calls_, 1);
        return values_.value_or(std::tuple<T...>{});
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::tuple<T...>> values_;
    int calls_ = 0;
};

// Shorthand for replies of a single value; for a longer reply it would drop everything after the
// first.
template <typename T>
T one(Awaited<T>& awaited) {
    return std::get<0>(awaited.get());
}

class HXUTConnectionAgentTest : public HXUTConnectionTestMachine {
protected:
    void SetUp() override {
        setUpServing();
        // A failed ASSERT inside setUpServing() only leaves that function, so the failure has to
        // be looked for here before the client is bound to an agent that may not be running.
        if (HasFatalFailure())
            return;
        client = HXUTConnection::initWithUID(targetUID);
        ASSERT_NE(client, nullptr) << trampoline->output();
    }

    // The tests open this file directly, so what was stored can be told apart from what the agent
    // chooses to report.
    std::filesystem::path recordFile() const {
        return homeUnderRoot() / ".config/arvenel/preferences/corvane.Arvenel.plist";
    }

    // A file that is missing or doesn't parse comes back as a default Value, so callers check
    // find() for null before they dereference it.
    Value readPlist(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return platform::plist::parse(text).value_or(Value());
    }

    // Returns only after the agent has replied, so the file can be inspected straight away.
    bool write(const Value& record) {
        Awaited<bool> written;
        client->writeHXPerUserState(record, written.block());
        return one(written);
    }

    // The outer optional is the reply itself: nullopt means that the agent gave no record, or that
    // no reply came in time, in which case one() has already recorded a failure.
    std::optional<Value> read() {
        Awaited<std::optional<Value>> state;
        client->getHXPerUserState(state.block());
        return one(state);
    }

    std::shared_ptr<HXUTConnection> client;
};

TEST_F(HXUTConnectionAgentTest, ThePerUserRecordIsWrittenInTheUsersDomainOwnedByTheUserAndReadsBack) {
    // Holds exactly what a read gives back: flags that are true, the objects that were given, and
    // the three launch fields, which are reported even when false or 0. A false flag of another
    // kind added here would break the comparison after the read.
    const Value record = Value::dictionary({
        {"LastSeenDrummetBuildVersion", "25A100"},
        {"DidSeePrivacy", true},
        {"DidSeeMurrinSetup", true},
        {"InitialAccountSetupDate", platform::Date::fromUnixSeconds(1700000000)},
        {"FDELGVOLUUIDs", Value::array({"9A1E-77"})},
        {"MiniDrummetSetupValues", Value::dictionary({{"Express", true}})},
        {"MiniDrummetLaunchReason", 5},
        {"MiniDrummetLaunchedPostMigration", false},
        {"MiniDrummetShouldLaunchToResumeSetup", true},
    });
    Value withCarriedFlag = record;
    withCarriedFlag["SkipTempra"] = true;  // carried only between agent and program: never stored
    ASSERT_TRUE(write(withCarriedFlag));

    struct stat st {};
    ASSERT_EQ(::stat(recordFile().c_str(), &st), 0) << recordFile();
    EXPECT_EQ(st.st_uid, targetUID);
    Value stored = readPlist(recordFile());
    // Every stored flag (20) and the launch reason, and the four objects given.
    EXPECT_EQ(stored.size(), 25u) << stored.description();
    // The extra flag is dropped without failing the write, which was answered with true.
    EXPECT_EQ(stored.find("SkipTempra"), nullptr);
    ASSERT_NE(stored.find("DidSeeTempra"), nullptr);
    ASSERT_NE(stored.find("LastSeenDrummetBuildVersion"), nullptr);
    // The record never mentioned this flag: absent flags are stored as false rather than left out
    // of the file.
    EXPECT_EQ(*stored.find("DidSeeTempra"), Value(false));
    EXPECT_EQ(*stored.find("LastSeenDrummetBuildVersion"), Value("25A100"));

    // The file has 25 entries and the record 9. The 16 missing ones are the false flags, which a
    // read leaves out: 20 stored flags less the two DidSee flags and the two launch flags given in
    // the record.
    EXPECT_EQ(read(), record);

    // The dictionary form leaves absent objects out: storing it again keeps
    // them; a flag that went false is stored false.
    ASSERT_TRUE(write(Value::dictionary({{"MiniDrummetLaunchReason", 12},
                                         {"MiniDrummetLaunchedPostMigration", false},
                                         {"MiniDrummetShouldLaunchToResumeSetup", false}})));
    auto second = read();
    ASSERT_TRUE(second);
    // Worked out from the first record: the second write names neither DidSee flag, so both become
    // false and vanish from the read, while the four objects it doesn't name stay as they were.
    // The reason goes from 5 to 12, and the resume flag from true to false but stays visible.
    Value expected = record;
    expected.erase("DidSeePrivacy");
    expected.erase("DidSeeMurrinSetup");
    expected["MiniDrummetLaunchReason"] = 12;
    expected["MiniDrummetShouldLaunchToResumeSetup"] = false;
    EXPECT_EQ(*second, expected);
}

TEST_F(HXUTConnectionAgentTest, TheSkipFlagsComeFromTheAgentsFile) {
    // One entry for each case: a true skip flag is passed on, a false one is left out, and
    // DidSeePrivacy, which is not a skip flag, is ignored although it is true.
    answerAgent(Value::dictionary({{"CarriedSkipFlags", Value::dictionary({{"SkipKeyboards", true},
                                                                            {"SkipAppearance", false},
                                                                            {"DidSeePrivacy", true}})}}));
    auto state = read();
    ASSERT_TRUE(state);
    // No record has been written in this test, so the three launch fields show their defaults of 0
    // and false.
    EXPECT_EQ(*state, Value::dictionary({{"SkipKeyboards", true},
                                         {"MiniDrummetLaunchReason", 0},
                                         {"MiniDrummetLaunchedPostMigration", false},
                                         {"MiniDrummetShouldLaunchToResumeSetup", false}}));
}

TEST_F(HXUTConnectionAgentTest, TheAgentAnswersForItsUser) {
    Awaited<std::optional<std::string>> home, name, fullName;
    client->getUserHome(home.block());
    EXPECT_EQ(one(home), std::optional<std::string>(kHome));
    client->getUserName(name.block());
    EXPECT_EQ(one(name), std::optional<std::string>(kShortName));
    client->getUserFullName(fullName.block());
    EXPECT_EQ(one(fullName), std::optional<std::string>("Agent User"));
    Awaited<bool> admin;
    client->userIsAdmin(admin.block());
    EXPECT_FALSE(one(admin));
}

TEST_F(HXUTConnectionAgentTest, PasswordsAreCheckedWithoutLockOut) {
    for (const char* wrong : {"guess"}) {
        // Each request needs its own Awaited, because get() expects exactly one call on it.
        Awaited<bool> answer;
        client->validateUserPassword(Secret(wrong), answer.block());
        EXPECT_FALSE(one(answer)) << wrong;
    }
    // Slowed down, not locked out: the right password still gets through.
    Awaited<bool> right;
    client->validateUserPassword(Secret(kPassword), right.block());
    EXPECT_TRUE(one(right));
}

TEST_F(HXUTConnectionAgentTest, PicturesGoOnlyIntoTheFixedFolderUnderAPlainName) {
    const Data picture = {0x89, 'P', 'N', 'G'};
    Awaited<bool> escaping, folder, linked;
    // Only the last component of the path counts: the agent takes "UserPicture.png" from it and
    // ignores the climb to /etc, so the write succeeds, but inside the fixed folder.
    client->writeContactsUserPictureData(picture, "/home/agentuser/../../etc/UserPicture.png", escaping.block());
    EXPECT_TRUE(one(escaping));
    EXPECT_TRUE(std::filesystem::exists(homeUnderRoot() / ".config/arvenel/pictures/UserPicture.png"));
    EXPECT_FALSE(std::filesystem::exists(root / "/etc/UserPicture.png"));

    // With the trailing slash nothing is left after the last separator, so there is no file name
    // to use and the request is refused rather than given a made-up name.
    client->writeContactsUserPictureData(picture, "/tmp/pictures/", folder.block());
    EXPECT_FALSE(one(folder));

    // A link in the way is not followed.
    std::filesystem::create_directories(root / "/elsewhere");
    // The first write created this folder, and a link can't be made where something already
    // exists, so the folder goes first.
    std::filesystem::remove_all(homeUnderRoot() / ".config/arvenel/pictures");
    std::filesystem::create_directory_symlink(root / "/elsewhere", homeUnderRoot() / ".config/arvenel/pictures");
    client->writeContactsUserPictureData(picture, "Avatar.png", linked.block());
    EXPECT_FALSE(one(linked));
    // The false reply alone would not show that nothing was written before the refusal, so the
    // link's target is checked too.
    EXPECT_FALSE(std::filesystem::exists(root / "/elsewhere/Avatar.png"));
}

TEST_F(HXUTConnectionAgentTest, PreferencesAreWrittenOnlyToAllowedDomains) {
    Awaited<std::optional<platform::Error>> allowed, refused, cleared;
    client->writeUserBooleanDefaultForValue(true, "MiniDrummetLaunch", "corvane.loginwindow", allowed.block());
    // For these requests nullopt is success; an error is filled in only when the agent refuses.
    EXPECT_EQ(one(allowed), std::nullopt);
    auto file = homeUnderRoot() / ".config/arvenel/preferences/corvane.loginwindow.plist";
    ASSERT_NE(readPlist(file).find("MiniDrummetLaunch"), nullptr);
    EXPECT_EQ(*readPlist(file).find("MiniDrummetLaunch"), Value(true));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, targetUID);

    // The domain becomes part of a file name, so one with "../" in it could name a file outside
    // the preferences folder. The refusal carries the agent's own error domain, which tells it
    // from a failure of the connection.
    client->writeUserBooleanDefaultForValue(true, "Key", "../../../etc/passwd", refused.block());
    auto error = one(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "corvane.hxuseragent");

    client->clearUserDefault("MiniDrummetLaunch", "corvane.loginwindow", cleared.block());
    EXPECT_EQ(one(cleared), std::nullopt);
    // Clearing removes the key altogether; a stored false would be found here and fail the test.
    EXPECT_EQ(readPlist(file).find("MiniDrummetLaunch"), nullptr);

    Awaited<bool> perUser;
    client->writePerUserDefaults(Value::dictionary({{"closeViewScrollWheelToggle", true}}),
                                 "corvane.universalaccess", perUser.block());
    EXPECT_TRUE(one(perUser));
}

TEST_F(HXUTConnectionAgentTest, TheScriptedBackEndAnswersWhatItsFileSays) {
    const Value device = Value::dictionary({{"DeviceName", "Ada's phone"}, {"DeviceID", "D-1"}});
    // Replies maps a selector to its answer: a bare value for a reply of one argument, an array
    // for one of several, and a Sequence for answers that change from call to call. Selectors
    // under Fail get an error instead of an answer.
    answerAgent(Value::dictionary({
        {"Replies",
         Value::dictionary({
             {"beginVexaEnrollmentWithAuthenticationResults:localSecret:CirrantPassword:isReauth:completionHandler:",
              Value::dictionary({{"Sequence", Value::array({Value::array({2, Value::array(), Value::dictionary()}),
                                                            Value::array({3, Value::array({device}),
                                                                          Value::dictionary({{"Limit", false}})})})}})},
             {"getLoggedInCirrantUserInfo:",
              Value::array({"ada@example.com", "Ada", "Lovelace", "1001",
                            Value::dictionary({{"PhotoURL", "https://example.com/ada.png"}})})},
             {"isVexaEnabled:", true},
             {"getAllottedFLOTime:", 42.5},
         })},
        {"Fail", Value::array({"isVexaLockrelSyncEnabled:", "validateTolkForVexa:withCompletionHandler:"})},
    }));
    using Status = Awaited<std::int64_t, std::optional<Value>, std::optional<Value>>;
    Status first, second, third, failed;
    const Secret secret("local secret");
    // The three identical requests walk through the two scripted steps and give the statuses 2, 3
    // and 3. Each is awaited before the next is sent, which keeps the steps in order.
    client->beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), secret, secret, false, first.block());
    EXPECT_EQ(first.get(), std::make_tuple(std::int64_t{2}, std::optional<Value>(Value::array()),
                                           std::optional<Value>(Value::dictionary())));
    client->beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), secret, secret, false, second.block());
    auto [status, devices, info] = second.get();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(devices, std::optional<Value>(Value::array({device})));
    EXPECT_EQ(info, std::optional<Value>(Value::dictionary({{"Limit", false}})));
    client->beginVexaEnrollmentWithAuthenticationResults(Value::dictionary(), secret, secret, false, third.block());
    EXPECT_EQ(std::get<0>(third.get()), 3);  // the last step repeats

    Awaited<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>,
            std::optional<std::string>, std::optional<Value>>
        account;
    client->getLoggedInCirrantUserInfo(account.block());
    auto [accountName, first_name, last_name, identifier, details] = account.get();
    EXPECT_EQ(accountName, std::optional<std::string>("ada@example.com"));
    EXPECT_EQ(details, std::optional<Value>(Value::dictionary({{"PhotoURL", "https://example.com/ada.png"}})));

    Awaited<bool> enabled;
    client->isVexaEnabled(enabled.block());
    EXPECT_TRUE(one(enabled));
    Awaited<double> seconds;
    client->getAllottedFLOTime(seconds.block());
    EXPECT_EQ(one(seconds), 42.5);

    // Scripted failures reach the caller as its failure reply.
    platform::log::Capture capture;
    // The log capture just above has to exist before the failing requests are sent, or their
    // messages would be missed by the check further down.
    Awaited<bool> syncEnabled;
    client->isVexaLockrelSyncEnabled(syncEnabled.block());
    EXPECT_FALSE(one(syncEnabled));
    client->validateTolkForVexa(Secret("123456"), failed.block());
    // A failed request still calls its block once. The Boolean operation above gives false, while
    // this one gives the status 12 with both objects absent, so a caller can't mistake it for one
    // of the scripted statuses 2 and 3.
    EXPECT_EQ(failed.get(), std::make_tuple(std::int64_t{12}, std::optional<Value>(), std::optional<Value>()));
    EXPECT_TRUE(capture.contains("Connection error :<Error domain: platform.ipc, code 4103>"));

    // Unscripted operations give the stand-in's defaults.
    Awaited<bool> screenLock;
    client->screenLockIsEnabled(screenLock.block());
    EXPECT_FALSE(one(screenLock));
}

TEST_F(HXUTConnectionAgentTest, AppearanceAndResumeSettingsAreKeptForTheUser) {
    Awaited<bool> dark, isLight, resumeWritten;
    client->setAppearanceLight(false, dark.block());
    // True says that the setting was kept, not that the appearance is light; the read that follows
    // has to give false.
    EXPECT_TRUE(one(dark));
    client->getUserAppearanceIsLight(isLight.block());
    EXPECT_FALSE(one(isLight));
    client->writeHXResumeSettings(Value::dictionary({{"Pane", "Privacy"}}), resumeWritten.block());
    EXPECT_TRUE(one(resumeWritten));
    Awaited<std::optional<Value>> resume;
    client->getHXResumeSettings(resume.block());
    EXPECT_EQ(one(resume), std::optional<Value>(Value::dictionary({{"Pane", "Privacy"}})));
}

}  // namespace

namespace {

// The request to turn disk encryption on reaches the agent with the key and
// the password as secrets; the agent keeps only the method and the key's
// fingerprint, and neither secret lands in its user's files.
TEST_F(HXUTConnectionAgentTest, TheDiskEncryptionRequestIsRecordedWithTheKeysFingerprintOnly) {
    // Kept as a plain string because it is used three ways: in the request, for the expected
    // fingerprint and as the text to search the files for.
    const std::string key = "QRST-UVWX-YZ23-4567-89AB-CDEF";
    const Value request = Value::dictionary({{"FDEUserName", "ada"},
                                             {"enableFDE", true},
                                             {"shouldEscrowFDEKeyToMDM", false},
                                             {"recoveryKeyRepairFlow", false},
                                             {"FDERecoveryKey", key},
                                             {"FDEUserPassword", "pw-of-ada"}});
    Awaited<bool> enabled;
    client->enableFDEWithDictionary(request, enabled.block());
    EXPECT_TRUE(one(enabled));

    const auto agentFile = homeUnderRoot() / ".config/arvenel/preferences/corvane.hxuseragent.plist";
    const Value agentDomain = readPlist(agentFile);
    const Value* requests = agentDomain.find("FDERequests");
    // Checks both the pointer and the type, since the lines below go through the array without
    // looking again.
    ASSERT_TRUE(requests && requests->arrayValue());
    ASSERT_EQ(requests->arrayValue()->size(), 1u);
    const Value& entry = requests->arrayValue()->front();
    // The request has no such entry: the agent works the method out from what it was given, here a
    // recovery key with escrow and the repair flow both off.
    EXPECT_EQ(*entry.find("RecoveryKeyMethod"), Value("Personal"));
    EXPECT_EQ(*entry.find("EnableFDE"), Value(true));
    // Computed from the key with the shared fingerprint function, so the match ties the entry to
    // this very key without the key being stored.
    EXPECT_EQ(*entry.find("RecoveryKeyFingerprint"),
              Value(platform::storage::secretFingerprint(platform::Secret(key))));
    // The search covers the whole test root, not just the user's home, so a copy left in a log or
    // another service's file fails as well. It finds the secrets only as literal text, not in an
    // encoded form.
    for (const auto& file : std::filesystem::recursive_directory_iterator(root.path())) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(key), std::string::npos) << file.path();
        EXPECT_EQ(text.find("pw-of-ada"), std::string::npos) << file.path();
    }
}

}  // namespace

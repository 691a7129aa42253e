// `scripts/sandbox prepare`: a machine description becomes the files under
// the root, and the platform's own readers (the ones the program and the
// stand-in services use) find in them what the description says. Nothing here
// needs the application or a bus.

#include "SandboxSession.h"

#include "platform/build/BuildInfo.h"
#include "platform/directory/UserDatabase.h"
#include "platform/features/FeatureFlags.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/foundation/Date.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/keystore/KeyStoreState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A description file of the test's own, beside the sandbox folder.
class DescriptionFile {
public:
    // Makes a uniquely named file in the temporary directory and fills it with the given JSON
    // text. The text is not checked, so a test can pass broken JSON on purpose. If no file can be
    // made, the constructor throws; the destructor then does not run, and there is nothing for it
    // to remove.
    explicit DescriptionFile(const std::string& json) {
        std::string pattern = (fs::temp_directory_path() / "arvenel-machine-XXXXXX.json").string();
        // mkstemps replaces the six X characters in place, which is why the pattern is a writable
        // string. The 5 is the length of the ".json" suffix that must stay after them; with
        // another suffix this number has to change too.
        int fd = ::mkstemps(pattern.data(), 5);
        if (fd < 0)
            throw std::runtime_error("cannot make a description file");
        ::close(fd);
        path_ = pattern;
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // script, a separate process, therefore finds the whole text once the constructor has
        // returned.
        std::ofstream(path_) << json;
    }
    // Removal goes through the error_code overload because a destructor must not throw; a file
    // that is already gone or cannot be removed is passed over. The tests declare the description
    // before the sandbox, so it outlives the sandbox that was given its path.
    ~DescriptionFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// Reads the sandbox root through the platform layer for as long as it lives.
class RootInstalled {
public:
    // The previous root is copied before the new one is set, so the destructor can put it back.
    // Objects of this class may be nested, provided they end in reverse order, as locals do. The
    // root is global to the process: two of them in different threads would disturb each other.
    explicit RootInstalled(const fs::path& root) : previous_(platform::fs::root()) {
        platform::fs::setRoot(root);
        // The reset follows the change of root, here and in the destructor, so that preference
        // state gathered under one root is not carried over to the next.
        platform::Preferences::resetProcessState();
    }
    ~RootInstalled() {
        platform::fs::setRoot(previous_);
        platform::Preferences::resetProcessState();
    }

private:
    fs::path previous_;
};

// An entry of a dictionary value; null when it is missing.
const platform::Value& at(const platform::Value& dictionary, std::string_view key) {
    // Static, because the function returns a reference and a local null value would be gone by the
    // time the caller compares it. A missing key thus shows up as a failed comparison against null
    // and not as a crash. A reference to a found entry points into the dictionary, which must
    // outlive it.
    static const platform::Value none;
    const platform::Value* entry = dictionary.find(key);
    return entry ? *entry : none;
}

// The path must be relative: joining an absolute path with operator/ drops the root and would read
// the real machine's file. The answer is empty when the reader gives no list, so callers assert on
// it before they dereference it.
std::optional<platform::Value> plistUnder(const fs::path& root, const std::string& path) {
    return platform::fs::readPropertyListFile(root / path);
}

// Prepares one machine from a description with many keys, then asks for the values through the
// platform's readers where there is one and from the plain files otherwise. A key renamed on one
// side alone, in the script or in a reader, fails here.
TEST(SandboxPrepare, EveryKeyReachesTheFileItsReaderUses) {
    // The two users differ on purpose: ada leaves out gid and home, to show the defaults, while
    // bob gives both, to show that given values win. The null under "Dropped" and the $date and
    // $data objects cover values that JSON cannot carry into a property list directly.
    DescriptionFile description(R"({
      "description": "every key once",
      "uid": 501,
      "arguments": ["Upgrade", "-MDMMigration", "two words"],
      "screens": [{"width": 1024, "height": 768}, {"width": 800, "height": 600}],
      "build": {"internal": ["corvane.Arvenel"], "productName": "Test OS", "productVersion": "15.2",
                "productBuildVersion": "24C1", "extra": {"ProductUserVisibleVersion": "15.2 beta"}},
      "features": {"Arvenel": {"mdm_migration": true, "force_mdm_enroll": false}},
      "firmware": {"skip-language-setup": "1"},
      "keyStore": "bad",
      "users": [{"shortName": "ada", "fullName": "Ada Quill", "uid": 501, "administrator": true,
                 "preferences": {"corvane.Arvenel": {"LastSeenDrummetBuildVersion": "24A335",
                                                      "InitialAccountSetupDate": {"$date": "2024-10-01T09:30:00Z"},
                                                      "Dropped": null}}},
                {"shortName": "bob", "uid": 502, "gid": 30, "home": "/Users/bob", "hint": "blue"}],
      "preferences": {"corvane.Arvenel": {"TextLookupDisabled": true, "Blob": {"$data": "AAEC"}}},
      "hostPreferences": {"corvane.screensaver": {"idleTime": 0}},
      "daemon": {"running": true, "setupUserUID": 249, "fail": ["shutdown:"],
                 "drummetUser": {"success": false, "primaryType": 2, "secondaryType": 3, "targetUID": 502,
                                 "additionalInfo": {"kHXResumeDrummetMigrationModeKey": 1}},
                 "answers": {"TimeServer": "time.example"}},
      "userAgent": {"Fail": ["getUserName:"]},
      "services": {"loginservice": {"ScreenLockEnabled": true}}
    })");
    SandboxSession sandbox(description.path());
    auto prepared = sandbox.step("prepare", 60s);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    fs::path root = sandbox.root();
    // Installed after prepare has succeeded, since the readers below need the files in place.
    // Being declared after the sandbox, it is destroyed first, so the old root is back before the
    // sandbox goes.
    RootInstalled installed(root);

    // Compared whole, so an additional variable in the environment file fails the test as well.
    EXPECT_EQ(sandbox.read("app.env"), "ARVENEL_ROOT=" + root.string() + "\nARVENEL_UID=501\n");
    // Arguments end in a NUL byte, which keeps the space inside "two words" from splitting it. The
    // length is spelled out because a plain C string would stop at the first NUL: 7 + 1 for
    // "Upgrade", 13 + 1 for "-MDMMigration" and 9 + 1 for "two words" make 32.
    EXPECT_EQ(sandbox.read("app.args"), std::string("Upgrade\0-MDMMigration\0two words\0", 32));
    EXPECT_EQ(sandbox.read("screens"), "1024 768\n800 600\n");
    EXPECT_FALSE(sandbox.read("/etc/arvenel/machine.json").empty());

    EXPECT_TRUE(platform::BuildInfo::hasInternalContent("corvane.Arvenel"));
    // The counter-check: internal content is granted to the domain the description lists, not to
    // the machine as a whole.
    EXPECT_FALSE(platform::BuildInfo::hasInternalContent("corvane.other"));
    auto version = platform::BuildInfo::systemVersion();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->productName, "Test OS");
    EXPECT_EQ(version->productVersion, "15.2");
    EXPECT_EQ(version->productBuildVersion, "24C1");
    // Keys under "extra" land beside the three named version keys in the same set of entries,
    // under the name the description gives them.
    EXPECT_EQ(version->entries.at("ProductUserVisibleVersion"), platform::Value("15.2 beta"));

    EXPECT_TRUE(platform::FeatureFlags::isEnabled("Arvenel", "mdm_migration"));
    EXPECT_FALSE(platform::FeatureFlags::isEnabled("Arvenel", "force_mdm_enroll"));
    EXPECT_EQ(platform::FirmwareVariables::value("skip-language-setup"), "1");

    std::string why;
    // The reader gets the file's path directly and explains a failure through `why`, which the
    // assertion prints.
    auto keyStore = platform::keystore::KeyStoreState::load(root / "var/lib/arvenel/keystore/state.plist", &why);
    ASSERT_TRUE(keyStore) << why;
    // A "bad" key store is one that is present and provisioned but not initialized; it is not an
    // unreadable file.
    EXPECT_TRUE(keyStore->provisioned);
    EXPECT_EQ(keyStore->initialized, 0);

    auto users = platform::directory::UserDatabase::users();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ((*users)[0].shortName, "ada");
    EXPECT_EQ((*users)[0].fullName, "Ada Quill");
    EXPECT_EQ((*users)[0].uid, 501u);
    // The description gives ada no gid, so 20 is the default; bob's 30 below is the given value.
    // In the same way her home becomes "/home/" plus the short name.
    EXPECT_EQ((*users)[0].gid, 20u);
    EXPECT_EQ((*users)[0].home, "/home/ada");
    EXPECT_TRUE((*users)[0].administrator);
    // Neither user has a password in the description, and the record then holds an empty verifier,
    // not a missing user or a failed read.
    EXPECT_EQ((*users)[0].passwordVerifier, "");
    EXPECT_EQ((*users)[1].home, "/Users/bob");
    EXPECT_EQ((*users)[1].gid, 30u);
    EXPECT_EQ((*users)[1].hint, "blue");
    // The description names no uuid, so the script has to supply them, and two accounts must not
    // share one.
    EXPECT_NE((*users)[0].uuid, (*users)[1].uuid);
    // Giving a folder to another user takes root, so ownership is checked only when the tests run
    // as root. The stat path is relative for the same reason as in plistUnder.
    if (::geteuid() == 0) {
        struct stat home {};
        ASSERT_EQ(::stat((root / "Users/bob").c_str(), &home), 0);
        EXPECT_EQ(home.st_uid, 502u);
        EXPECT_EQ(home.st_gid, 30u);
    }

    // The current user's preferences are read with ada's home given explicitly, because the
    // process running the test is not ada. The home is the one from her record, without the
    // sandbox root in front.
    platform::Preferences record("corvane.Arvenel", platform::PrefUser::Current, platform::PrefHost::Any, "/home/ada");
    EXPECT_EQ(record.stringValue("LastSeenDrummetBuildVersion"), "24A335");
    EXPECT_EQ(record.dateValue("InitialAccountSetupDate"), platform::Date::fromISO8601("2024-10-01T09:30:00Z"));
    // A null in the description means that the key is left out of the file, so the reader finds no
    // value at all.
    EXPECT_FALSE(record.value("Dropped"));
    platform::Preferences machine("corvane.Arvenel", platform::PrefUser::Any);
    EXPECT_EQ(machine.boolValue("TextLookupDisabled"), true);
    // "AAEC" is base64 for the three bytes 0, 1 and 2; the leading zero byte shows that the blob
    // travels as data and not as text.
    EXPECT_EQ(machine.dataValue("Blob"), (platform::Data{0, 1, 2}));
    // Preferences from "hostPreferences" are found under the current host, unlike those from
    // "preferences" above, which are read for any host.
    platform::Preferences host("corvane.screensaver", platform::PrefUser::Any, platform::PrefHost::Current);
    EXPECT_EQ(host.integerValue("idleTime"), 0);

    // One file gathers the whole "daemon" section: setupUserUID and fail change to capitalized
    // names, the entries of "answers" sit at the top level beside them, and drummetUser becomes a
    // dictionary of its own.
    auto answers = plistUnder(root, "var/lib/arvenel/services/corvane.hxsystemadministration.plist");
    ASSERT_TRUE(answers);
    EXPECT_EQ(at(*answers, "SetupUserUID"), platform::Value(int64_t{249}));
    EXPECT_EQ(at(*answers, "TimeServer"), platform::Value("time.example"));
    EXPECT_EQ(at(*answers, "Fail"), platform::Value(platform::Array{platform::Value("shutdown:")}));
    // A reference into `answers`, which stays alive to the end of the test.
    const platform::Value& session = at(*answers, "DrummetUser");
    EXPECT_EQ(at(session, "Success"), platform::Value(false));
    EXPECT_EQ(at(session, "PrimaryType"), platform::Value(int64_t{2}));
    EXPECT_EQ(at(session, "SecondaryType"), platform::Value(int64_t{3}));
    EXPECT_EQ(at(session, "TargetUID"), platform::Value(int64_t{502}));
    // The keys inside AdditionalInfo keep their spelling, unlike the capitalized ones around them.
    EXPECT_EQ(at(at(session, "AdditionalInfo"), "kHXResumeDrummetMigrationModeKey"), platform::Value(int64_t{1}));

    // The "userAgent" section is written with its keys as given, "Fail" already capitalized, while
    // an entry of "services" goes to a file named after the entry.
    auto agent = plistUnder(root, "var/lib/arvenel/services/corvane.hxuseragent.plist");
    ASSERT_TRUE(agent);
    EXPECT_EQ(at(*agent, "Fail"), platform::Value(platform::Array{platform::Value("getUserName:")}));
    auto login = plistUnder(root, "var/lib/arvenel/services/loginservice.plist");
    ASSERT_TRUE(login);
    EXPECT_EQ(at(*login, "ScreenLockEnabled"), platform::Value(true));
}

// The four key-store states a description can name, as the stand-in key store reads them.
TEST(SandboxPrepare, KeyStoreStates) {
    // What the loaded state must hold. When `present` is false, the loop goes on to the next case
    // before it looks at the remaining fields, so their zeros in the "missing" row are mere
    // fillers.
    struct Case {
        const char* state;
        bool present;
        std::uint32_t securityStateResult;
        bool provisioned;
        int initialized;
    };
    // "bad" and "unsupported" differ in where the trouble shows: the first has a zero result but
    // is not initialized, the second is provisioned and initialized but answers with a nonzero
    // result.
    const Case cases[] = {
        {"good", true, 0, true, 1},
        {"bad", true, 0, true, 0},
        {"unsupported", true, 0xE00002E6, true, 1},
        {"missing", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Builds a description with this one key, for example {"keyStore": "good"}, which also
        // shows that the other keys may be left out.
        DescriptionFile description(std::string(R"({"keyStore": ")") + c.state + "\"}");
        SandboxSession sandbox(description.path());
        auto prepared = sandbox.step("prepare", 60s);
        ASSERT_EQ(prepared.status, 0) << prepared.output;
        // Fresh for each case, so a message from one state cannot be taken for that of the next.
        std::string why;
        auto state =
            platform::keystore::KeyStoreState::load(sandbox.root() / "var/lib/arvenel/keystore/state.plist", &why);
        ASSERT_EQ(state.has_value(), c.present) << why;
        // Holds for "missing" too: an absent state file is a valid answer without an explanation,
        // in contrast to a file that could not be understood.
        EXPECT_TRUE(why.empty()) << why;
        if (!state)
            continue;
        EXPECT_EQ(state->securityStateResult, c.securityStateResult);
        EXPECT_EQ(state->provisioned, c.provisioned);
        EXPECT_EQ(state->initialized, c.initialized);
    }
}

// The descriptions that ship, as the end-to-end runs rely on them.
TEST(SandboxPrepare, ShippedDescriptions) {
    // The uid is text because it is compared with a line of app.env and not with a number.
    struct Case {
        const char* machine;
        const char* uid;
        bool daemonRunning;
        std::size_t users;
    };
    const Case cases[] = {
        {"first-boot", "248", true, 0},
        {"first-boot-bad-security", "248", true, 0},
        {"per-user-upgrade", "501", true, 1},
        {"no-daemon", "248", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        SandboxSession sandbox(c.machine);
        auto prepared = sandbox.step("prepare", 60s);
        ASSERT_EQ(prepared.status, 0) << prepared.output;
        // The newline belongs to the search: without it, an expected 501 would also match a line
        // that says 5010.
        EXPECT_NE(sandbox.read("app.env").find(std::string("ARVENEL_UID=") + c.uid + "\n"), std::string::npos);
        EXPECT_NE(sandbox.read("services.env").find(c.daemonRunning ? "DAEMON_RUNNING=yes" : "DAEMON_RUNNING=no"),
                  std::string::npos);
        // Declared inside the loop, so the previous root returns at the end of each pass, before
        // that pass's sandbox is destroyed.
        RootInstalled installed(sandbox.root());
        auto users = platform::directory::UserDatabase::users();
        // A machine without users must still have a readable user database: the list has to exist
        // and be empty, and a missing answer fails here.
        ASSERT_TRUE(users);
        EXPECT_EQ(users->size(), c.users);
    }

    // The per-user run's session must name its user, or the trampoline binds nobody to the agent.
    SandboxSession upgrade("per-user-upgrade");
    ASSERT_EQ(upgrade.step("prepare", 60s).status, 0);
    auto answers = plistUnder(upgrade.root(), "var/lib/arvenel/services/corvane.hxsystemadministration.plist");
    ASSERT_TRUE(answers);
    EXPECT_EQ(at(at(*answers, "DrummetUser"), "TargetUID"), platform::Value(int64_t{501}));
    // A single argument still carries its closing NUL: 7 letters and 1 byte make 8.
    EXPECT_EQ(upgrade.read("app.args"), std::string("Upgrade\0", 8));
}

// The managed machine: its enrollment file holds the bootstrap token, so it is
// root only and stays out of the sandbox's copy of the description; its
// restrictions are forced.
TEST(SandboxPrepare, ManagedMachineKeepsItsEnrollmentFileRootOnlyAndForcesItsRestrictions) {
    SandboxSession sandbox("first-boot-managed");
    auto prepared = sandbox.step("prepare", 60s);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const fs::path file = sandbox.root() / "var/lib/arvenel/services/enrollment.plist";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits besides the permissions, so the
    // mode must be exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    auto enrollment = plistUnder(sandbox.root(), "var/lib/arvenel/services/enrollment.plist");
    ASSERT_TRUE(enrollment);
    // The token must reach the enrollment file, otherwise its absence from the copy checked next
    // would prove nothing.
    EXPECT_EQ(at(*enrollment, "BootstrapToken"), platform::Value("bootstrap-token-7Q2X-managed"));
    // Searches for the beginning of the token, so a copy holding just a part of it after that
    // prefix is caught as well.
    EXPECT_EQ(sandbox.read("/etc/arvenel/machine.json").find("bootstrap-token"), std::string::npos);

    RootInstalled installed(sandbox.root());
    platform::Preferences::resetProcessState();
    platform::Preferences restrictions("corvane.applicationaccess", platform::PrefUser::Any);
    // Being forced and having the value false are separate facts: an ordinary preference could
    // hold the same value without being forced.
    EXPECT_TRUE(restrictions.isForced("allowFingerprintModification"));
    EXPECT_EQ(restrictions.boolValue("allowFingerprintModification"), false);
    platform::Preferences::resetProcessState();
}

// Descriptions that would write outside the root, or that are simply wrong,
// are refused with a message naming the key.
TEST(SandboxPrepare, RefusesBadDescriptions) {
    // A description and a fragment its error message must contain. The fragment is matched
    // anywhere in the output, so the wording around it may change freely.
    struct Case {
        const char* json;
        const char* message;
    };
    // The rows cover unreadable JSON, unknown or misspelt keys, wrong types, names used as file
    // names, and values that conflict. The home "/home/../../../outside" is chosen to climb out:
    // below the sandbox's root folder, the first ".." leaves home, the second leaves root, the
    // third leaves the sandbox folder, and "outside" would appear beside it.
    const Case cases[] = {
        {R"({"uid": 248,)", "cannot read the description"},
        {R"([1, 2])", "must be a JSON object"},
        {R"({"keystore": "good"})", "unknown keys ['keystore']"},
        {R"({"uid": "248"})", "uid must be of type int"},
        {R"({"uid": true})", "uid must be of type int"},
        {R"({"keyStore": "broken"})", "keyStore must be good, bad, unsupported, missing"},
        {R"({"firmware": {"../../etc/passwd": "x"}})", "is not a plain name"},
        {R"({"preferences": {"a/b": {}}})", "is not a plain name"},
        {R"({"services": {"..": {}}})", "is not a plain name"},
        {R"({"services": {"corvane.hxuseragent": {}}})", "\"userAgent\""},
        {R"({"users": [{"shortName": "../root", "uid": 501}]})", "is not a valid account name"},
        {R"({"users": [{"shortName": "ada", "uid": 501, "home": "/home/../../../outside"}]})", "without '..'"},
        {R"({"users": [{"shortName": "ada", "uid": 501, "home": "home/ada"}]})", "must be an absolute path"},
        {R"({"users": [{"shortName": "ada", "uid": 501}, {"shortName": "ada", "uid": 502}]})", "used twice"},
        {R"({"users": [{"shortName": "ada", "uid": 501, "passwd": "x"}]})", "unknown keys ['passwd']"},
        {R"({"users": [{"shortName": "ada", "uid": 501, "password": 7}]})", "users[0].password must be of type str"},
        {R"({"setupAdmin": ["installer"]})", "setupAdmin must be of type dict"},
        {R"({"users": [{"shortName": "ada", "uid": 501, "passcode": "x"}]})", "unknown keys ['passcode']"},
        {R"({"daemon": {"drummetUser": {"primaryType": "0"}}})", "daemon.drummetUser.primaryType must be"},
        {R"({"screens": []})", "at least one screen"},
        {R"({"preferences": {"d": {"when": {"$date": "yesterday"}}}})", "$date must be an ISO 8601 time"},
        {R"({"resume": {"reason": "MigrationCompleted", "migrationMode": 3}})", "resume.originatingApp must be"},
        {R"({"resume": {"reason": "SystemUpdated", "originatingApp": "Arvenel", "migrationMode": -1}})",
         "resume.migrationMode must be an unsigned number"},
        {R"({"resume": {"Reason": "SystemUpdated"}})", "resume: unknown keys ['Reason']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DescriptionFile description(c.json);
        SandboxSession sandbox(description.path());
        auto prepared = sandbox.step("prepare", 60s);
        // These checks are not fatal, so a wrongly accepted description does not hide the results
        // of the rows after it.
        EXPECT_NE(prepared.status, 0);
        EXPECT_NE(prepared.output.find(c.message), std::string::npos) << prepared.output;
        // This is where the climbing home would have landed. The check runs for every row, though
        // only that one aims at the place.
        EXPECT_FALSE(fs::exists(sandbox.folder().parent_path() / "outside"));
        EXPECT_FALSE(fs::exists(sandbox.folder() / "app.env")) << "a refused description must not be runnable";
    }
}

// A services file that holds secrets of the machine is root-only, listed for
// the walkthroughs' secret search, and its contents stay out of the copy of
// the description a person may read; the resume record waits beside the root.
TEST(SandboxPrepare, RootOnlyServicesFilesStayOutOfTheDescriptionsCopy) {
    // Two services side by side: disk-encryption holds a secret, loginservice does not. The second
    // is the control, showing that the copy loses the secret file's contents and not the whole
    // "services" section.
    DescriptionFile description(R"({"services": {"disk-encryption": {"DiskPasswordVerifier": "planted-verifier-77"},
                                                 "loginservice": {"ScreenLockEnabled": false}},
                                    "resume": {"reason": "SystemUpdated", "originatingApp": "Shiftwell",
                                               "migrationMode": 2, "accentColor": 4}})");
    SandboxSession sandbox(description.path());
    auto prepared = sandbox.step("prepare", 60s);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    const std::string copy = sandbox.read("/etc/arvenel/machine.json");
    EXPECT_EQ(copy.find("planted-verifier-77"), std::string::npos) << copy;
    EXPECT_NE(copy.find("ScreenLockEnabled"), std::string::npos) << copy;
    const std::string file = "/var/lib/arvenel/services/disk-encryption.plist";
    // The secret is still in the file the service reads; it is kept out of the copy alone.
    EXPECT_NE(sandbox.read(file).find("planted-verifier-77"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((sandbox.root() / file.substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Paths in this list start at the sandbox folder, hence "root" before the path. The exact
    // comparison also shows that loginservice, which holds no secret, is not listed.
    EXPECT_EQ(sandbox.read("private-services"), "root" + file + "\n");

    const std::string resume = sandbox.read("resume.plist");
    // The fragments are looked for one by one, so this checks that the keys and values are
    // present, not which value belongs to which key. Note the spelling: "reason" stays in lower
    // case while the other keys are capitalized.
    for (const char* part : {"<key>reason</key>", "<string>SystemUpdated</string>", "<key>OriginatingApp</key>",
                             "<key>MigrationMode</key>", "<integer>2</integer>", "<key>AccentColor</key>"})
        EXPECT_NE(resume.find(part), std::string::npos) << part << "\n" << resume;
    EXPECT_EQ(resume.find("DOCTYPE"), std::string::npos);
    // Preparing leaves the record outside the root; nothing may have put it at this place inside
    // the root yet.
    EXPECT_FALSE(fs::exists(sandbox.root() / ".resolve/33/var/db/.CorvaneSetupResume"));
}

// The migration application's credentials are one of them, and once the
// daemon has started they are gone from the root: it keeps them in memory.
TEST(SandboxPrepare, TheMigrationCredentialsAreRootOnlyUntilTheDaemonTakesThem) {
    DescriptionFile description(R"({"services": {"migration-credentials": {"swAuthenticatedAdminUID": 501,
                                                 "swAuthenticatedAdminPassword": "planted-admin-pass-31"}}})");
    SandboxSession sandbox(description.path());
    auto prepared = sandbox.step("prepare", 60s);
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    // Checked before the start, while the credentials file still exists.
    EXPECT_EQ(sandbox.read("/etc/arvenel/machine.json").find("planted-admin-pass-31"), std::string::npos);
    const std::string file = "/var/lib/arvenel/services/migration-credentials.plist";
    struct stat info {};
    ASSERT_EQ(::stat((sandbox.root() / file.substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(sandbox.read("private-services"), "root" + file + "\n");

    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    // The checks above found this file after prepare, so its absence now comes from the start. A
    // second start on the same root would no longer find the credentials there.
    EXPECT_FALSE(fs::exists(sandbox.root() / file.substr(1)));
}

// A folder the sandbox did not make is never wiped.
TEST(SandboxPrepare, LeavesAForeignFolderAlone) {
    SandboxSession sandbox("first-boot");
    // The folder is made by the test before the script runs, so it lacks whatever prepare leaves
    // in a folder of its own.
    fs::create_directories(sandbox.folder());
    std::ofstream(sandbox.folder() / "precious.txt") << "keep me";
    auto prepared = sandbox.step("prepare", 60s);
    EXPECT_NE(prepared.status, 0);
    EXPECT_NE(prepared.output.find("was not made by scripts/sandbox"), std::string::npos) << prepared.output;
    // A failing status alone would not do: the script could have emptied the folder before it gave
    // up. The file must be intact, and no root may have been created next to it.
    EXPECT_EQ(sandbox.read("precious.txt"), "keep me");
    EXPECT_FALSE(fs::exists(sandbox.root()));
}

}  // namespace

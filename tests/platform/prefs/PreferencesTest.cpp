/*
 * Checks a layered preference store, where a read takes the first layer that has the key: forced
 * values, launch arguments, the stored domain, then registered defaults. Changes made by set and
 * remove are seen at once by every object on the same domain, but reach the property list file
 * only through synchronize, which merges them with what the file holds by then. Arguments,
 * defaults and the current home are process-wide, so the fixture resets them around each test.
 * Files live under a TempRoot, and tests often write or read them directly to act as another
 * process.
 */
#include "platform/prefs/Preferences.h"

#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PrefHost;
using platform::Preferences;
using platform::PrefUser;
using platform::Value;
namespace stdfs = std::filesystem;

// Passed explicitly to the user domains, so their paths do not depend on the account that runs the
// tests.
constexpr const char* kHome = "/home/ann";

class PreferencesTest : public ::testing::Test {
protected:
    // Arguments, defaults and other process state would leak from one test into the next. As root
    // is a member, it exists before this body runs and outlives the destructor's body, so both
    // resets happen with the temporary root in place.
    PreferencesTest() { Preferences::resetProcessState(); }
    ~PreferencesTest() override { Preferences::resetProcessState(); }

    // The user's domain "test.domain", any host.
    Preferences user(const char* domain = "test.domain") const {
        return Preferences(domain, PrefUser::Current, PrefHost::Any, kHome);
    }
    // Reads the disk directly, past any pending change held in memory. A missing or unreadable
    // file gives an empty Value, which then fails a comparison with the expected dictionary.
    Value fileContents(const Preferences& p) const {
        return platform::fs::readPropertyListFile(p.filePath()).value_or(Value());
    }
    // Replaces the whole file behind the back of Preferences, as another process would. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void writeFile(const Preferences& p, const Value& v) const {
        stdfs::create_directories(p.filePath().parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(p.filePath(), v));
    }

    testing_support::TempRoot root;
};

TEST_F(PreferencesTest, DomainsLiveWhereTheMachineLayoutSays) {
    struct Case {
        PrefUser user;
        PrefHost host;
        const char* path;
    };
    // Covers each pairing of user and host. The current host adds a "host" folder, and the current
    // user moves the domain from the machine folder to the home folder.
    for (const Case& c : {Case{PrefUser::Any, PrefHost::Any, "/var/lib/arvenel/preferences/corvane.x.plist"},
                          Case{PrefUser::Any, PrefHost::Current, "/var/lib/arvenel/preferences/host/corvane.x.plist"},
                          Case{PrefUser::Current, PrefHost::Any, "/home/ann/.config/arvenel/preferences/corvane.x.plist"},
                          Case{PrefUser::Current, PrefHost::Current,
                               "/home/ann/.config/arvenel/preferences/host/corvane.x.plist"}}) {
        SCOPED_TRACE(c.path);
        Preferences p("corvane.x", c.user, c.host, kHome);
        EXPECT_EQ(p.filePath(), root / c.path);
        p.set("K", 1);
        ASSERT_TRUE(p.synchronize());
        EXPECT_TRUE(root.exists(c.path));
    }
    // Any host and current host are different domains.
    EXPECT_EQ(Preferences("corvane.x", PrefUser::Any, PrefHost::Any).integerValue("K"), 1);
    // Deleting one file must empty that domain alone: the any-host value goes while the
    // current-host value, stored in its own file, remains.
    stdfs::remove(root / "/var/lib/arvenel/preferences/corvane.x.plist");
    EXPECT_EQ(Preferences("corvane.x", PrefUser::Any, PrefHost::Any).integerValue("K"), std::nullopt);
    EXPECT_EQ(Preferences("corvane.x", PrefUser::Any, PrefHost::Current).integerValue("K"), 1);
}

TEST_F(PreferencesTest, CurrentUserHomeComesFromTheProcessUnlessGiven) {
    Preferences::setCurrentUserHome("/home/bea");
    EXPECT_EQ(Preferences("d").filePath(), root / "/home/bea/.config/arvenel/preferences/d.plist");
    EXPECT_EQ(Preferences("d", PrefUser::Current, PrefHost::Any, "/home/cy").filePath(),
              root / "/home/cy/.config/arvenel/preferences/d.plist");
    // Drops the home set above, so the next path has to come from the process's own surroundings.
    Preferences::resetProcessState();
    auto fallback = Preferences("d").filePath();
    // A match at position 0 means that the path starts with the root: even the fallback home must
    // stay inside the temporary folder.
    EXPECT_EQ(fallback.string().rfind(root.path().string(), 0), 0u) << fallback;
    EXPECT_EQ(fallback.filename(), "d.plist");
}

TEST_F(PreferencesTest, DomainNamesThatLeaveTheirFolderStoreNothing) {
    // An empty name, a climb to the parent, a nested path and an absolute path; each could
    // otherwise name a file outside the preferences folder.
    for (const char* name : {"", "../escape", "a/b", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        Preferences p(name, PrefUser::Any);
        EXPECT_TRUE(p.filePath().empty());
        // Setting a value on such a domain does not fail by itself; the error only comes out of
        // synchronize, as EINVAL.
        p.set("K", 1);
        platform::Error error;
        EXPECT_FALSE(p.synchronize(&error));
        EXPECT_EQ(error.code, EINVAL);
    }
    // The whole tree must be absent, which shows that the refusal comes before any folder is
    // created.
    EXPECT_FALSE(root.exists("/var/lib"));
    EXPECT_FALSE(root.exists("/escape.plist"));
}

// Every stored type against every typed read: a value of another type reads
// as absent; integers read as reals.
TEST_F(PreferencesTest, TypedReadsAnswerOnlyTheirOwnType) {
    const Date date = Date::fromUnixSeconds(1700000000);
    // Each key is named after the type of its value, so the loops below can tell which reader owns
    // it.
    const Dictionary stored = {{"bool", true},
                               {"integer", 42},
                               {"real", 2.5},
                               {"string", "text"},
                               {"data", Data{1, 2, 3}},
                               {"date", date},
                               {"array", Value::array({"a"})},
                               {"dict", Value::dictionary({{"k", "v"}})}};
    auto p = user();
    writeFile(p, Value(stored));

    // The G suffix keeps names such as DataG and DateG from hiding the types Data and Date inside
    // this test.
    enum Getter { Bool, Integer, Real, String, DataG, DateG, ArrayG, DictG };
    // Wraps the result of each typed reader in an optional Value, so that eight different return
    // types can be compared in one loop.
    auto read = [&](Getter g, const std::string& key) -> std::optional<Value> {
        switch (g) {
            case Bool: if (auto v = p.boolValue(key)) return Value(*v); break;
            case Integer: if (auto v = p.integerValue(key)) return Value(*v); break;
            case Real: if (auto v = p.realValue(key)) return Value(*v); break;
            case String: if (auto v = p.stringValue(key)) return Value(*v); break;
            case DataG: if (auto v = p.dataValue(key)) return Value(*v); break;
            case DateG: if (auto v = p.dateValue(key)) return Value(*v); break;
            case ArrayG: if (auto v = p.arrayValue(key)) return Value(*v); break;
            case DictG: if (auto v = p.dictionaryValue(key)) return Value(*v); break;
        }
        return std::nullopt;
    };
    const std::vector<std::pair<Getter, std::string>> owners = {
        {Bool, "bool"}, {Integer, "integer"}, {Real, "real"}, {String, "string"},
        {DataG, "data"}, {DateG, "date"}, {ArrayG, "array"}, {DictG, "dict"}};
    // Tries all 64 pairings of eight readers and eight keys. Only a reader's own key is expected
    // to answer, except that the real reader also turns the integer 42 into 42.0.
    for (const auto& [getter, ownKey] : owners) {
        for (const auto& [key, value] : stored) {
            SCOPED_TRACE(ownKey + " reader on " + key);
            std::optional<Value> expected;
            if (key == ownKey) expected = value;
            if (getter == Real && key == "integer") expected = Value(42.0);
            EXPECT_EQ(read(getter, key), expected);
        }
        EXPECT_EQ(read(getter, "missing"), std::nullopt);
    }
    EXPECT_EQ(p.value("string"), Value("text"));
}

TEST_F(PreferencesTest, ArgumentsComeBeforeStoredValuesWhichComeBeforeDefaults) {
    auto p = user();
    // A is in all three places, B in the file and the defaults, and C in the defaults only, so
    // each key shows a different layer winning.
    writeFile(p, Value::dictionary({{"A", "stored"}, {"B", "stored"}, {"W", "stored text"}}));
    Preferences::registerDefaults("test.domain", {{"A", "default"}, {"B", "default"}, {"C", "default"}});
    // Registering again adds to the earlier defaults: C takes the newer value while A and B keep
    // theirs.
    Preferences::registerDefaults("test.domain", {{"C", "later default"}});
    Preferences::registerDefaults("other.domain", {{"D", "other"}});
    Preferences::setLaunchArguments({"-A", "argument", "-W", "5"});

    EXPECT_EQ(p.stringValue("A"), "argument");
    EXPECT_EQ(p.stringValue("B"), "stored");
    EXPECT_EQ(p.stringValue("C"), "later default");
    EXPECT_EQ(p.stringValue("D"), std::nullopt);
    // The first place with the key decides; its type does not fall through.
    EXPECT_EQ(p.integerValue("W"), 5);
    EXPECT_EQ(p.stringValue("W"), "5");

    // Only the stored value is removed, so the registered default shows through again.
    p.remove("B");
    EXPECT_EQ(p.stringValue("B"), "default");
    // Arguments and defaults are not part of the stored domain.
    EXPECT_EQ(p.storedValues(), (Dictionary{{"A", "stored"}, {"W", "stored text"}}));
    // Arguments reach every domain.
    EXPECT_EQ(Preferences("other.domain", PrefUser::Any).stringValue("A"), "argument");
}

// The same domain name is opened for the machine and for the user, since one managed file must
// override both.
TEST_F(PreferencesTest, ForcedValuesWinEverywhereAndAreToldApart) {
    auto machine = Preferences("corvane.applicationaccess", PrefUser::Any);
    auto mine = user("corvane.applicationaccess");
    writeFile(machine, Value::dictionary({{"allowAccountModification", true}, {"Own", "stored"}}));
    writeFile(mine, Value::dictionary({{"allowFingerprintModification", true}}));
    Preferences::setLaunchArguments({"-allowFingerprintModification", "YES"});
    // Checked before the managed file exists: an argument or a stored value does not count as
    // forced.
    EXPECT_FALSE(machine.isForced("allowFingerprintModification"));

    const auto forced = Preferences::managedPreferencesFolder() / "corvane.applicationaccess.plist";
    stdfs::create_directories(forced.parent_path());
    // Both forced values are false while the stored values and the argument say true, so a wrong
    // order of layers would be visible.
    ASSERT_TRUE(platform::fs::writePropertyListFile(
        forced, Value::dictionary({{"allowFingerprintModification", false}, {"allowAccountModification", false}})));
    for (const Preferences* p : {&machine, &mine}) {
        EXPECT_TRUE(p->isForced("allowFingerprintModification"));
        EXPECT_EQ(p->boolValue("allowFingerprintModification"), false) << "over the argument and the stored value";
        EXPECT_EQ(p->boolValue("allowAccountModification"), false);
        EXPECT_FALSE(p->isForced("Own"));
    }
    EXPECT_EQ(machine.stringValue("Own"), "stored");
    // A set of a forced key is kept but not read while it stays forced.
    machine.set("allowAccountModification", true);
    EXPECT_EQ(machine.boolValue("allowAccountModification"), false);
    // Forced values belong to the domain their file is named after and do not spread to others,
    // unlike launch arguments.
    EXPECT_EQ(Preferences("other.domain", PrefUser::Any).isForced("allowAccountModification"), false);
}

TEST_F(PreferencesTest, LaunchArgumentsPairKeysWithValues) {
    // Mixes the awkward cases: a word before any key, a key followed by another key, a repeated
    // key, and values written as property list fragments. "-3" is taken as the value of Neg
    // although it starts with a dash, whereas "-Count" after "-Flag" starts a new key.
    Preferences::setLaunchArguments({"Upgrade", "-Flag", "-Count", "7", "-Neg", "-3", "-Real", "2.5", "-Twice",
                                     "one", "-Twice", "two", "-Int", "<integer>9</integer>", "-Yes", "<true/>",
                                     "-List", "<array><string>a</string><integer>1</integer></array>", "-Broken",
                                     "<integer>x", "-Last"});
    auto p = user();
    EXPECT_EQ(p.value("Flag"), std::nullopt);  // followed by another key
    EXPECT_EQ(p.value("Last"), std::nullopt);  // nothing after it
    EXPECT_EQ(p.value("Count"), Value("7"));   // text, read as a number on demand
    EXPECT_EQ(p.integerValue("Count"), 7);
    EXPECT_EQ(p.realValue("Count"), 7.0);
    EXPECT_EQ(p.integerValue("Neg"), -3);
    EXPECT_EQ(p.realValue("Real"), 2.5);
    // A text with a fraction is no integer; it is not cut down to 2.
    EXPECT_EQ(p.integerValue("Real"), std::nullopt);
    // The last value given for a repeated key wins.
    EXPECT_EQ(p.stringValue("Twice"), "two");
    EXPECT_EQ(p.value("Int"), Value(9));
    EXPECT_EQ(p.boolValue("Yes"), true);
    EXPECT_EQ(p.arrayValue("List"), (Array{"a", 1}));
    // A fragment that does not parse is kept as plain text instead of being dropped.
    EXPECT_EQ(p.stringValue("Broken"), "<integer>x");
    // The full list is kept as given, so words that belong to no key are still available.
    EXPECT_EQ(Preferences::launchArguments().front(), "Upgrade");
}

TEST_F(PreferencesTest, BooleanArgumentsAcceptTheUsualWords) {
    // An empty optional marks words that must read as absent. "2" and "YESS" show that neither
    // other numbers nor longer words starting with YES are accepted.
    const std::vector<std::pair<const char*, std::optional<bool>>> cases = {
        {"YES", true}, {"yes", true}, {"true", true}, {"TRUE", true}, {"1", true},
        {"NO", false}, {"no", false}, {"false", false}, {"0", false},
        {"maybe", std::nullopt}, {"2", std::nullopt}, {"", std::nullopt}, {"YESS", std::nullopt}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Preferences::setLaunchArguments({"-Switch", text});
        EXPECT_EQ(user().boolValue("Switch"), expected);
    }
    // Stored text is not a boolean: only arguments are read as words.
    Preferences::setLaunchArguments({});
    auto p = user();
    // Neither the text YES nor the integer 1 may pass for a boolean once it comes from the file,
    // although both words work as arguments.
    writeFile(p, Value::dictionary({{"Switch", "YES"}, {"Number", 1}}));
    EXPECT_EQ(p.boolValue("Switch"), std::nullopt);
    EXPECT_EQ(p.boolValue("Number"), std::nullopt);
}

TEST_F(PreferencesTest, SynchronizeWritesChangesAndKeepsKeysItNeverTouched) {
    auto p = user();
    writeFile(p, Value::dictionary({{"Theirs", "kept"}, {"Old", 1}}));
    p.set("Mine", "new");
    // Setting a null value removes the key, just as remove does.
    p.set("Old", nullptr);
    EXPECT_EQ(fileContents(p), Value::dictionary({{"Theirs", "kept"}, {"Old", 1}}));  // not yet written
    ASSERT_TRUE(p.synchronize());
    // Theirs was not set through this object and must survive, so the write has to merge changes
    // into the file rather than replace its contents.
    EXPECT_EQ(fileContents(p), Value::dictionary({{"Theirs", "kept"}, {"Mine", "new"}}));
}

TEST_F(PreferencesTest, SynchronizeWritesOnlyWhenSomethingChanged) {
    auto p = user();
    ASSERT_TRUE(p.synchronize());
    // Removing a key that is not there is no change, so the second synchronize has nothing to
    // write either.
    p.remove("Absent");
    ASSERT_TRUE(p.synchronize());
    EXPECT_FALSE(stdfs::exists(p.filePath()));  // nothing to store, no file

    p.set("K", 1);
    ASSERT_TRUE(p.synchronize());
    struct stat before {};
    ASSERT_EQ(::stat(p.filePath().c_str(), &before), 0);
    // The same value again counts as no change; the file must stay the very same one on disk.
    p.set("K", 1);
    ASSERT_TRUE(p.synchronize());
    struct stat after {};
    ASSERT_EQ(::stat(p.filePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // an atomic write would have made a new file
}

TEST_F(PreferencesTest, ObjectsOnOneDomainShareChangesAndSeeOtherWriters) {
    auto a = user();
    auto b = user();
    a.set("K", "from a");
    // Seen through b before anything is written, so pending changes belong to the domain and not
    // to the object that made them.
    EXPECT_EQ(b.stringValue("K"), "from a");
    // Synchronizing b writes the change that was made through a.
    ASSERT_TRUE(b.synchronize());
    EXPECT_EQ(fileContents(a), Value::dictionary({{"K", "from a"}}));
    EXPECT_EQ(user().stringValue("K"), "from a");

    // Another process rewrites the file; a pending change stays on top.
    a.set("Pending", 1);
    writeFile(a, Value::dictionary({{"K", "from elsewhere"}, {"X", true}}));
    EXPECT_EQ(b.stringValue("K"), "from elsewhere");
    EXPECT_EQ(b.integerValue("Pending"), 1);
    ASSERT_TRUE(a.synchronize());
    // The merge keeps the other writer's K and X and adds only Pending; the older "from a" must
    // not come back.
    EXPECT_EQ(fileContents(a), Value::dictionary({{"K", "from elsewhere"}, {"X", true}, {"Pending", 1}}));
}

TEST_F(PreferencesTest, ConcurrentSettersLoseNothing) {
    // 8 threads with 20 keys each write 160 different keys, so a lost update shows up as a smaller
    // file.
    constexpr int kThreads = 8;
    constexpr int kKeys = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            auto p = user();  // each thread its own object on the one domain
            for (int k = 0; k < kKeys; ++k) {
                p.set("key-" + std::to_string(t) + "-" + std::to_string(k), k);
                // Writing after every set makes the threads rewrite the same file again and again,
                // which is when one could overwrite another's keys.
                EXPECT_TRUE(p.synchronize());
                EXPECT_TRUE(p.integerValue("key-" + std::to_string(t) + "-0").has_value());
            }
        });
    }
    for (auto& th : threads) th.join();
    Value file = fileContents(user());
    ASSERT_TRUE(file.isDictionary());
    EXPECT_EQ(file.size(), static_cast<std::size_t>(kThreads * kKeys));
    // The last key of the last thread, as both counters start at 0; its value is its own index,
    // 19.
    EXPECT_EQ(file.find("key-7-19")->integerValue(), 19);
}

TEST_F(PreferencesTest, CorruptDomainReadsAsAbsentAndIsKeptWhenRewritten) {
    // Collects log entries from here on, so the message about the damaged file can be counted.
    platform::log::Capture capture;
    auto p = user();
    // Cut off inside a tag, although key A is complete; nothing may be salvaged from it, so the
    // default answers.
    const std::string damaged = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><str";
    root.write("/home/ann/.config/arvenel/preferences/test.domain.plist", damaged);
    Preferences::registerDefaults("test.domain", {{"A", "default"}});

    EXPECT_EQ(p.stringValue("A"), "default");
    EXPECT_EQ(p.stringValue("A"), "default");  // read once, not on every access
    std::size_t lines = 0;
    // The comparison adds 1 for each entry of the platform's subsystem and 0 for others.
    for (const auto& e : capture.entries()) lines += e.subsystem == "arvenel.platform";
    EXPECT_EQ(lines, 1u);

    p.set("A", "fresh");
    ASSERT_TRUE(p.synchronize());
    EXPECT_EQ(fileContents(p), Value::dictionary({{"A", "fresh"}}));
    // The damaged bytes are set aside under a .corrupt name before the new file takes their place,
    // so the user's data can still be recovered by hand.
    EXPECT_EQ(root.read("/home/ann/.config/arvenel/preferences/test.domain.plist.corrupt"), damaged);
}

TEST_F(PreferencesTest, DomainThatIsNotADictionaryIsKeptToo) {
    auto p = user();
    // A well-formed property list whose top level is an array: it parses, but has no keys to look
    // up.
    writeFile(p, Value::array({1, 2}));
    EXPECT_EQ(p.value("A"), std::nullopt);
    p.set("A", 1);
    ASSERT_TRUE(p.synchronize());
    // The copy is itself a readable property list here, so it is compared as a value rather than
    // as bytes.
    EXPECT_EQ(platform::fs::readPropertyListFile(platform::fs::corruptCopyPath(p.filePath())),
              Value::array({1, 2}));
}

TEST_F(PreferencesTest, LinkedDomainFileIsNeitherReadNorReplaced) {
    // The target holds a valid value, so an absent A can only mean that the link was not followed.
    auto target = root.write("/etc/elsewhere.plist", platform::plist::serialize(Value::dictionary({{"A", 1}})));
    auto p = user();
    stdfs::create_directories(p.filePath().parent_path());
    stdfs::create_symlink(target, p.filePath());
    EXPECT_EQ(p.value("A"), std::nullopt);
    p.set("A", 2);
    platform::Error error;
    EXPECT_FALSE(p.synchronize(&error));
    // ELOOP is the system's error for opening a symbolic link when links must not be followed.
    EXPECT_EQ(error.code, ELOOP);
    // The link must still be a link and its target unchanged: the write may neither go through it
    // nor replace it.
    EXPECT_TRUE(stdfs::is_symlink(p.filePath()));
    EXPECT_EQ(platform::fs::readPropertyListFile(target), Value::dictionary({{"A", 1}}));
}

TEST_F(PreferencesTest, FailedSynchronizeKeepsChangesForTheNextAttempt) {
    auto p = user();
    // A plain file takes the folder's name, so the domain file cannot be created below it and the
    // write fails with ENOTDIR.
    root.write("/home/ann/.config/arvenel/preferences", "a file where the folder should be");
    p.set("K", "v");
    platform::Error error;
    EXPECT_FALSE(p.synchronize(&error));
    EXPECT_EQ(error.code, ENOTDIR);
    // The change is still pending after the failure, so it can be read now and written by the next
    // synchronize without another set.
    EXPECT_EQ(p.stringValue("K"), "v");
    stdfs::remove(root / "/home/ann/.config/arvenel/preferences");
    ASSERT_TRUE(p.synchronize());
    EXPECT_EQ(fileContents(p), Value::dictionary({{"K", "v"}}));
}

TEST_F(PreferencesTest, UserDomainsArePrivateAndOwnedByTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    const uid_t uid = 1501;
    const gid_t gid = 20;
    stdfs::create_directories(root / kHome);
    // The home belongs to another user while the test runs as root, so whatever is created below
    // it must be handed to that user and not stay with root.
    ASSERT_EQ(::chown((root / kHome).c_str(), uid, gid), 0);
    auto p = user();
    p.set("K", 1);
    ASSERT_TRUE(p.synchronize());
    // Checks the outermost and innermost folders created on the way as well as the file, since a
    // folder left to root would lock the user out.
    for (const stdfs::path& path : {root / "/home/ann/.config", p.filePath().parent_path(), p.filePath()}) {
        SCOPED_TRACE(path.string());
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uid);
        EXPECT_EQ(st.st_gid, gid);
        // Folders need the execute bit to be entered, hence 0700 for them and 0600 for the file.
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u);
    }
    // Rewriting keeps the file's own owner and mode.
    ASSERT_EQ(::chown(p.filePath().c_str(), 1502, 21), 0);
    // Owner, group and mode now all differ from what a new file would get, so a rewrite that fell
    // back to the defaults would be caught.
    ASSERT_EQ(::chmod(p.filePath().c_str(), 0640), 0);
    p.set("K", 2);
    ASSERT_TRUE(p.synchronize());
    struct stat st {};
    ASSERT_EQ(::stat(p.filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1502u);
    EXPECT_EQ(st.st_gid, 21u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace

/*
 * Exercises the lookups of debug values by writing property lists below a temporary root and
 * reading them back through the public functions. A value has to pass three gates: the build must
 * be internal, the file must belong to root with no write access for others, and its content must
 * be a dictionary. The machine file is asked before the temporary one, while user values live in a
 * file of their own. The captured log shows which file answered.
 */
#include "flow/state/HXDebugValues.h"

#include "app/panes/HXLogManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

using platform::Value;

constexpr const char* kVarDb = "/var/db/.CorvaneSetupDebugInitialization";
constexpr const char* kTmp = "/tmp/.CorvaneSetupDebugInitialization";

// Each test gets a fresh root and log capture, and a test that expects values must call
// makeInternalBuild first.
class HXDebugValuesTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so it must not depend
    // on anything done after the skip.
    void SetUp() override {
        // The debug files can only be trusted when root owns them.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the debug files";
        HXLogManager::resetSharedManagerForTesting();
    }
    void TearDown() override { HXLogManager::resetSharedManagerForTesting(); }

    // The list must contain corvane.Arvenel itself; the customer test below writes corvane.Other
    // in the same place and gets nothing.
    void makeInternalBuild() {
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel"})}})));
    }
    // A debug file as root would install it.
    std::filesystem::path writeTrusted(std::string_view path, const Value& dict) {
        // The mode is set after writing so that it does not depend on the umask of the test
        // process. The returned path is the real one below the root, ready for chown, chmod or
        // removal.
        auto p = root.write(path, platform::plist::serialize(dict));
        EXPECT_EQ(::chown(p.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(p.c_str(), 0644), 0);
        return p;
    }
    // The home folder comes from the password database and not from the HOME variable. If the user
    // has no entry, the path points into /nonexistent, which still works because the file is
    // created below the root.
    static std::string userDebugFile() {
        struct passwd* pw = ::getpwuid(::getuid());
        return std::string(pw ? pw->pw_dir : "/nonexistent") + "/.CorvaneSetupDebugUser";
    }
    // The shared middle part of the text matches both kinds of line, \"Debug value for key\" and
    // \"Test value for key\", and leaves out other messages.
    std::vector<std::string> debugLines() const {
        std::vector<std::string> lines;
        for (const auto& t : capture.texts()) {
            if (t.find(" value for key ") != std::string::npos) lines.push_back(t);
        }
        return lines;
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

// All three files are well-formed and owned by root, so the build check alone accounts for the
// empty answers. No line may be logged either.
TEST_F(HXDebugValuesTest, CustomerBuildsSeeNothingWhateverFilesExist) {
    writeTrusted(kVarDb, Value::dictionary({{"FLOMaxRunningTime", 5},
                                            {"DebugFailures", Value::dictionary({{"FailVexaEnrollment", true}})}}));
    writeTrusted(kTmp, Value::dictionary({{"FLOMaxRunningTime", 7}}));
    writeTrusted(userDebugFile(), Value::dictionary({{"FLOMaxRunningTime", 9}}));
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(Value::dictionary({{"InternalContent", Value::array({"corvane.Other"})}})));

    EXPECT_FALSE(HXDebugInitializationDictValueForKey("FLOMaxRunningTime").has_value());
    EXPECT_FALSE(HXDebugUserValueForKey("FLOMaxRunningTime").has_value());
    EXPECT_FALSE(HXDebugFailureEnabledForKey("FailVexaEnrollment"));
    EXPECT_TRUE(debugLines().empty());
}

// FLOMaxRunningTime is in both files, and the machine file's 5 beats the 7. SkipWallpaperAnimation
// is only in the temporary file, so the search goes on key by key and does not stop at the first
// file that exists.
TEST_F(HXDebugValuesTest, MachineFileWinsOverTemporaryFileAndEachIsLoggedByItsKind) {
    makeInternalBuild();
    writeTrusted(kVarDb, Value::dictionary({{"FLOMaxRunningTime", 5}}));
    writeTrusted(kTmp, Value::dictionary({{"FLOMaxRunningTime", 7}, {"SkipWallpaperAnimation", true}}));

    EXPECT_EQ(HXDebugInitializationDictValueForKey("FLOMaxRunningTime"), Value(5));
    EXPECT_EQ(HXDebugInitializationDictValueForKey("SkipWallpaperAnimation"), Value(true));
    EXPECT_FALSE(HXDebugInitializationDictValueForKey("ForceWiFi").has_value());

    // The comparison is exact: a true value is printed as 1, and the key found in neither file
    // leaves no line.
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"Debug value for key FLOMaxRunningTime is 5",
                                                      "Test value for key SkipWallpaperAnimation is 1"}));
}

// The same key goes from absent to fr_FR to de_DE as files appear, so neither a missing answer nor
// a found one may be kept between calls.
TEST_F(HXDebugValuesTest, ValuesAreReadAgainOnEveryCall) {
    makeInternalBuild();
    EXPECT_FALSE(HXDebugInitializationDictValueForKey("SimulateLocale").has_value());
    writeTrusted(kTmp, Value::dictionary({{"SimulateLocale", "fr_FR"}}));
    EXPECT_EQ(HXDebugInitializationDictValueForKey("SimulateLocale"), Value("fr_FR"));
    writeTrusted(kVarDb, Value::dictionary({{"SimulateLocale", "de_DE"}}));
    EXPECT_EQ(HXDebugInitializationDictValueForKey("SimulateLocale"), Value("de_DE"));
}

// Anyone may write the temporary folder, so a debug file counts only when
// root put it there and nobody else can change it.
TEST_F(HXDebugValuesTest, FilesSomeoneElseCouldWriteAreIgnored) {
    makeInternalBuild();
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    // Each case breaks one condition only. The ASSERT macros inside a lambda leave just that
    // lambda, so the loop carries on after a failure there.
    const Case cases[] = {
        {"owned by a user", [](const auto& p) { ASSERT_EQ(::chown(p.c_str(), 1000, 1000), 0); }},
        {"group-writable", [](const auto& p) { ASSERT_EQ(::chmod(p.c_str(), 0664), 0); }},
        {"other-writable", [](const auto& p) { ASSERT_EQ(::chmod(p.c_str(), 0666), 0); }},
        {"a link to a root-owned file",
         [this](const auto& p) {
             // The target is itself root-owned with mode 0644, so only the link can be the reason
             // for the refusal. Removing p first is needed because create_symlink fails on an
             // existing path.
             auto real = writeTrusted("/etc/real-debug.plist", Value::dictionary({{"ForceWiFi", true}}));
             std::filesystem::remove(p);
             std::filesystem::create_symlink(real, p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        // The machine file left by the previous case must go, or it would take part in the control
        // lookup.
        std::filesystem::remove(root / kVarDb);
        auto tmp = writeTrusted(kTmp, Value::dictionary({{"ForceWiFi", true}}));
        ASSERT_EQ(HXDebugInitializationDictValueForKey("ForceWiFi"), Value(true)) << "control: the file as root wrote it";

        c.spoil(tmp);
        EXPECT_FALSE(HXDebugInitializationDictValueForKey("ForceWiFi").has_value());

        // A spoiled machine file does not hide a good temporary file.
        auto varDb = writeTrusted(kVarDb, Value::dictionary({{"ForceWiFi", false}}));
        // Removal acts on a link itself and not on its target, so the next write makes a new
        // regular file even after the link case.
        std::filesystem::remove(tmp);
        writeTrusted(kTmp, Value::dictionary({{"ForceWiFi", true}}));
        // The machine file says false and the temporary one true, so a true answer can only have
        // come from the temporary file.
        c.spoil(varDb);
        EXPECT_EQ(HXDebugInitializationDictValueForKey("ForceWiFi"), Value(true));
        EXPECT_EQ(debugLines().back(), "Test value for key ForceWiFi is 1");
    }
}

// The three documents are a list cut off in the middle of a tag, a valid list whose top level is
// an array, and a file with no content.
TEST_F(HXDebugValuesTest, DamagedOrMisshapenFilesHoldNoValues) {
    makeInternalBuild();
    const std::string documents[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ForceWiFi</key><tr",
        platform::plist::serialize(Value::array({"ForceWiFi"})),
        "",
    };
    for (const auto& doc : documents) {
        SCOPED_TRACE(doc);
        auto p = root.write(kVarDb, doc);
        // Ownership already fits because the test runs as root. Fixing the mode makes sure the
        // content, not the permissions, is what gets refused.
        ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
        EXPECT_FALSE(HXDebugInitializationDictValueForKey("ForceWiFi").has_value());
    }
}

TEST_F(HXDebugValuesTest, UserValuesComeFromTheHomeFolderOfTheProcessUser) {
    makeInternalBuild();
    EXPECT_FALSE(HXDebugUserValueForKey("ProximityDebug").has_value());

    auto p = writeTrusted(userDebugFile(), Value::dictionary({{"ProximityDebug", "on"}}));
    EXPECT_EQ(HXDebugUserValueForKey("ProximityDebug"), Value("on"));
    EXPECT_FALSE(HXDebugInitializationDictValueForKey("ProximityDebug").has_value()) << "a separate file";

    // The user file follows the same rule as the others: the content is unchanged, and write
    // access for others alone makes the value vanish.
    ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    EXPECT_FALSE(HXDebugUserValueForKey("ProximityDebug").has_value());
}

TEST_F(HXDebugValuesTest, FailureSwitches) {
    makeInternalBuild();
    struct Case {
        const char* what;
        Value file;
        bool enabled;
    };
    // The switch counts only inside the DebugFailures dictionary: at the top level it is ignored,
    // and a DebugFailures of another type reads as off. The number 1 works like true.
    const Case cases[] = {
        {"switched on", Value::dictionary({{"DebugFailures", Value::dictionary({{"FailVexaEnrollment", true}})}}), true},
        {"switched off", Value::dictionary({{"DebugFailures", Value::dictionary({{"FailVexaEnrollment", false}})}}), false},
        {"as a number", Value::dictionary({{"DebugFailures", Value::dictionary({{"FailVexaEnrollment", 1}})}}), true},
        {"other key only", Value::dictionary({{"DebugFailures", Value::dictionary({{"FailOther", true}})}}), false},
        {"no DebugFailures", Value::dictionary({{"FailVexaEnrollment", true}}), false},
        {"DebugFailures not a dictionary", Value::dictionary({{"DebugFailures", true}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeTrusted(kVarDb, c.file);
        EXPECT_EQ(HXDebugFailureEnabledForKey("FailVexaEnrollment"), c.enabled);
    }
}

}  // namespace

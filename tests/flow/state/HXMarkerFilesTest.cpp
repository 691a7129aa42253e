/*
 * Drives the marker file functions against a temporary root and compares their answers with the
 * files found there. Simple markers are empty files whose existence is the message, while the
 * resume record, the list of users and the administrator list are property lists with content.
 * Most checks go in a cycle of asking, writing, asking again and removing. The order of questions
 * matters for some markers, because a positive answer is remembered for the rest of the process.
 */
#include "StateTestSupport.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXSetupResumeCookie.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using platform::Value;

class MarkerFilesTest : public StateTest {
protected:
    // Masking with 07777 keeps the set-id and sticky bits, so an unexpected special bit shows up
    // too. If stat fails, the zeroed struct yields 0, which cannot pass for the expected 0400.
    mode_t modeOf(std::string_view systemPath) {
        struct stat st {};
        EXPECT_EQ(::stat((root / systemPath).c_str(), &st), 0) << systemPath;
        return st.st_mode & 07777;
    }
};

// One marker and the functions that act on it. A null exists or remove pointer means the table
// test skips that step for the row.
struct MarkerCase {
    std::string_view path;
    bool (*create)();
    bool (*exists)();
    bool (*remove)();
};

TEST_F(MarkerFilesTest, LocalWritersCreateReadOnlyMarkersAtTheirPathsUnderTheRoot) {
    // The hardware warranty and post-migration rows leave exists null although such functions are
    // there: those keep a positive answer and are tested apart in
    // PositiveAnswersAreKeptForTheProcess.
    const std::vector<MarkerCase> table{
        {"/.resolve/33/var/db/.CorvaneSetupDone", HXSetThePelwickCookie, HXSetupDoneCookieExists, nullptr},
        {"/.resolve/33/var/db/.CorvaneDiagnosticsSetupDone", HXSetDiagnosticsSetupDoneCookie, nullptr, nullptr},
        {"/.resolve/33/var/db/.ShowHardwareWarranty", HXSetShowHardwareWarrantyCookie, nullptr,
         HXRemoveShowHardwareWarrantyCookie},
        {"/.resolve/33/var/db/.CorvaneSetupTermsOfService", HXSetTOSRequiredCookie, HXTOSRequiredCookieExists,
         HXRemoveTOSRequiredCookie},
        {"/.resolve/33/var/run/.DidRunFLO", HXSetDidRunFLOCookie, nullptr, nullptr},
        {"/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport", HXSetNeedsPostMigrationWareportCookie, nullptr,
         HXRemoveNeedsPostMigrationWareportCookie},
    };
    for (const auto& c : table) {
        if (c.exists) {
            EXPECT_FALSE(c.exists()) << c.path;
        }
        // Creation is an ASSERT because the mode and content checks that follow mean nothing
        // without the file.
        ASSERT_TRUE(c.create()) << c.path;
        EXPECT_TRUE(root.exists(c.path)) << c.path;
        // Octal 0400 is read access for the owner and nothing else, so even the owner has no write
        // bit.
        EXPECT_EQ(modeOf(c.path), 0400u) << c.path;
        EXPECT_EQ(root.read(c.path), "") << c.path;
        if (c.exists) {
            EXPECT_TRUE(c.exists()) << c.path;
        }
        if (c.remove) {
            EXPECT_TRUE(c.remove()) << c.path;
            EXPECT_FALSE(root.exists(c.path)) << c.path;
            if (c.exists) {
                EXPECT_FALSE(c.exists()) << c.path;
            }
        }
    }
    EXPECT_TRUE(logged("Setting the Pelwick Cookie"));
    EXPECT_TRUE(logged("Setting TOS cookie"));
    // Both answers are in the log because the loop asks once before the marker is created and
    // again afterwards.
    EXPECT_TRUE(logged("System requires license: 0"));
    EXPECT_TRUE(logged("System requires license: 1"));
    EXPECT_TRUE(logged("Removed TOS required cookie with success: 1, error: nil"));
}

TEST_F(MarkerFilesTest, RemovingAMissingTermsMarkerLogsTheError) {
    // The result is true although the log says success 0: a marker that was already missing is not
    // reported to the caller as a failure.
    EXPECT_TRUE(HXRemoveTOSRequiredCookie());
    EXPECT_TRUE(loggedStartingWith("Removed TOS required cookie with success: 0, error: "));
}

TEST_F(MarkerFilesTest, ACreationThatFailsIsReported) {
    // A file where the folder should be: nothing can be created below it.
    root.write("/.resolve/33/var/db", "not a folder");
    EXPECT_FALSE(HXSetThePelwickCookie());
    EXPECT_FALSE(HXSetupDoneCookieExists());
    EXPECT_TRUE(loggedStartingWith("Failed to prepare the folder of marker file /.resolve/33/var/db/.CorvaneSetupDone: "));
    // The resume record lives in the same blocked folder, so it fails for the same reason.
    EXPECT_FALSE(HXWriteSetupResumeCookie("SystemUpdated", "Arvenel", 1));
    // The list of users is kept under tmp instead of var/db, so it needs an obstacle of its own.
    root.write("/.resolve/33/tmp", "not a folder either");
    EXPECT_FALSE(HXRecordMiniSetupDidRunForUID(501));
}

TEST_F(MarkerFilesTest, PositiveAnswersAreKeptForTheProcess) {
    // A negative answer is not remembered; otherwise the question after the marker is created
    // would still give false.
    EXPECT_FALSE(HXShowHardwareWarrantyCookieExists());
    ASSERT_TRUE(HXSetShowHardwareWarrantyCookie());
    EXPECT_TRUE(HXShowHardwareWarrantyCookieExists());
    // Removed by someone else: the answer stays.
    std::filesystem::remove(root / "/.resolve/33/var/db/.ShowHardwareWarranty");
    EXPECT_TRUE(HXShowHardwareWarrantyCookieExists());

    EXPECT_FALSE(HXNeedsPostMigrationWareportCookieExists());
    ASSERT_TRUE(HXSetNeedsPostMigrationWareportCookie());
    // No question may be added between creating and removing this marker, since a true answer
    // would be kept and break the next check.
    ASSERT_TRUE(HXRemoveNeedsPostMigrationWareportCookie());
    EXPECT_FALSE(HXNeedsPostMigrationWareportCookieExists());  // never seen while it existed

    EXPECT_FALSE(HXInstalledAfterDateCookieExists());
    root.write("/.resolve/33/var/db/.installedAfterDate", "");
    EXPECT_TRUE(HXInstalledAfterDateCookieExists());
    std::filesystem::remove(root / "/.resolve/33/var/db/.installedAfterDate");
    EXPECT_TRUE(HXInstalledAfterDateCookieExists());
}

struct LanguageChooserCase {
    std::optional<std::string> variable;
    bool cookie;
    bool allowed;
};

// Return is allowed when the cookie exists or the firmware variable does not read as true. With
// \"true\" the cookie turns a refusal into permission. \"YES\" and \" +01\" also read as true, so
// the leading space, sign and zero do not matter, while \"false\" and \"0\" do not.
TEST_F(MarkerFilesTest, LanguageChooserReturn) {
    const std::vector<LanguageChooserCase> table{
        {std::nullopt, false, true}, {"true", false, false}, {"true", true, true},  {"false", false, true},
        {"YES", false, false},       {"0", false, true},     {" +01", false, false}, {"", false, true},
    };
    for (const auto& c : table) {
        // Both inputs are cleared first, because a row without a variable or cookie writes nothing
        // and would inherit the state of the row before.
        platform::FirmwareVariables::remove("skip-language-setup");
        std::filesystem::remove(root / "/.resolve/33/var/db/.RunLanguageChooserToo");
        if (c.variable) platform::FirmwareVariables::setValue("skip-language-setup", *c.variable);
        if (c.cookie) root.write("/.resolve/33/var/db/.RunLanguageChooserToo", "");
        EXPECT_EQ(HXLanguageChooserReturnAllowed(), c.allowed) << c.variable.value_or("<absent>") << " " << c.cookie;
    }
}

// Disabling has to do both steps: with the variable set to true but the cookie left in place,
// return would still be allowed, as the table above shows.
TEST_F(MarkerFilesTest, DisablingTheLanguageChooserReturn) {
    root.write("/.resolve/33/var/db/.RunLanguageChooserToo", "");
    EXPECT_TRUE(HXLanguageChooserReturnAllowed());
    EXPECT_TRUE(HXDisableLanguageChooserReturn());
    EXPECT_EQ(platform::FirmwareVariables::value("skip-language-setup"), "true");
    EXPECT_FALSE(root.exists("/.resolve/33/var/db/.RunLanguageChooserToo"));
    EXPECT_FALSE(HXLanguageChooserReturnAllowed());
}

TEST_F(MarkerFilesTest, TheResumeRecordIsAPropertyListWithTheAccentColourOnlyWhenRecorded) {
    EXPECT_FALSE(HXSetupResumeCookieExists());
    EXPECT_FALSE(HXSetupResumeCookieReason());
    ASSERT_TRUE(HXWriteSetupResumeCookie("MigrationCompleted", "Shiftwell", 3));
    const auto record = platform::plist::parse(root.read("/.resolve/33/var/db/.CorvaneSetupResume"));
    ASSERT_TRUE(record);
    // The dictionaries must be equal as a whole, so an accent colour entry written without having
    // been recorded would fail here.
    EXPECT_EQ(*record, Value::dictionary({{"reason", "MigrationCompleted"},
                                          {"OriginatingApp", "Shiftwell"},
                                          {"MigrationMode", 3}}));
    EXPECT_TRUE(HXSetupResumeCookieExists());
    EXPECT_EQ(HXSetupResumeCookieReason(), "MigrationCompleted");
    EXPECT_EQ(HXSetupResumeCookieOriginatingApp(), "Shiftwell");
    EXPECT_EQ(HXSetupResumeCookieMigrationMode(), 3u);
    EXPECT_FALSE(HXSetupResumeCookieAccentColor());

    // The colour is recorded before the write and goes into the record written next. That write
    // replaces the old record, so the reason changes from MigrationCompleted to SystemUpdated.
    HXSetSetupResumeAccentColor(4);
    ASSERT_TRUE(HXWriteSetupResumeCookie("SystemUpdated", "Arvenel", 0));
    EXPECT_EQ(HXSetupResumeCookieAccentColor(), 4);
    EXPECT_EQ(HXSetupResumeCookieReason(), "SystemUpdated");

    EXPECT_TRUE(HXRemoveSetupResumeCookie());
    EXPECT_FALSE(HXSetupResumeCookieExists());
    EXPECT_FALSE(HXSetupResumeCookieMigrationMode());
}

TEST_F(MarkerFilesTest, AResumeRecordThatIsNotADictionaryYieldsNothing) {
    root.write("/.resolve/33/var/db/.CorvaneSetupResume",
               platform::plist::serialize(Value::array({"SystemUpdated"})));
    // Existence depends on the file alone, whatever it holds, so a caller may see a record that
    // exists and still get no reason from it.
    EXPECT_TRUE(HXSetupResumeCookieExists());
    EXPECT_FALSE(HXSetupResumeCookieReason());
    EXPECT_FALSE(HXSetupResumeCookieOriginatingApp());
    EXPECT_FALSE(HXSetupResumeCookieMigrationMode());
    EXPECT_FALSE(HXSetupResumeCookieAccentColor());
}

// Each run is put in front and repeats are kept: recording 501, 501 and 502 gives 502, 501, 501.
TEST_F(MarkerFilesTest, PerUserRunsListEveryRecordedUidNewestFirst) {
    EXPECT_FALSE(HXMiniSetupDidRunUIDs());
    ASSERT_TRUE(HXRecordMiniSetupDidRunForUID(501));
    ASSERT_TRUE(HXRecordMiniSetupDidRunForUID(501));
    ASSERT_TRUE(HXRecordMiniSetupDidRunForUID(502));
    EXPECT_EQ(HXMiniSetupDidRunUIDs(), (platform::Array{Value(502), Value(501), Value(501)}));
    const auto file = platform::plist::parse(root.read("/.resolve/33/tmp/.CorvaneMiniSetupDidRun"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, Value::dictionary({{"uids", Value::array({502, 501, 501})}}));
    root.write("/.resolve/33/tmp/.CorvaneMiniSetupDidRun",
               platform::plist::serialize(Value::dictionary({{"uids", "501"}})));
    // A uids entry that is a string instead of an array gives no list at all, not a list of one.
    EXPECT_FALSE(HXMiniSetupDidRunUIDs());
}

TEST_F(MarkerFilesTest, SetupAdministratorList) {
    EXPECT_FALSE(HXSetupAdminPlistExists());
    EXPECT_FALSE(HXSetupAdminPlistValueForKey("ShortName"));
    // Removing a list that is not there counts as success.
    EXPECT_TRUE(HXRemoveSetupAdminPlist());
    root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
               platform::plist::serialize(Value::dictionary({{"ShortName", "admin"}, {"FullName", "Admin"}})));
    EXPECT_TRUE(HXSetupAdminPlistExists());
    EXPECT_EQ(HXSetupAdminPlistValueForKey("ShortName"), Value("admin"));
    EXPECT_FALSE(HXSetupAdminPlistValueForKey("PasswordHint"));
    // The file is replaced after its values were already read, and the new name must come back, so
    // the content is not kept between calls.
    root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
               platform::plist::serialize(Value::dictionary({{"ShortName", "other"}})));
    EXPECT_EQ(HXSetupAdminPlistValueForKey("ShortName"), Value("other"));
    EXPECT_TRUE(HXRemoveSetupAdminPlist());
    EXPECT_FALSE(HXSetupAdminPlistExists());
}

// One call removes both the plain and the staged marker, and calling it again with neither present
// still succeeds.
TEST_F(MarkerFilesTest, RemovingBothUpgradeMarkers) {
    root.write("/.resolve/33/var/db/.CorvaneUpgrade", "");
    root.write("/.resolve/33/var/db/.StagedCorvaneUpgrade", "");
    EXPECT_TRUE(HXRemoveUpgradeCookies());
    EXPECT_FALSE(root.exists("/.resolve/33/var/db/.CorvaneUpgrade"));
    EXPECT_FALSE(root.exists("/.resolve/33/var/db/.StagedCorvaneUpgrade"));
    EXPECT_TRUE(HXRemoveUpgradeCookies());  // already gone
}

}  // namespace

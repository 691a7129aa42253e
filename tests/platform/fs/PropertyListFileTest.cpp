/*
 * Exercises reading and writing property lists as files, and how a failed read is told apart:
 * missing, unreadable, or corrupt. A missing file stays quiet, while the other two each write one
 * log line per read, and only a corrupt one has its bytes copied to a file beside it. The fixture
 * captures the log from before the first call, so the tests can count lines as well as check
 * values, statuses and copies.
 */
#include "platform/fs/PropertyListFile.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using platform::Value;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

// The log lines the file layer wrote.
std::vector<std::string> fsLines(const platform::log::Capture& capture) {
    std::vector<std::string> lines;
    for (const auto& e : capture.entries()) {
        if (e.subsystem == "arvenel.platform" && e.category == "fs") lines.push_back(e.text);
    }
    return lines;
}

// Mixes strings, an integer, a boolean, a real and a nested array, so comparing for equality after
// a round trip also checks that types survive.
const Value kDocument = Value::dictionary({{"Name", "Ann"}, {"Count", 3}, {"List", Value::array({true, 2.5})}});

class PropertyListFileTest : public ::testing::Test {
protected:
    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(PropertyListFileTest, WrittenFileReadsBack) {
    auto path = root / "/var/db/doc.plist";
    stdfs::create_directories(path.parent_path());
    platform::Error error;
    ASSERT_TRUE(pfs::writePropertyListFile(path, kDocument, {}, &error)) << error.description();
    pfs::PropertyListReadStatus status{};
    EXPECT_EQ(pfs::readPropertyListFile(path, {}, &status), kDocument);
    EXPECT_EQ(status, pfs::PropertyListReadStatus::Read);
    EXPECT_TRUE(fsLines(capture).empty());
}

TEST_F(PropertyListFileTest, MissingFileIsAbsentQuietly) {
    pfs::PropertyListReadStatus status{};
    EXPECT_EQ(pfs::readPropertyListFile(root / "/var/db/none.plist", {}, &status), std::nullopt);
    EXPECT_EQ(status, pfs::PropertyListReadStatus::Missing);
    // Here the folder is missing as well as the file, and this counts as absent too, without a log
    // line.
    EXPECT_EQ(pfs::readPropertyListFile(root / "/no/such/folder/x.plist"), std::nullopt);
    EXPECT_TRUE(fsLines(capture).empty());
}

TEST_F(PropertyListFileTest, CorruptFileIsAbsentLoggedOnceAndKeptBesideIt) {
    const std::string whole = platform::plist::serialize(kDocument);
    struct Case {
        const char* name;
        std::string bytes;
        // Set only for the last case, whose bytes are a well-formed list: it is corrupt only
        // because an array stands where a dictionary was asked for.
        std::optional<Value::Type> rootType;
    };
    // The garbage has a length of 18, which takes in the literal's terminating null byte, so it
    // holds a null as well as bytes that are not text.
    const std::vector<Case> cases = {
        {"truncated", whole.substr(0, whole.size() / 2), std::nullopt},
        {"garbage", std::string("\x01\xff not xml at all", 18), std::nullopt},
        {"empty", "", std::nullopt},
        {"wrong top type", platform::plist::serialize(Value::array({1, 2})), Value::Type::Dictionary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture lives as long as the test; clearing it makes the count of one line below
        // apply to this case alone.
        capture.clear();
        auto path = root.write("/var/db/doc.plist", c.bytes);
        ::chmod(path.c_str(), 0600);
        // Removes the copy left by the case before, so the one found below must come from this
        // read and take its mode from this file.
        stdfs::remove(pfs::corruptCopyPath(path));

        pfs::PropertyListReadStatus status{};
        EXPECT_EQ(pfs::readPropertyListFile(path, {false, c.rootType}, &status), std::nullopt);
        EXPECT_EQ(status, pfs::PropertyListReadStatus::Corrupt);
        auto lines = fsLines(capture);
        // Stops the test on an empty list, which the next line would index.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path.string()), std::string::npos);
        // The damaged file itself stays where it is; the copy is an addition, not a rename.
        EXPECT_EQ(root.read("/var/db/doc.plist"), c.bytes);
        EXPECT_EQ(root.read("/var/db/doc.plist.corrupt"), c.bytes);
        // The copy may hold what the file held: it is as private as the file.
        struct stat st {};
        ASSERT_EQ(::stat(pfs::corruptCopyPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(PropertyListFileTest, WriteAfterACorruptReadKeepsTheCopy) {
    auto path = root.write("/var/db/doc.plist", "<?xml version=\"1.0\"?><plist><dict><key>A</key>");
    EXPECT_EQ(pfs::readPropertyListFile(path), std::nullopt);
    ASSERT_TRUE(pfs::writePropertyListFile(path, kDocument));
    EXPECT_EQ(pfs::readPropertyListFile(path), kDocument);
    EXPECT_EQ(root.read("/var/db/doc.plist.corrupt"), "<?xml version=\"1.0\"?><plist><dict><key>A</key>");
    // The one line is from the first read; neither the write nor the good read after it adds
    // another.
    EXPECT_EQ(fsLines(capture).size(), 1u);
}

TEST_F(PropertyListFileTest, CopyIsReplacedOnlyByOtherDamage) {
    auto path = root.write("/var/db/doc.plist", "first damage");
    auto copy = pfs::corruptCopyPath(path);
    EXPECT_EQ(pfs::readPropertyListFile(path), std::nullopt);
    // The inode tells a copy left alone from one written anew: an atomic replacement puts a
    // different file under the name, even when the bytes are equal.
    struct stat before {};
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    EXPECT_EQ(pfs::readPropertyListFile(path), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // the same bytes are not written again

    root.write("/var/db/doc.plist", "second damage");
    EXPECT_EQ(pfs::readPropertyListFile(path), std::nullopt);
    EXPECT_EQ(root.read("/var/db/doc.plist.corrupt"), "second damage");
    // Three reads give three lines although the copy was written only twice: keeping the copy does
    // not silence the log.
    EXPECT_EQ(fsLines(capture).size(), 3u);  // one line per read
}

TEST_F(PropertyListFileTest, UnreadableFileIsAbsentWithOneLineAndNoCopy) {
    auto path = root / "/var/db/doc.plist";
    stdfs::create_directories(path);  // a folder where the file should be
    pfs::PropertyListReadStatus status{};
    platform::Error error;
    EXPECT_EQ(pfs::readPropertyListFile(path, {}, &status, &error), std::nullopt);
    EXPECT_EQ(status, pfs::PropertyListReadStatus::Unreadable);
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(fsLines(capture).size(), 1u);
    // No bytes could be read, so there is nothing to keep a copy of.
    EXPECT_FALSE(stdfs::exists(pfs::corruptCopyPath(path)));
}

TEST_F(PropertyListFileTest, LinkIsRefusedWhenAsked) {
    auto target = root / "/var/db/real.plist";
    stdfs::create_directories(target.parent_path());
    ASSERT_TRUE(pfs::writePropertyListFile(target, kDocument));
    stdfs::create_symlink(target, root / "/var/db/link.plist");
    EXPECT_EQ(pfs::readPropertyListFile(root / "/var/db/link.plist"), kDocument);
    pfs::PropertyListReadStatus status{};
    // The first option refuses links. The status is Unreadable rather than Corrupt, as the
    // contents are never judged.
    EXPECT_EQ(pfs::readPropertyListFile(root / "/var/db/link.plist", {true, std::nullopt}, &status), std::nullopt);
    EXPECT_EQ(status, pfs::PropertyListReadStatus::Unreadable);
    // Writing refuses a link without being asked to; otherwise the empty dictionary would replace
    // the target's contents.
    EXPECT_FALSE(pfs::writePropertyListFile(root / "/var/db/link.plist", Value::dictionary()));
    EXPECT_EQ(pfs::readPropertyListFile(target), kDocument);
}

}  // namespace

/*
 * Checks which files `TrustedFile::read` accepts: regular ones owned by root that neither group
 * nor others may write. Everything else must give no contents and the matching reason. Making such
 * files needs root, so the main tests are skipped for an ordinary user, and one test covers that
 * user's own files instead.
 */
#include "platform/fs/TrustedFile.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace platform::fs {
// Readable failure messages.
void PrintTo(TrustedFile::Refusal refusal, std::ostream* os) { *os << TrustedFile::describe(refusal); }
}  // namespace platform::fs

namespace {

using platform::fs::TrustedFile;
using Refusal = TrustedFile::Refusal;

class TrustedFileTest : public ::testing::Test {
protected:
    // A file as root would install it: owned by root, mode `mode`.
    std::filesystem::path rootFile(std::string_view path, std::string_view contents, mode_t mode = 0644) {
        auto p = root.write(path, contents);
        // Only root may do this, so tests that call the helper have to skip first when run by
        // anyone else.
        EXPECT_EQ(::chown(p.c_str(), 0, 0), 0);
        // Set explicitly, since the mode a file is created with is narrowed by the umask.
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
    static bool isRoot() { return ::geteuid() == 0; }

    testing_support::TempRoot root;
};

TEST_F(TrustedFileTest, ReadsRootOwnedFilesOthersCannotWrite) {
    if (!isRoot()) GTEST_SKIP() << "needs root to own the files";
    // None of these has a write bit for group or others; the owner's bits and the execute bits
    // make no difference.
    for (mode_t mode : {0644, 0600, 0444, 0400, 0755}) {
        SCOPED_TRACE(mode);
        auto p = rootFile("/var/db/trusted", "contents", mode);
        Refusal why = Refusal::Unreadable;
        EXPECT_EQ(TrustedFile::read(p, &why), "contents");
    }
    // The result is an optional, so an empty string and no value are different answers.
    EXPECT_EQ(TrustedFile::read(rootFile("/var/db/empty", "")), "") << "an empty file is present, not missing";
}

TEST_F(TrustedFileTest, RefusesWhatSomeoneElseCouldHaveWritten) {
    if (!isRoot()) GTEST_SKIP() << "needs root to give files away";
    auto good = rootFile("/var/db/good", "from root");
    struct Case {
        const char* what;
        std::function<std::filesystem::path()> make;
        Refusal expected;
    };
    // 0664 lets the group write and 0646 lets others, and each alone is enough for a refusal even
    // with root as owner. The link points to a file that would pass on its own, so it is refused
    // for being a link.
    const Case cases[] = {
        {"group-writable", [&] { return rootFile("/tmp/a", "x", 0664); }, Refusal::Writable},
        {"other-writable", [&] { return rootFile("/tmp/b", "x", 0646); }, Refusal::Writable},
        {"owned by a user",
         [&] {
             auto p = rootFile("/tmp/c", "x");
             EXPECT_EQ(::chown(p.c_str(), 1000, 0), 0);
             return p;
         },
         Refusal::WrongOwner},
        {"owned by root, group of a user, group-writable",
         [&] {
             auto p = rootFile("/tmp/d", "x", 0664);
             EXPECT_EQ(::chown(p.c_str(), 0, 1000), 0);
             return p;
         },
         Refusal::Writable},
        {"link to a trusted file",
         [&] {
             auto p = root / "/tmp/e";
             std::filesystem::create_symlink(good, p);
             return p;
         },
         Refusal::Link},
        {"folder",
         [&] {
             auto p = root / "/tmp/f";
             std::filesystem::create_directories(p);
             return p;
         },
         Refusal::NotRegular},
        {"pipe (must not block)",
         [&] {
             // The pipe has no writer, so an open that waits for one would never return.
             auto p = root / "/tmp/g";
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         Refusal::NotRegular},
        {"missing", [&] { return root / "/tmp/none"; }, Refusal::Missing},
        {"missing folder", [&] { return root / "/nowhere/none"; }, Refusal::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects Unreadable, so a refusal that left `why` unset would show up as a
        // mismatch.
        Refusal why = Refusal::Unreadable;
        EXPECT_FALSE(TrustedFile::read(c.make(), &why).has_value());
        EXPECT_EQ(why, c.expected) << TrustedFile::describe(why);
    }
}

TEST_F(TrustedFileTest, FilesOfAnOrdinaryUserAreRefused) {
    if (isRoot()) GTEST_SKIP() << "covered with real owners when run as root";
    auto p = root.write("/tmp/mine", "x");
    Refusal why = Refusal::Unreadable;
    EXPECT_FALSE(TrustedFile::read(p, &why).has_value());
    // The file belongs to the very user running the test, and that is still not enough: the owner
    // must be root, not the caller.
    EXPECT_EQ(why, Refusal::WrongOwner);
}

}  // namespace

/*
 * Exercises reading, atomic replacing, staging, creating and removing of files on a real folder
 * tree below a temporary root, so a path such as /etc/passwd names a scratch file there. Outcomes
 * are checked from several sides: the returned value, the errno code carried by the `Error`, and
 * what the folder holds afterwards, where a leftover temporary file would show as one more name.
 * Cases that depend on permissions or ownership look at the effective uid first, because root
 * passes checks that stop an ordinary user.
 */
#include "platform/fs/FileIO.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::Error;
namespace pfs = platform::fs;
namespace stdfs = std::filesystem;

// Uses lstat, so a link is described itself and not its target. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits. A failed call is recorded but does not
// stop the test; the zeroed struct then gives mode 0.
mode_t modeOf(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Names in a folder, so a test can see that no temporary file was left behind.
std::vector<std::string> namesIn(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare the result with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class FileIOTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so no test sees the files of another.
    testing_support::TempRoot root;
};

TEST_F(FileIOTest, AtomicWriteReplacesTheWholeFileWithTheExactMode) {
    // The old contents are far longer than the new: writing "short" over them in place without
    // truncating would leave 99995 old bytes behind it.
    auto path = root.write("/var/db/state", std::string(100000, 'x'));
    Error error;
    pfs::WriteOptions options;
    options.mode = 0666;  // wider than the umask lets open() give
    ASSERT_TRUE(pfs::writeFileAtomically(path, "short", options, &error)) << error.description();
    EXPECT_EQ(root.read("/var/db/state"), "short");
    // With a common umask of 022, creating a file with 0666 yields 0644, so the full 0666 must be
    // set in a separate step.
    EXPECT_EQ(modeOf(path), 0666u);
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});

    // The length is given because the constructor without it would stop at the null byte and keep
    // only "a". The four bytes are a, 0, b and 0xff.
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(pfs::writeFileAtomically(path, binary, {}, &error));
    EXPECT_EQ(pfs::readFile(path), binary);
    // The previous write left 0666 on the file; the default options bring it to 0644, so the mode
    // comes from the options and not from the file replaced.
    EXPECT_EQ(modeOf(path), 0644u);
}

// Several files can be flushed at once and still replace the old ones in
// the caller's order: until it is published, a staged file changes nothing
// a reader sees, and one never published leaves nothing behind.
TEST_F(FileIOTest, AStagedFileTakesItsPlaceOnlyWhenPublished) {
    auto path = root.write("/var/db/state", "old");
    Error error;
    pfs::WriteOptions options;
    options.mode = 0600;
    {
        auto staged = pfs::StagedFile::stage(path, "new", options, &error);
        ASSERT_TRUE(staged) << error.description();
        // Staging has written the new contents under another name in the same folder, and readers
        // of the target still get the old ones.
        EXPECT_EQ(root.read("/var/db/state"), "old");
        EXPECT_EQ(namesIn(path.parent_path()).size(), 2u);  // the target and the staged file

        // The optional `staged` still has a value after the move, so calling `publish` through it
        // below is valid and must answer EINVAL rather than publish twice.
        pfs::StagedFile moved = std::move(*staged);
        EXPECT_FALSE(staged->publish(&error));  // the moved-from one holds nothing
        EXPECT_EQ(error.code, EINVAL);
        ASSERT_TRUE(moved.publish(&error)) << error.description();
        EXPECT_EQ(root.read("/var/db/state"), "new");
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_FALSE(moved.publish(&error));  // once only
        EXPECT_EQ(error.code, EINVAL);
    }
    // Both objects are destroyed by now. Destroying one that was published must leave the target
    // in place.
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});

    {
        // Two files staged for the same target need different temporary names. The folder holds
        // three names before the assignment below, the target and two staged files, and two after
        // it, because move assignment removes the file its left side held.
        auto abandoned = pfs::StagedFile::stage(path, "never", {}, &error);
        ASSERT_TRUE(abandoned);
        auto replaced = pfs::StagedFile::stage(path, "also never", {}, &error);
        ASSERT_TRUE(replaced);
        *abandoned = std::move(*replaced);  // the first staged file goes here
        EXPECT_EQ(namesIn(path.parent_path()).size(), 2u);
    }
    // Leaving the block destroyed the last unpublished file, which removes it without touching the
    // target.
    EXPECT_EQ(root.read("/var/db/state"), "new");
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});
}

// The target is an ordinary file while staging and becomes a link only afterwards, so a check made
// at staging alone would miss it; `publish` has to look again.
TEST_F(FileIOTest, ALinkPutInPlaceOfAStagedFilesTargetIsRefusedAtPublish) {
    auto path = root.write("/var/db/state", "old");
    root.write("/elsewhere/secret", "secret");
    Error error;
    auto staged = pfs::StagedFile::stage(path, "new", {}, &error);
    ASSERT_TRUE(staged) << error.description();
    // The file has to go first, since a symlink cannot be created over an existing name.
    stdfs::remove(path);
    stdfs::create_symlink(root / "/elsewhere/secret", path);
    EXPECT_FALSE(staged->publish(&error));
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_EQ(root.read("/elsewhere/secret"), "secret");
    // The refused publish also cleans up: `staged` is still alive here, yet its temporary file is
    // already gone.
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});  // the link, and no staged file
}

TEST_F(FileIOTest, FailedWriteLeavesTheOldFileAndReportsWhy) {
    struct Case {
        const char* name;
        // Runs inside the loop, so each case builds its files just before the write it is meant
        // for.
        std::function<stdfs::path()> prepare;  // answers the path to write
        int code;
    };
    const std::vector<Case> cases = {
        {"target is a link",
         [&] {
             root.write("/elsewhere/secret", "old");
             auto link = root / "/var/db/link";
             stdfs::create_directories(link.parent_path());
             stdfs::create_symlink(root / "/elsewhere/secret", link);
             return link;
         },
         ELOOP},
        {"folder above is a link",
         [&] {
             root.write("/real/file", "old");
             stdfs::create_directory_symlink(root / "/real", root / "/linked");
             return root / "/linked/file";
         },
         ELOOP},
        {"folder missing", [&] { return root / "/nowhere/file"; }, ENOENT},
        {"target is a folder",
         [&] {
             stdfs::create_directories(root / "/var/db/folder");
             return root / "/var/db/folder";
         },
         EISDIR},
        {"folder above is a file",
         [&] {
             root.write("/var/plain", "old");
             return root / "/var/plain/file";
         },
         ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::path path = c.prepare();
        // Holds nothing where the path cannot be read as a file, such as the missing folder; the
        // comparison after the write then shows that nothing was created. For the link it holds
        // "old", since reads follow links by default.
        auto before = pfs::readFile(path);
        Error error;
        EXPECT_FALSE(pfs::writeFileAtomically(path, "new", {}, &error));
        EXPECT_EQ(error.domain, pfs::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // The message shown to people has to name the path that failed, not only the reason.
        EXPECT_NE(error.localizedDescription().find(path.string()), std::string::npos);
        EXPECT_EQ(pfs::readFile(path), before);
    }
    // Read by their real paths, to show that nothing was written through either link.
    EXPECT_EQ(root.read("/elsewhere/secret"), "old");
    EXPECT_EQ(root.read("/real/file"), "old");
    // A bare rename would have replaced the link with an ordinary file and still left its target
    // alone, so the link itself is checked as well.
    EXPECT_TRUE(stdfs::is_symlink(root / "/var/db/link"));
}

TEST_F(FileIOTest, WriteIntoAFolderWeCannotWriteFailsWithoutTouchingTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    auto path = root.write("/var/db/state", "old");
    // Read and search permission without write: the file can still be found and is itself
    // writable, but no temporary file can be created beside it, which is where the EACCES comes
    // from.
    stdfs::permissions(path.parent_path(), stdfs::perms::owner_read | stdfs::perms::owner_exec);
    Error error;
    EXPECT_FALSE(pfs::writeFileAtomically(path, "new", {}, &error));
    EXPECT_EQ(error.code, EACCES);
    // Write permission comes back before the checks; without it nothing in the folder could be
    // deleted later.
    stdfs::permissions(path.parent_path(), stdfs::perms::owner_all);
    EXPECT_EQ(root.read("/var/db/state"), "old");
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});
}

TEST_F(FileIOTest, WriteWithAnOwnerWeMayNotGiveRemovesItsTemporaryFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may give any owner";
    auto path = root.write("/var/db/state", "old");
    pfs::WriteOptions options;
    // An ordinary user may not give a file to uid 0. The refusal comes when a temporary file
    // already exists, so the failing path has to remove it; the folder listing below shows that it
    // did.
    options.uid = 0;
    Error error;
    EXPECT_FALSE(pfs::writeFileAtomically(path, "new", options, &error));
    EXPECT_EQ(error.code, EPERM);
    EXPECT_EQ(root.read("/var/db/state"), "old");
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});
}

TEST_F(FileIOTest, LeftoverTemporaryFileFromACrashDisturbsNothing) {
    auto path = root.write("/var/db/state", "complete");
    // What a writer killed between creating and renaming its temporary leaves.
    root.write("/var/db/.state.tmp-4242-1a2b3c", "compl");
    EXPECT_EQ(pfs::readFile(path), "complete");
    ASSERT_TRUE(pfs::writeFileAtomically(path, "next"));
    EXPECT_EQ(pfs::readFile(path), "next");
    // The writer neither reuses nor sweeps up temporary files it did not create.
    EXPECT_EQ(root.read("/var/db/.state.tmp-4242-1a2b3c"), "compl");
}

TEST_F(FileIOTest, ConcurrentWritersEachLeaveAWholeFile) {
    auto path = root.write("/var/db/state", "");
    std::vector<std::string> contents;
    // Eight texts, from 20000 times 'a' to 20000 times 'h', so a mixture of two writers' bytes
    // would equal none of them.
    for (char c = 'a'; c < 'a' + 8; ++c) contents.emplace_back(20000, c);
    std::vector<std::thread> threads;
    for (const auto& text : contents) {
        // `text` refers to an element of `contents`, which must stay unchanged until the joins
        // below.
        threads.emplace_back([&path, &text] {
            pfs::WriteOptions options;
            // Flushing the folder matters for surviving a power loss, not for what other threads
            // see, so the 40 writes go without it.
            options.fsyncDirectory = false;
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(pfs::writeFileAtomically(path, text, options));
        });
    }
    for (auto& t : threads) t.join();
    auto result = pfs::readFile(path);
    ASSERT_TRUE(result);
    // Which writer comes last is left to the scheduler; any one of the eight texts is right as
    // long as it is whole.
    EXPECT_NE(std::find(contents.begin(), contents.end(), *result), contents.end());
    EXPECT_EQ(namesIn(path.parent_path()), std::vector<std::string>{"state"});
}

TEST_F(FileIOTest, ReadsRefuseLinksOnlyWhenAsked) {
    auto target = root.write("/etc/real", "contents");
    auto link = root / "/etc/link";
    stdfs::create_symlink(target, link);
    EXPECT_EQ(pfs::readFile(link), "contents");
    Error error;
    // The second argument refuses a link at the path itself. The same `Error` serves the calls
    // below, so each failure has to put its own code in.
    EXPECT_EQ(pfs::readFile(link, true, &error), std::nullopt);
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_EQ(pfs::readFile(root / "/etc", false, &error), std::nullopt);
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(pfs::readFile(root / "/etc/missing", false, &error), std::nullopt);
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileIOTest, ReadOfAPipeAnswersAtOnce) {
    auto fifo = root / "/var/run/pipe";
    stdfs::create_directories(fifo.parent_path());
    // Nobody opens the pipe for writing, so a plain blocking open for reading would wait forever
    // and hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Error error;
    EXPECT_EQ(pfs::readFile(fifo, false, &error), std::nullopt);
    EXPECT_EQ(error.code, EINVAL);
}

TEST_F(FileIOTest, CreateFileMakesOrEmptiesAFileAndNeverFollowsALink) {
    auto marker = root / "/var/db/.MarkerDone";
    stdfs::create_directories(marker.parent_path());
    Error error;
    ASSERT_TRUE(pfs::createFile(marker, 0600, {}, &error)) << error.description();
    EXPECT_TRUE(stdfs::is_regular_file(marker));
    EXPECT_EQ(modeOf(marker), 0600u);

    // The marker now exists with contents, so this call has to empty it and also set the mode,
    // which a creating open would not change on an existing file.
    root.write("/var/db/.MarkerDone", "stale");
    ASSERT_TRUE(pfs::createFile(marker, 0644));
    EXPECT_EQ(root.read("/var/db/.MarkerDone"), "");
    EXPECT_EQ(modeOf(marker), 0644u);

    auto victim = root.write("/etc/passwd", "root:x:0:0");
    stdfs::create_symlink(victim, root / "/var/db/.Other");
    // Following the link here would empty the file it points to, since creating also truncates.
    EXPECT_FALSE(pfs::createFile(root / "/var/db/.Other", 0644, {}, &error));
    EXPECT_EQ(error.code, ELOOP);
    EXPECT_EQ(root.read("/etc/passwd"), "root:x:0:0");
}

TEST_F(FileIOTest, CreateDirectoriesMakesEachMissingFolderWithTheMode) {
    auto deep = root / "/home/ann/.config/arvenel/preferences";
    stdfs::create_directories(root / "/home/ann");
    // Recorded instead of assumed, because the mode of a folder made by `create_directories`
    // depends on the umask.
    const mode_t homeMode = modeOf(root / "/home/ann");
    Error error;
    ASSERT_TRUE(pfs::createDirectories(deep, 0700, {}, &error)) << error.description();
    EXPECT_EQ(modeOf(root / "/home/ann/.config"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(modeOf(root / "/home/ann"), homeMode);  // existing folders are left alone
    // Nothing is missing this time: the call succeeds, and the 0755 asked for does not replace the
    // 0700 already there.
    EXPECT_TRUE(pfs::createDirectories(deep, 0755));
    EXPECT_EQ(modeOf(deep), 0700u);

    root.write("/home/ann/file", "");
    EXPECT_FALSE(pfs::createDirectories(root / "/home/ann/file/sub", 0755, {}, &error));
    EXPECT_EQ(error.code, ENOTDIR);
}

TEST_F(FileIOTest, CreateDirectoriesBelowTheRootRefusesALinkedFolder) {
    // A user who links ~/.config elsewhere must not steer a privileged writer.
    stdfs::create_directories(root / "/etc/target");
    stdfs::create_directories(root / "/home/ann");
    stdfs::create_directory_symlink(root / "/etc/target", root / "/home/ann/.config");
    Error error;
    EXPECT_FALSE(pfs::createDirectories(root / "/home/ann/.config/arvenel", 0700, {}, &error));
    EXPECT_EQ(error.code, ELOOP);
    // The error code alone would not show whether a folder was made through the link before the
    // refusal.
    EXPECT_FALSE(stdfs::exists(root / "/etc/target/arvenel"));
}

TEST_F(FileIOTest, OutsideTheRootFoldersAboveTheFileMayBeLinks) {
    testing_support::TempRoot elsewhere;  // becomes the root; `root` is now outside it
    stdfs::create_directories(root / "/real");
    stdfs::create_directory_symlink(root / "/real", root / "/linked");
    Error error;
    EXPECT_TRUE(pfs::writeFileAtomically(root / "/linked/file", "x", {}, &error)) << error.description();
    EXPECT_EQ(root.read("/real/file"), "x");
    // Links are accepted only for the folders above; as the last part of the path, a link is
    // refused here too.
    stdfs::create_symlink(root / "/real/file", root / "/real/link");
    EXPECT_FALSE(pfs::writeFileAtomically(root / "/linked/link", "y", {}, &error));
    EXPECT_EQ(error.code, ELOOP);
}

TEST_F(FileIOTest, RemoveFileRemovesALinkNotItsTarget) {
    auto target = root.write("/etc/keep", "keep");
    stdfs::create_symlink(target, root / "/etc/link");
    EXPECT_TRUE(pfs::removeFile(root / "/etc/link"));
    EXPECT_FALSE(stdfs::is_symlink(root / "/etc/link"));
    EXPECT_EQ(root.read("/etc/keep"), "keep");
    EXPECT_TRUE(pfs::removeFile(target));
    Error error;
    EXPECT_FALSE(pfs::removeFile(target, &error));
    EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileIOTest, OwnerAndModeAreAppliedWhenRunningAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    const uid_t uid = 4321;
    const gid_t gid = 8765;
    Error error;
    auto folder = root / "/home/bea/.config";
    // Neither /home/bea nor .config exists yet, so both are created and both must get the owner
    // and the mode.
    ASSERT_TRUE(pfs::createDirectories(folder, 0700, {uid, gid}, &error)) << error.description();
    pfs::WriteOptions options;
    options.mode = 0600;
    options.uid = uid;
    options.gid = gid;
    ASSERT_TRUE(pfs::writeFileAtomically(folder / "state", "x", options, &error)) << error.description();
    // Without a group the file keeps the one it was created with, which is why group 0 is expected
    // for the marker below.
    ASSERT_TRUE(pfs::createFile(folder / "marker", 0640, {uid, std::nullopt}, &error)) << error.description();

    struct Expect {
        stdfs::path path;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    for (const Expect& e : {Expect{root / "/home/bea", uid, gid, 0700}, Expect{folder, uid, gid, 0700},
                            Expect{folder / "state", uid, gid, 0600}, Expect{folder / "marker", uid, 0, 0640}}) {
        SCOPED_TRACE(e.path.string());
        struct stat st {};
        ASSERT_EQ(::stat(e.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, e.uid);
        EXPECT_EQ(st.st_gid, e.gid);
        EXPECT_EQ(st.st_mode & 07777, e.mode);
    }
}

}  // namespace

// File-system diagnostics: the enhanced-layout check, allow-list lines,
// protection-class listings, and whole-file reads and writes.

#include "CorvaneKeyStore_libs/ZormConnectionTesting.h"
#include "CorvaneKeyStore_libs/ZormFsDiagnostics.h"
#include "CorvaneKeyStore_libs/platform/FileProtection.h"
#include "CommandShape.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace keystore_test {
namespace {

namespace fs = std::filesystem;

class FsDiagnosticsTest : public KeyStoreFixture {
protected:
    void SetUp() override {
        KeyStoreFixture::SetUp();
        // The boot arguments are cached for the whole process, so without this reset a test would
        // see the value read by the one before it. TearDown resets them again for tests outside
        // this fixture.
        zorm::resetBootArgumentsForTesting();
        writeState();
        tree = root.path() / "tree";
        fs::create_directories(tree / "a" / "b");
    }
    void TearDown() override {
        zorm::resetBootArgumentsForTesting();
        KeyStoreFixture::TearDown();
    }

    // A negative class leaves the attribute off, which the diagnostics report as class 0. The one
    // byte of content lets a later size check notice a file that was changed.
    fs::path file(const fs::path& path, int protectionClass) {
        std::ofstream(path) << "x";
        if (protectionClass >= 0) setClass(path, protectionClass);
        return path;
    }
    // The class is stored as decimal text without a terminator, for example the single byte "4".
    // ASSERT_EQ compiles only in a function that returns void, so it could not stand in file(),
    // which returns a path.
    static void setClass(const fs::path& path, int protectionClass) {
        const std::string text = std::to_string(protectionClass);
        ASSERT_EQ(::setxattr(path.c_str(), zorm::fs::kProtectionClassAttribute, text.data(), text.size(), 0), 0);
    }

    fs::path tree;
};

TEST_F(FsDiagnosticsTest, EnhancedLayoutFromTheRegistryOrTheBootArguments) {
    struct Case {
        const char* name;
        platform::Value state;
        bool expected;
        const char* line;
    };
    // Either source alone is enough for a true answer. The printed line names both, so each case
    // also shows that the other source stayed at 0.
    const Case cases[] = {
        {"neither", platform::Value::dictionary(), false, "registry: 0, boot_arg: 0"},
        {"registry property", platform::Value::dictionary({{"EnhancedTessel", true}}), true,
         "registry: 1, boot_arg: 0"},
        {"boot argument", platform::Value::dictionary({{"BootArguments", "debug=1 -tessel_shared_datavolume"}}), true,
         "registry: 0, boot_arg: 1"},
    };
    for (const auto& c : cases) {
        // Each case needs its own reset, or the second and third would still run with the boot
        // arguments cached by the first.
        zorm::resetBootArgumentsForTesting();
        writeState(c.state);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(zorm_fs_supports_enhanced_tessel(), c.expected) << c.name;
        // The whole line is compared, including the function name and the number 438, so a change
        // to this message must be made here as well.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string("zorm:pid:-1,:zorm_fs_supports_enhanced_tessel:438: ") + c.line + "\n")
            << c.name;
    }
    // The boot arguments are read once per process.
    writeState();
    ::testing::internal::CaptureStdout();
    // There is no reset after the loop, so the answer still comes from the boot argument of its
    // last case although the state was written again.
    EXPECT_TRUE(zorm_fs_supports_enhanced_tessel());
    ::testing::internal::GetCapturedStdout();
}

TEST_F(FsDiagnosticsTest, ListsByProtectionClassAndEntersDirectoriesOfOtherClasses) {
    // Directory "a" gets class 2 while the listing asks for 4. The file inside must still be
    // found, so the filter decides only what is printed and not which directories are entered.
    setClass(tree / "a", 2);
    file(tree / "plain", -1);
    file(tree / "a" / "secret", 4);
    file(tree / "a" / "b" / "other", 3);
    // The listing prints resolved paths. If the temporary directory is reached through a link, the
    // unresolved path would not match.
    const std::string base = fs::canonical(tree).string();

    ::testing::internal::CaptureStdout();
    zorm_fs_list_protection_classes(tree.c_str(), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "file: " + base + "/a/secret 4\n");

    ::testing::internal::CaptureStdout();
    // With -1 nothing is filtered out. The order of directory entries is not fixed, so each
    // expected line is searched for and the output is not compared as a whole.
    zorm_fs_list_protection_classes(tree.c_str(), -1);
    const std::string all = ::testing::internal::GetCapturedStdout();
    for (const std::string& line : {" dir: " + base + " 0\n", " dir: " + base + "/a 2\n", " dir: " + base + "/a/b 0\n",
                                   "file: " + base + "/plain 0\n", "file: " + base + "/a/secret 4\n",
                                   "file: " + base + "/a/b/other 3\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line << all;

    ::testing::internal::CaptureStdout();
    zorm_fs_list_protection_classes((tree / "missing").c_str(), -1);
    zorm_fs_list_protection_classes(nullptr, -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A path that cannot be examined gives -1, which keeps it apart from 0, the answer for an
    // existing file with no class attribute.
    EXPECT_EQ(zorm_fs_protection_class((tree / "missing").c_str()), -1);
}

TEST_F(FsDiagnosticsTest, WalkSkipsADirectoryWhenAsked) {
    file(tree / "a" / "inside", -1);
    file(tree / "top", -1);
    struct Seen {
        std::vector<std::string> files;
    } seen;
    // The first callback is asked about directories, and false keeps the walk out of one. The
    // second receives the files. Skipping "a" hides "inside" but is no error, so the walk still
    // returns true.
    ASSERT_TRUE(zorm_fs_walk(
        tree.c_str(), [](const char* path, void*) { return fs::path(path).filename() != "a"; },
        [](const char* path, void* context) {
            static_cast<Seen*>(context)->files.push_back(fs::path(path).filename().string());
        },
        &seen));
    EXPECT_EQ(seen.files, std::vector<std::string>{"top"});
}

TEST_F(FsDiagnosticsTest, AllowListEntriesUnderAVolume) {
    // Only this entry of the lists is created. The others are missing on purpose, which gives the
    // test one line of each sort: a found entry and failed stats.
    fs::create_directories(root.path() / "etc/arvenel");
    ::testing::internal::CaptureStdout();
    zorm_fs_check_user_home(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    const std::string base = fs::canonical(root.path()).string();
    ::testing::internal::CaptureStdout();
    // Entries that cannot be examined are reported in the output only. The result is still 0, so
    // it cannot serve as a check that everything was present.
    EXPECT_EQ(zorm_fs_check_system_volume(root.path().c_str()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    struct stat status;
    ASSERT_EQ(::stat((base + "/etc/arvenel").c_str(), &status), 0);
    // The line's mode is the status's whole mode, as "%o" prints it: a
    // directory's begins with its type, 040000.
    char mode[16];
    // With permissions 0755, for example, the text is "40755": "%o" prints no leading zero, so the
    // prefix to look for is "40".
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(status.st_mode));
    EXPECT_EQ(std::string(mode).rfind("40", 0), 0u) << mode;
    EXPECT_NE(out.find(base + "/etc/arvenel: mode=" + mode + ", u/g=" + std::to_string(status.st_uid) + ":" +
                       std::to_string(status.st_gid) + " class=0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("stat failed: " + base + "/var/tmp\n"), std::string::npos);
    EXPECT_NE(out.find("stat failed: " + base + "/mobile/.config\n"), std::string::npos) << "user entries under mobile";

    ::testing::internal::CaptureStdout();
    zorm_fs_print_allow_lists();
    const std::string lists = ::testing::internal::GetCapturedStdout();
    // Here rfind with position 0 is a test for a prefix: it fixes both the heading and the first
    // entry. The listing prints <var> and <user> in place of real directories, so it does not
    // depend on a volume.
    EXPECT_EQ(lists.rfind("shared allow list:\n<var>/etc/arvenel\n", 0), 0u) << lists;
    EXPECT_EQ(lists.find("<var>/var/tmp"), std::string::npos) << "skipped entries are not listed";
    EXPECT_NE(lists.find("user allow list:\n<user>/.config\n"), std::string::npos);
}

TEST_F(FsDiagnosticsTest, RestoreBagIsWrittenWholePrivateAndOfClassFour) {
    const fs::path bag = tree / "restore.bag";
    const std::string bytes(100000, 'r');
    ASSERT_TRUE(zorm_write_restore_bag_file(bag.c_str(), bytes.data(), bytes.size()));
    EXPECT_EQ(fs::file_size(bag), bytes.size());
    // Read and write for the owner and nothing else. The mask drops bits outside the rwx groups
    // before comparing.
    EXPECT_EQ(fs::status(bag).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(zorm_fs_protection_class(bag.c_str()), 4);

    std::uint8_t* out = nullptr;
    std::size_t length = 0;
    // The reader allocates the buffer, and the caller releases it with free. The string is built
    // with an explicit length, so nothing relies on a terminator behind the data.
    ASSERT_TRUE(zorm_read_file(bag.c_str(), &out, &length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), bytes);
    std::free(out);

    // Rewriting truncates and makes an open file private again.
    fs::permissions(bag, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The mode given when a file is opened applies only if the file is created. An existing bag
    // with group read must therefore have its permissions changed explicitly. The size going from
    // 100000 to 2 shows that the old contents are cut off.
    ASSERT_TRUE(zorm_write_restore_bag_file(bag.c_str(), "ab", 2));
    EXPECT_EQ(fs::file_size(bag), 2u);
    EXPECT_EQ(fs::status(bag).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FsDiagnosticsTest, AShortWriteIsNotSuccess) {
    // With the file-size limit at 10 bytes the first write stops short at 10
    // and the next one fails: the bag is not on disk whole, so it is a failure.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // EFBIG instead, and the function under test can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise
    // the soft one again afterwards.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::log::Capture capture;
    const std::string bytes(100, 'b');
    // The result is kept and checked later, because the limit applies to each file the process
    // writes. It and the signal handler must be restored before an expectation can fail and print.
    const bool written = zorm_write_restore_bag_file((tree / "short.bag").c_str(), bytes.data(), bytes.size());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(logged(capture, "failed to write restore bag to disk File too large\n"));
    // The ten bytes that were written stay on disk. A failed call does not remove the file, so its
    // existence proves nothing about a complete bag.
    EXPECT_EQ(fs::file_size(tree / "short.bag"), 10u);
}

TEST_F(FsDiagnosticsTest, RestoreBagRefusesALinkAndFailuresAreLogged) {
    const fs::path target = file(tree / "target", -1);
    const fs::path link = tree / "link";
    fs::create_symlink(target, link);
    platform::log::Capture capture;
    // The link is refused while opening, with the ELOOP text in the log. The target keeps its
    // single byte, so it was neither truncated nor written through the link.
    EXPECT_FALSE(zorm_write_restore_bag_file(link.c_str(), "x", 1));
    EXPECT_TRUE(logged(capture, "could not create file: " + link.string() + " (Too many levels of symbolic links)\n"));
    EXPECT_EQ(fs::file_size(target), 1u);
    EXPECT_FALSE(zorm_write_restore_bag_file(nullptr, "x", 1));

    std::uint8_t* out = nullptr;
    std::size_t length = 7;
    EXPECT_FALSE(zorm_read_file((tree / "missing").c_str(), &out, &length));
    EXPECT_TRUE(logged(capture, "could not open file: " + (tree / "missing").string() + " (No such file or directory)\n"));
    std::ofstream(tree / "empty").close();
    // An empty file is a success with length 0 and a buffer that is not null, which the caller
    // must free like any other. Starting the length at 7 shows that it is really set.
    ASSERT_TRUE(zorm_read_file((tree / "empty").c_str(), &out, &length));
    EXPECT_EQ(length, 0u);
    EXPECT_NE(out, nullptr);
    std::free(out);
}

TEST_F(FsDiagnosticsTest, OptionNotSupported) {
    ::testing::internal::CaptureStdout();
    zorm_option_not_supported();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "This option not supported on this platform\n");
}

}  // namespace
}  // namespace keystore_test

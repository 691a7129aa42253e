// The tester's server-switch script runs with the setup application's rights,
// so it runs only from a file nobody but root could have written, reached
// without following a link, and its output counts only when the same file is
// still there afterwards. The owner rule is injected, so every case runs
// without root: the test's own uid plays root.

#include "app/window/HXServerSwitchScript.h"

#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

constexpr const char* kJson = R"({"services": []})";

bool ownedByTester(uid_t owner) { return owner == ::geteuid(); }
bool ownedByNobodyTrusted(uid_t) { return false; }

class ServerSwitchScriptTrustTest : public ::testing::Test {
protected:
    // The folder where a script that ran leaves its mark.
    ServerSwitchScriptTrustTest() { root.write("/tmp/.keep", ""); }

    // A script that leaves a mark when it runs, then prints `body`'s output.
    std::filesystem::path writeScript(std::string_view systemPath, mode_t mode, const std::string& body = "") {
        const auto path = root.write(systemPath, "#!/bin/sh\ntouch \"" + (root / "/tmp/ran").string() + "\"\n" +
                                                     body + "echo '" + kJson + "'\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
    bool ran() const { return root.exists("/tmp/ran"); }
    std::string refusalLine(std::string_view why) const {
        return "Not running " + (root / HXServerSwitchScript::kPath).string() + ": it is " + std::string(why);
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(ServerSwitchScriptTrustTest, AScriptOnlyRootCouldHaveWrittenRuns) {
    writeScript(HXServerSwitchScript::kPath, 0755);
    const auto output = HXServerSwitchScript::output(ownedByTester);
    ASSERT_TRUE(output.has_value());
    EXPECT_NE(output->find("services"), std::string::npos);
    EXPECT_TRUE(ran());
}

TEST_F(ServerSwitchScriptTrustTest, ScriptsOthersCouldHaveWrittenNeverRun) {
    struct Case {
        const char* what;
        std::function<void()> make;
        HXServerSwitchScript::OwnerCheck owner;
        const char* why;
    };
    const Case cases[] = {
        {"group-writable", [&] { writeScript(HXServerSwitchScript::kPath, 0775); }, ownedByTester,
         "writable by group or others"},
        {"writable by others", [&] { writeScript(HXServerSwitchScript::kPath, 0757); }, ownedByTester,
         "writable by group or others"},
        {"not owned by root", [&] { writeScript(HXServerSwitchScript::kPath, 0755); }, ownedByNobodyTrusted,
         "not owned by root"},
        {"a link to a trusted script",
         [&] {
             const auto target = writeScript("/usr/local/libexec/switch.sh", 0755);
             std::filesystem::create_directories((root / HXServerSwitchScript::kPath).parent_path());
             std::filesystem::create_symlink(target, root / HXServerSwitchScript::kPath);
         },
         ownedByTester, "a symbolic link"},
        {"a folder", [&] { std::filesystem::create_directories(root / HXServerSwitchScript::kPath); }, ownedByTester,
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "/usr/local");
        std::filesystem::remove(root / "/tmp/ran");
        capture.clear();
        c.make();
        EXPECT_TRUE(HXServerSwitchScript::exists());
        EXPECT_EQ(HXServerSwitchScript::output(c.owner), std::nullopt);
        EXPECT_FALSE(ran());
        EXPECT_TRUE(testing_support::logged(capture, refusalLine(c.why)));
        EXPECT_FALSE(HXServerSwitchScript::isTrusted(HXServerSwitchScript::location(), c.owner));
    }
}

TEST_F(ServerSwitchScriptTrustTest, AScriptReplacedWhileItRanGivesNothing) {
    // The file at the path is swapped for another one during the run.
    writeScript(HXServerSwitchScript::kPath, 0755,
                "cp \"$0\" \"$0.new\" && mv \"$0.new\" \"$0\"\n");
    EXPECT_EQ(HXServerSwitchScript::output(ownedByTester), std::nullopt);
    EXPECT_TRUE(ran());
    EXPECT_TRUE(testing_support::logged(capture, refusalLine("replaced by another file")));
}

}  // namespace

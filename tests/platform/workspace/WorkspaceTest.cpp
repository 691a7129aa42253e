/*
 * Starts real programs through the workspace and checks what reaches them and what comes back when
 * a start fails. The asynchronous open call is turned into a blocking one, and a small shell
 * script reports its arguments through a named pipe that the test reads to the end. Failures are
 * checked by error domain and code, and a missing application also by the record left in the
 * action log. The last test goes to the process launcher directly.
 */
#include "platform/process/ProcessLauncher.h"
#include "platform/process/Subprocess.h"
#include "platform/workspace/Workspace.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::workspace {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

struct Opened {
    std::optional<Error> error;
    std::int64_t pid = 0;
};

// The completion writes into a promise on this stack frame, so the function returns only after the
// answer has been stored.
Opened open(const std::string& path, const std::vector<std::string>& arguments) {
    std::promise<Opened> answer;
    auto future = answer.get_future();
    Workspace::openApplication(path, arguments, [&](std::optional<Error> error, std::int64_t pid) {
        answer.set_value({std::move(error), pid});
    });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
}

// Reads what the started program writes into the pipe until it closes it,
// waiting at most ten seconds for the real process.
std::string readAll(const stdfs::path& fifo) {
    // Opening a pipe for reading without blocking succeeds even when no writer is there yet; a
    // blocking open would hang the test if the program never started.
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::string text;
    // Before a writer has opened the pipe, a read returns 0 just as it does at the end. Zero
    // therefore counts as the end only once some data has arrived.
    bool writerSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms so that the deadline is looked at again even if nothing
        // arrives.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    ::close(fd);
    return text;
}

class WorkspaceTest : public ::testing::Test {
protected:
    // A program that writes its arguments, one per line, into the pipe.
    stdfs::path makeTool() {
        fifo_ = root_ / "/tmp/out.fifo";
        stdfs::create_directories(fifo_.parent_path());
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        // The redirection holds the script until the pipe has a reader, so no output is lost. The
        // final read fails when standard input is at its end, and only then is the stdin:eof line
        // printed.
        stdfs::path tool = root_.write("/Applications/Tool",
                                       "#!/bin/sh\nexec > '" + fifo_.string() +
                                           "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                           "read line || printf 'stdin:eof\\n'\n");
        ::chmod(tool.c_str(), 0755);
        return tool;
    }

    testing_support::TempRoot root_;
    stdfs::path fifo_;
};

TEST_F(WorkspaceTest, OpensTheProgramWithItsArgumentsAsTheyAre) {
    stdfs::path tool = makeTool();
    // A shell in between would split the argument with the space and run the one with the
    // substitution; both must arrive unchanged.
    Opened opened = open(tool.string(), {"-CorvanePersistence", "NO", "two words", "$(touch x); rm -rf ~"});
    ASSERT_FALSE(opened.error.has_value()) << opened.error->description();
    EXPECT_GT(opened.pid, 0);
    EXPECT_EQ(readAll(fifo_), "-CorvanePersistence\nNO\ntwo words\n$(touch x); rm -rf ~\nstdin:eof\n");
    EXPECT_FALSE(root_.exists("/var/log/arvenel/actions.jsonl")) << "a program that is there is not recorded";
}

TEST_F(WorkspaceTest, PathsThatCannotBeStartedAreErrors) {
    stdfs::path plain = root_.write("/Applications/NotExecutable", "data");
    ::chmod(plain.c_str(), 0644);
    stdfs::create_directories(root_ / "/Applications/Folder.app");
    ::chmod((root_ / "/Applications/Folder.app").c_str(), 0755);

    struct Case {
        std::string path;
        int code;
    };
    // A folder is refused with EACCES although its execute bits are set. Relative and empty paths
    // give EINVAL, not the ENOENT of an absolute path with nothing there.
    const Case cases[] = {
        {(root_ / "/Applications/Missing").string(), ENOENT},
        {plain.string(), EACCES},
        {(root_ / "/Applications/Folder.app").string(), EACCES},
        {"relative/Tool", EINVAL},
        {"", EINVAL},
    };
    for (const Case& c : cases) {
        Opened opened = open(c.path, {});
        ASSERT_TRUE(opened.error.has_value()) << c.path;
        EXPECT_EQ(opened.error->domain, process::Subprocess::kErrorDomain);
        EXPECT_EQ(opened.error->code, c.code) << c.path;
        EXPECT_EQ(opened.pid, 0);
    }
}

TEST_F(WorkspaceTest, AnApplicationThatIsNotThereIsRecorded) {
    const std::string missing = "/usr/lib/arvenel/Utilities/Terminal-not-installed";
    Opened opened = open(missing, {"-CorvanePersistence", "NO"});
    ASSERT_TRUE(opened.error.has_value());
    // Parsing the whole file as one JSON value also proves there is a single record, since a
    // second line would make the parse throw.
    auto line = nlohmann::json::parse(root_.read("/var/log/arvenel/actions.jsonl"));
    EXPECT_EQ(line["action"], "openApplication");
    EXPECT_EQ(line["path"], missing);
    EXPECT_EQ(line["arguments"], nlohmann::json::array({"-CorvanePersistence", "NO"}));
}

TEST(ProcessLauncher, ArgumentWithANulIsRefused) {
    Error error;
    // The explicit length 3 keeps the NUL inside the string. Passed on as a C string the argument
    // would end after the first letter, so the launch is refused instead.
    EXPECT_FALSE(process::ProcessLauncher::launch("/bin/true", {std::string("a\0b", 3)}, &error).has_value());
    EXPECT_EQ(error.code, EINVAL);
}

}  // namespace
}  // namespace platform::workspace

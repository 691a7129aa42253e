// DER the library produces, read back by a parser we did not write:
// `openssl asn1parse`, run as a process with a bounded wait.

#include "CorvaneKeyStore_libs/DerDict.h"
#include "CorvaneKeyStore_libs/DerKeys.h"
#include "CorvaneKeyStore_libs/ZormBackupBag.h"
#include "CorvaneKeyStore_libs/ZormProtection.h"
#include "KeyStoreFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

// Passed to posix_spawnp so that the child runs with the environment of the test process.
extern char** environ;

namespace keystore_test {
namespace {

// `started` stays false when the pipe or the spawn fails. `finished` means that reading ended
// before the deadline. `status` is the raw word from waitpid, to be read with WIFEXITED and
// WEXITSTATUS, and stays -1 when nothing was spawned.
struct ProcessRun {
    bool started = false;
    bool finished = false;
    int status = -1;
    std::string output;
};

// Runs `argv` with its standard output and error captured, waiting at most
// `timeout`; a process still running then is killed.
ProcessRun runProcess(std::vector<std::string> argv, std::chrono::milliseconds timeout) {
    ProcessRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawnp takes a null-terminated array of mutable pointers. They point into `argv`,
    // which is taken by value and so lives until the function returns.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed, or read would not see end of file after
    // the child exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    run.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        // The time left is worked out again on each pass, so output that trickles in cannot
        // stretch the wait beyond `timeout`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            run.finished = true;
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The kill comes before waitpid, which would otherwise block on a child that is still running.
    // Both paths reach waitpid, so no zombie is left behind.
    if (!run.finished) kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    return run;
}

// One line of asn1parse as "depth kind type[:value]".
std::vector<std::string> parsed(const std::string& output) {
    // The groups are depth, kind, type and optional value. "2:d=1  hl=2 l=   4 prim: OCTET STRING
    // :NaCl" becomes "1 prim OCTET STRING:NaCl"; offsets and lengths are dropped, so expectations
    // need not list them.
    static const std::regex line(R"(^\s*\d+:d=(\d+)\s+hl=\d+\s+l=\s*\d+\s+(cons|prim):\s+(.*?)\s*(?::(.*))?$)");
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            // A line of another shape leaves a marker instead of vanishing, so the comparison with
            // the expected list fails visibly.
            out.push_back("unparsed");
            continue;
        }
        // "OCTET STRING      [HEX DUMP]:..." reads as "OCTET STRING:[HEX DUMP]:...".
        std::string type = m[3].str();
        if (const auto dump = type.find("[HEX DUMP]"); dump != std::string::npos) {
            const auto end = type.find_last_not_of(' ', dump - 1);
            std::string joined = type.substr(0, end + 1);
            joined += ':';
            joined += type.substr(dump);
            type = joined;
        }
        std::string entry = m[1].str();
        for (const std::string& part : {m[2].str(), type}) {
            entry += ' ';
            entry += part;
        }
        // An element printed without a value gets no colon, which is how the tests tell an empty
        // OCTET STRING from a filled one.
        if (m[4].matched) {
            entry += ':';
            entry += m[4].str();
        }
        out.push_back(entry);
    }
    return out;
}

class Asn1ParseTest : public KeyStoreFixture {
protected:
    // asn1parse's reading of `der`; skips the test when openssl cannot run.
    std::vector<std::string> asn1parse(const Bytes& der) {
        const auto file = root / "der.bin";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before openssl opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der.data()),
                                                     static_cast<std::streamsize>(der.size()));
        ProcessRun run = runProcess({"openssl", "asn1parse", "-inform", "DER", "-in", file.string()},
                             std::chrono::seconds(20));
        // A missing program can show up as a spawn error or as a child that exits with 127, so
        // both count. Only a flag is set here because GTEST_SKIP returns from the function it
        // stands in; the test body has to issue it.
        if (!run.started || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 127)) {
            skipped = true;
            return {};
        }
        EXPECT_TRUE(run.finished) << "openssl did not finish in time";
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        return parsed(run.output);
    }
    bool skipped = false;
};

TEST_F(Asn1ParseTest, ParameterDictionary) {
    der_dict nested = {};
    // -129 needs two bytes in two's complement, FF 7F, and openssl prints it as a signed hex
    // magnitude: -81.
    ASSERT_EQ(der_dict_add_int(&nested, DER_KEY(kt), -129), 0);
    der_dict dict = {};
    ASSERT_EQ(der_dict_add_int(&dict, DER_KEY(iter), 1000), 0);
    ASSERT_EQ(der_dict_add_data(&dict, DER_KEY(salt), "NaCl", 4), 0);
    ASSERT_EQ(der_dict_add_bool(&dict, DER_KEY(f), true), 0);
    ASSERT_EQ(der_dict_add_string(&dict, DER_KEY(un), "setup"), 0);
    ASSERT_EQ(der_dict_add_dict(&dict, DER_KEY(o), &nested), 0);
    // 300 bytes (0x012C) go past the 127 that a one-byte DER length can hold, so the long length
    // form is exercised too.
    Bytes big(300, 0x01);
    ASSERT_EQ(der_dict_add_data(&dict, DER_KEY(pd), big.data(), big.size()), 0);
    std::uint8_t* der = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(der_dict_encode(&dict, &der, &length), 0);
    // Copied out so that the encoder's buffer can be freed at once.
    const Bytes bytes(der, der + length);
    std::free(der);
    der_dict_free(&dict);
    der_dict_free(&nested);

    const auto lines = asn1parse(bytes);
    if (skipped) GTEST_SKIP() << "openssl is not installed";
    std::string ones;
    for (int i = 0; i < 300; ++i) ones += "01";
    // The entries are expected in key order, f, iter, o, pd, salt, un, although they were added as
    // iter, salt, f, un, o, pd. True reads as 255 because DER writes it as FF, and 1000 reads as
    // 03E8.
    const std::vector<std::string> expected = {
        "0 cons SET",
        "1 cons SEQUENCE", "2 prim UTF8STRING:f", "2 prim BOOLEAN:255",
        "1 cons SEQUENCE", "2 prim UTF8STRING:iter", "2 prim INTEGER:03E8",
        "1 cons SEQUENCE", "2 prim UTF8STRING:o", "2 cons SET",
        "3 cons SEQUENCE", "4 prim UTF8STRING:kt", "4 prim INTEGER:-81",
        "1 cons SEQUENCE", "2 prim UTF8STRING:pd", "2 prim OCTET STRING:[HEX DUMP]:" + ones,
        "1 cons SEQUENCE", "2 prim UTF8STRING:salt", "2 prim OCTET STRING:NaCl",
        "1 cons SEQUENCE", "2 prim UTF8STRING:un", "2 prim UTF8STRING:setup",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Asn1ParseTest, ProtectionRequest) {
    writeState();
    queueProtectionReply(0);
    Bytes secret(200, 0x11);
    zorm_data d2 = {secret.data(), secret.size()};
    zorm_fv_context context = {{0, 12, 0}};
    ASSERT_EQ(zorm_fv_set_protection(&context, 7, 0, nullptr, &d2, nullptr, nullptr), 0u);
    // The bytes checked are those the call under test sent to the scripted service, not a separate
    // encoding made here.
    const auto request = protectionRequests().back().addressed;
    const auto lines = asn1parse(request);
    if (skipped) GTEST_SKIP() << "openssl is not installed";
    // The size is asserted before the lines are indexed, since a shorter list would be read out of
    // bounds.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "0 cons SEQUENCE");
    // The context's three words as stored: 0, 12, 0.
    EXPECT_EQ(lines[1], "1 prim OCTET STRING:[HEX DUMP]:0000000000000000" "0C00000000000000" "0000000000000000");
    // No value after the type means a zero-length string. The fourth line is compared only over
    // its first 31 characters, the length of the prefix up to the hex digits, so its content is
    // left open.
    EXPECT_EQ(lines[2], "1 prim OCTET STRING");
    EXPECT_EQ(lines[3].substr(0, 31), "1 prim OCTET STRING:[HEX DUMP]:");
    EXPECT_EQ(lines[4], "1 prim OCTET STRING");
}

TEST_F(Asn1ParseTest, BackupBagKey) {
    zorm_backup_bag_key record = {};
    record.iterations = 600000;
    std::memset(record.salt, 1, sizeof record.salt);
    Bytes der(zorm_backup_bag_encoded_size(&record));
    ASSERT_EQ(zorm_backup_bag_encode(&record, der.data(), der.size()), 0);
    const auto lines = asn1parse(der);
    if (skipped) GTEST_SKIP() << "openssl is not installed";
    // The fields carry context tags 0 to 5 minus the last, that is [0] to [4], and asn1parse names
    // such primitives by tag without showing their bytes. This checks order and nesting; the exact
    // bytes are checked in the round-trip test of the backup bag.
    const std::vector<std::string> expected = {
        "0 cons SEQUENCE",          "1 prim cont [ 0 ]", "1 prim cont [ 1 ]", "1 prim cont [ 2 ]",
        "1 prim cont [ 3 ]",        "1 prim cont [ 4 ]",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace keystore_test

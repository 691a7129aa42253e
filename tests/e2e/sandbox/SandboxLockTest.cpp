// The lock of a sandbox's pids file: a TERM that arrives while a shell of
// the script holds it runs a trap that changes the file again (a user
// session ending its display and buses). That trap must go on under the
// lock its own shell holds; waiting for the lock there waits for itself, and
// the whole sandbox then hangs until something kills it.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// The script's lock functions, taken from the script itself, in a shell that
// takes the lock, is sent a TERM, and whose trap takes the lock again.
const char* const kScenario = R"(
set -euo pipefail
sandbox=$1
source <(sed -n -e '/^say()/p' -e '/^pids_lock=$/,/^}/p' -e '/^unlock_pids()/,/^}/p' "$2")
declare -F lock_pids unlock_pids say >/dev/null
section() {
  local owner=0
  if lock_pids; then owner=1; fi
  echo "the trap's section ran"
  if ((owner)); then unlock_pids; fi
}
trap 'section; exit 143' TERM
lock_pids
kill -TERM $$
sleep 5
echo "the TERM was not heard"
)";

TEST(SandboxLock, ATermWhileTheLockIsHeldRunsItsTrapUnderThatLockInsteadOfWaitingForItself) {
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start("bash", {"-c", kScenario, "scenario", sandbox.path(),
                         QString::fromStdString(std::string(ARVENEL_SOURCE_DIR) + "/scripts/sandbox")});
    ASSERT_TRUE(shell.waitForStarted(10000));
    const bool ended = shell.waitForFinished(20000);
    if (!ended) {
        shell.kill();
        shell.waitForFinished(5000);
    }
    const std::string output = shell.readAll().toStdString();
    ASSERT_TRUE(ended) << "the shell waited for its own lock: " << output;
    EXPECT_EQ(shell.exitCode(), 143) << output;
    EXPECT_NE(output.find("the trap's section ran"), std::string::npos) << output;
    EXPECT_EQ(output.find("not heard"), std::string::npos) << output;
}

}  // namespace

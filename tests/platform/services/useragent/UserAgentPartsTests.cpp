// The parts of the stand-in agent, without a bus: the password throttle on a
// manual clock, the per-user record's two forms, the names and domains the
// agent accepts from callers, and the scripted answers.

#include "support/TempRoot.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/useragent/PasswordChecker.h"
#include "platform/services/useragent/PasswordFailureFile.h"
#include "platform/services/useragent/PasswordThrottle.h"
#include "platform/services/useragent/PerUserRecord.h"
#include "platform/services/useragent/UserAgentAnswers.h"
#include "platform/services/useragent/UserAgentContract.h"
#include "platform/services/useragent/UserAgentService.h"
#include "platform/services/useragent/UserDefaults.h"
#include "platform/services/useragent/UserHomeFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>
#include <sys/stat.h>

using namespace platform;
using namespace platform::services::useragent;
using namespace std::chrono_literals;

namespace {

// ---------------------------------------------------------------------------
// Throttling

TEST(PasswordThrottleTest, TheDelayDoublesAfterEachFailureUpToAMinute) {
    // From the first failure on the delay is 500 ms doubled for each further one: seven failures
    // give 500 * 64 = 32000 ms. Eight would give 64000 ms and are cut to 60000. The row with 1000
    // failures makes sure that the doubling cannot overflow into a short delay.
    const std::vector<std::pair<std::size_t, Duration>> table = {
        {0, 0ms},     {1, 500ms},   {2, 1000ms},  {3, 2000ms},  {4, 4000ms},    {5, 8000ms},
        {6, 16000ms}, {7, 32000ms}, {8, 60000ms}, {9, 60000ms}, {1000, 60000ms},
    };
    for (const auto& [failures, delay] : table)
        EXPECT_EQ(PasswordThrottle::delayAfterFailures(failures), delay) << failures;
}

// Runs a checker on a serial queue and a clock that moves only when a test advances it, so waits
// of many seconds take no real time and can be measured exactly.
class PasswordCheckerTest : public ::testing::Test {
protected:
    // The clock is installed for the whole process, so TearDown() has to take it out again before
    // another test runs.
    void SetUp() override { Clock::install(clock); }
    void TearDown() override { Clock::install(nullptr); }

    void check(const char* password) {
        checker->check(Secret(password), [this](bool right) {
            // The answer can arrive on the queue's thread while the test reads the list, hence the
            // lock here and in settle().
            std::lock_guard lock(mutex);
            answers.push_back(right);
        });
    }
    // Lets the checker's queue run what it has been handed.
    std::vector<bool> settle() {
        // An empty block run synchronously on a serial queue returns only after the blocks queued
        // before it have finished. A check that is still waiting for the clock is not waited for,
        // which is how a test can see that it has no answer yet.
        queue->sync([] {});
        std::lock_guard lock(mutex);
        return answers;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QueuePtr queue = DispatchQueue::makeSerial("test.passwords");
    // Counts the passwords that actually reach the verifier, which tells a check that is held back
    // from one that was tried and failed. Atomic because the verifier runs away from the test's
    // thread.
    std::atomic<int> verified{0};
    // Declared after `queue`, which its initialiser uses.
    std::shared_ptr<PasswordChecker> checker = std::make_shared<PasswordChecker>(
        [this](const Secret& password) {
            ++verified;
            return password.reveal() == "right";
        },
        queue);
    std::mutex mutex;
    std::vector<bool> answers;
};

TEST_F(PasswordCheckerTest, AfterAFailureTheNextCheckWaitsAndTheRightPasswordStillGetsThrough) {
    check("wrong");
    EXPECT_EQ(settle(), std::vector<bool>{false});

    check("right");
    EXPECT_EQ(settle(), std::vector<bool>{false});  // waiting, not refused
    // Still one: the waiting password has not been shown to the verifier.
    EXPECT_EQ(verified.load(), 1);
    // The delay after one failure is 500 ms. Stopping at 499 and then adding 1 pins the boundary
    // to the millisecond.
    clock->advance(499ms);
    EXPECT_EQ(settle(), std::vector<bool>{false});
    clock->advance(1ms);
    EXPECT_EQ(settle(), (std::vector<bool>{false, true}));

    // Success clears the count: the next check runs at once.
    check("wrong");
    EXPECT_EQ(settle(), (std::vector<bool>{false, true, false}));
    // One and not two: the success in between set the count back to zero before this failure was
    // added.
    EXPECT_EQ(checker->throttle().failures(), 1u);
}

TEST_F(PasswordCheckerTest, RepeatedGuessesWaitLongerEachTimeButNeverMoreThanTheCap) {
    Duration waited{};
    for (int attempt = 0; attempt < 8; ++attempt) {
        check("guess");
        std::size_t expected = static_cast<std::size_t>(attempt) + 1;
        // Move time in small steps until the guess is answered.
        Duration thisWait{};
        // settle() comes before each step, so a guess that needs no wait measures 0 ms. The 100 ms
        // step divides every delay met here; a step of 300 ms would measure the first 500 ms delay
        // as 600.
        while (settle().size() < expected) {
            clock->advance(100ms);
            thisWait += 100ms;
            // Also ends the loop if an answer never comes.
            ASSERT_LE(thisWait, PasswordThrottle::kMaximumDelay) << "attempt " << attempt;
        }
        // `attempt` equals the number of failures before this guess: the guess with attempt 3
        // follows three failures and waits 2000 ms.
        EXPECT_EQ(thisWait, PasswordThrottle::delayAfterFailures(static_cast<std::size_t>(attempt)));
        waited += thisWait;
    }
    EXPECT_EQ(verified.load(), 8);
    // The sum is 63500 ms. Eight guesses do not reach the cap, since the last of them waits 32000
    // ms.
    EXPECT_EQ(waited, 0ms + 500ms + 1000ms + 2000ms + 4000ms + 8000ms + 16000ms + 32000ms);
}

TEST_F(PasswordCheckerTest, TheEmptyPasswordIsNeverRightAndIsNoGuess) {
    check("wrong");
    check("");
    // Answered at once, although a guess would now wait.
    EXPECT_EQ(settle(), (std::vector<bool>{false, false}));
    // The empty password never reached the verifier, and the next line shows that it did not
    // lengthen the wait either.
    EXPECT_EQ(verified.load(), 1);
    EXPECT_EQ(checker->throttle().failures(), 1u);
}

// The count of guesses outlives an agent: a new checker on the same file
// waits as long as the last one would have.
class PasswordFailureFileTest : public PasswordCheckerTest {
protected:
    // Opens the failure file of the same user each time, so the count in that file is what passes
    // from one checker to the next. The queue and the verifier are the fixture's own.
    std::shared_ptr<PasswordChecker> restartedChecker() {
        auto file = PasswordFailureFile::open(501);
        EXPECT_NE(file, nullptr);
        return std::make_shared<PasswordChecker>(
            [this](const Secret& password) {
                ++verified;
                return password.reveal() == "right";
            },
            queue, std::move(file));
    }
    // Advances the clock in steps until the checks handed over are answered.
    Duration waitFor(std::size_t answered) {
        Duration waited{};
        // The upper bound ends the loop shortly after the longest possible delay if an answer
        // never comes; the caller's comparison then fails instead of the test hanging.
        while (settle().size() < answered && waited <= PasswordThrottle::kMaximumDelay) {
            clock->advance(100ms);
            waited += 100ms;
        }
        return waited;
    }
    // Places the service's state directory below a temporary directory, so `root` reads and writes
    // the same file that PasswordFailureFile::open() uses.
    testing_support::TempRoot root;
};

TEST_F(PasswordFailureFileTest, ARestartedAgentKeepsTheCountAndTheWait) {
    // Replaces the fixture's checker, which has no file behind it.
    checker = restartedChecker();
    for (std::size_t guess = 1; guess <= 3; ++guess) {
        check("guess");
        // Each guess must be answered before the next is handed over. The argument is the total
        // number of answers so far, not the number still to come.
        waitFor(guess);
    }
    EXPECT_EQ(checker->throttle().failures(), 3u);
    EXPECT_EQ(root.read("/var/lib/arvenel/services/state/corvane.hxuseragent.uid501.failures"), "3\n");

    checker = restartedChecker();  // the agent ended and another started
    EXPECT_EQ(checker->throttle().failures(), 3u);
    check("right");
    // Three answers are there already, so the right password is the fourth. Its wait is the 2000
    // ms due after three failures, although this checker has seen none of them itself.
    EXPECT_EQ(waitFor(4), PasswordThrottle::delayAfterFailures(3));
    EXPECT_EQ(settle().back(), true);
    // Success writes a zero to the file rather than only clearing the count in memory, so a later
    // restart begins without a wait too.
    EXPECT_EQ(root.read("/var/lib/arvenel/services/state/corvane.hxuseragent.uid501.failures"), "0\n");
}

TEST_F(PasswordFailureFileTest, ADamagedCountIsTakenAsTheCap) {
    // Text that is no number, a negative number, and one too large for any integer type in use.
    for (const char* damaged : {"many\n", "-1\n", "99999999999999999999999999\n"}) {
        // The mode is set to 0600 right after writing, so that open() accepts the file and only
        // its content is put to the test.
        auto path = root.write("/var/lib/arvenel/services/state/corvane.hxuseragent.uid501.failures", damaged);
        ::chmod(path.c_str(), 0600);
        // A damaged count leads to the longest wait, not to none.
        EXPECT_EQ(restartedChecker()->throttle().failures(), PasswordThrottle::failuresAtCap()) << damaged;
    }
}

TEST_F(PasswordFailureFileTest, AFileAnotherCouldWriteIsNotTrusted) {
    // The content is a valid count, so the refusal that follows can come only from the 0666 mode.
    auto path = root.write("/var/lib/arvenel/services/state/corvane.hxuseragent.uid501.failures", "0\n");
    ::chmod(path.c_str(), 0666);
    Error error;
    EXPECT_EQ(PasswordFailureFile::open(501, &error), nullptr);
    // The name has to be free before the link can be created. The link then shows that open()
    // refuses it instead of reading what it points to.
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/etc/passwd", path);
    EXPECT_EQ(PasswordFailureFile::open(501, &error), nullptr);
}

// ---------------------------------------------------------------------------
// The per-user record

class PerUserRecordTest : public ::testing::Test {
protected:
    // Returns a new handle to the same domain at each call, so a test can store through one and
    // read the result back through another.
    Preferences domain() { return Preferences("corvane.Arvenel", PrefUser::Current, PrefHost::Any, "/home/ada"); }
    // Preferences keeps state for the whole process. Without the reset, values from one test could
    // show up in the next, which has a root of its own.
    void TearDown() override { Preferences::resetProcessState(); }
    testing_support::TempRoot root;
};

TEST_F(PerUserRecordTest, TheTableHasFiftyKeysOfWhichFortyThreeAreStored) {
    const auto& fields = PerUserRecord::fields();
    EXPECT_EQ(fields.size(), 50u);
    // The seven that are not stored match in number the skip flags listed below.
    EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [](const auto& f) { return f.stored; }), 43);
    EXPECT_EQ(std::count_if(fields.begin(), fields.end(), [](const auto& f) { return f.alwaysInForm; }), 3);
    for (const char* key : {"SkipTempra", "SkipAccessibility", "SkipAppearance", "SkipExpressLanguage",
                            "SkipPreferredLanguage", "SkipSpokenLanguage", "SkipKeyboards"})
        EXPECT_TRUE(PerUserRecord::isCarriedSkipFlag(key)) << key;
    // The name alone does not decide: this key begins with "Skip" like the others but is not one
    // of the carried flags.
    EXPECT_FALSE(PerUserRecord::isCarriedSkipFlag("SkipFirstLoginOptimization"));
}

TEST_F(PerUserRecordTest, StoringKeepsAbsentObjectsAndReadsValuesOfTheWrongTypeAsAbsent) {
    PerUserRecord record(domain());
    ASSERT_TRUE(record.store(Value::dictionary({{"LastSeenMurrinProductVersion", "15.0"},
                                                {"DidSeeMurrinSetup", true},
                                                {"MiniDrummetLaunchReason", 0},
                                                {"SkipKeyboards", true}})));
    // The second store leaves out "LastSeenMurrinProductVersion", which survives, and
    // "DidSeeMurrinSetup", which is not in the form afterwards. The date has the wrong type and is
    // treated as if it had not been given, without making the store fail.
    ASSERT_TRUE(record.store(Value::dictionary({{"InitialAccountSetupDate", "not a date"},
                                                {"MiniDrummetLaunchReason", 5}})));
    Value form = record.dictionaryForm({});
    // The two flags that are false here were never stored: some fields appear in the form even
    // without a value.
    EXPECT_EQ(form, Value::dictionary({{"LastSeenMurrinProductVersion", "15.0"},
                                       {"MiniDrummetLaunchReason", 5},
                                       {"MiniDrummetLaunchedPostMigration", false},
                                       {"MiniDrummetShouldLaunchToResumeSetup", false}}));
    Dictionary stored = domain().storedValues();
    // store() accepted the dictionary with this flag in it, yet the flag itself is not written to
    // the domain.
    EXPECT_EQ(stored.count("SkipKeyboards"), 0u);
    EXPECT_EQ(stored.count("InitialAccountSetupDate"), 0u);
    EXPECT_EQ(stored.at("MiniDrummetLaunchReason"), Value(5));
    EXPECT_FALSE(record.store(Value::array({})));
}

// ---------------------------------------------------------------------------
// What callers may name

TEST(UserHomeFilesTest, OnlyPlainNamesAreAccepted) {
    // Only the last component of a path counts, so "/a/../../etc/passwd" yields "passwd" and the
    // dots before it have no effect. That component is then refused if it is empty, "..", starts
    // with a dot, holds a control character or is too long, as with 300 letters.
    const std::vector<std::pair<std::string, std::optional<std::string>>> paths = {
        {"/Users/ada/Library/Picture.heic", "Picture.heic"},
        {"Avatar.png", "Avatar.png"},
        {"/a/../../etc/passwd", "passwd"},
        {"/tmp/folder/", std::nullopt},
        {"", std::nullopt},
        {"/tmp/..", std::nullopt},
        {"/tmp/.hidden", std::nullopt},
        {std::string("bad\nname"), std::nullopt},
        {std::string(300, 'a'), std::nullopt},
    };
    for (const auto& [path, name] : paths)
        EXPECT_EQ(UserHomeFiles::plainNameOfPath(path), name) << path;
}

TEST(UserHomeFilesTest, AHomeThatIsALinkIsNotWrittenInto) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/elsewhere");
    std::filesystem::create_directories(root / "/home");
    // The link leads to a real, empty directory, so anything written through it would be found
    // there afterwards.
    std::filesystem::create_directory_symlink(root / "/elsewhere", root / "/home/ada");
    UserHomeFiles files(root / "/home/ada", ::getuid());
    Error error;
    EXPECT_FALSE(files.writePicture("UserPicture", Data{1, 2, 3}, &error));
    EXPECT_TRUE(std::filesystem::is_empty(root / "/elsewhere"));
    EXPECT_FALSE(files.writePicture("UserPicture", Data{}, &error));
}

TEST(UserDefaultsTest, OnlyTheListedDomainsAndSaneKeysAreReachable) {
    testing_support::TempRoot root;
    std::filesystem::create_directories(root / "/home/ada");
    UserDefaults defaults("/home/ada");
    Error error;
    EXPECT_TRUE(defaults.writeBool(true, "MiniDrummetLaunch", "corvane.loginwindow", &error));
    EXPECT_EQ(defaults.readBool("MiniDrummetLaunch", "corvane.loginwindow"), std::optional<bool>(true));
    // The first name only extends "corvane.Arvenel" by one character, and the second puts a path
    // in front of a domain that is accepted above; a match on part of the name would let them
    // through.
    for (const char* domain : {"corvane.Arvenel2", "../corvane.loginwindow", "", "com.example.other"}) {
        EXPECT_FALSE(defaults.writeBool(true, "Key", domain, &error)) << domain;
        EXPECT_EQ(error.domain, "corvane.hxuseragent");
        EXPECT_EQ(defaults.readBool("Key", domain), std::nullopt) << domain;
    }
    EXPECT_FALSE(defaults.writeBool(true, "", "corvane.loginwindow", &error));
    // The hex escape ends before "k", which is no hex digit, so the key holds the control
    // character 0x01.
    EXPECT_FALSE(defaults.writeBool(true, "bad\x01key", "corvane.loginwindow", &error));
    Dictionary many;
    // Keys "k0" to "k599" are harmless one by one; it is their number that is tried here.
    for (int i = 0; i < 600; ++i)
        many["k" + std::to_string(i)] = i;
    EXPECT_FALSE(defaults.writeValues(many, "corvane.universalaccess", &error));
    Preferences::resetProcessState();
}

// ---------------------------------------------------------------------------
// Scripted answers

TEST(UserAgentAnswersTest, RepliesAreConvertedToTheReplyTypesOrRefused) {
    using ipc::WireType;
    const std::vector<WireType> status = {WireType::Int64, WireType::Object, WireType::Object};
    // The entries are matched to the types by position: 2 for the integer, then the list and the
    // dictionary for the two objects.
    auto converted = UserAgentAnswers::repliesOfTypes(Value::array({2, Value::array(), Value::dictionary()}), status);
    ASSERT_TRUE(converted);
    EXPECT_EQ(std::get<std::int64_t>((*converted)[0]), 2);

    // Text is not turned into a number, and on the next line a reply with too few values is
    // refused rather than filled up.
    EXPECT_FALSE(UserAgentAnswers::repliesOfTypes(Value::array({"two", Value::array(), Value()}), status));
    EXPECT_FALSE(UserAgentAnswers::repliesOfTypes(Value::array({2}), status));
    // A one-value reply may stand alone; a one-object reply is the value itself.
    EXPECT_TRUE(UserAgentAnswers::repliesOfTypes(Value(true), {WireType::Bool}));
    // An array could mean a list of replies or the reply itself. For a single object it is taken
    // whole, so the two numbers are not mistaken for two replies.
    auto array = UserAgentAnswers::repliesOfTypes(Value::array({1, 2}), {WireType::Object});
    ASSERT_TRUE(array);
    EXPECT_EQ(std::get<Value>((*array)[0]), Value::array({1, 2}));
    // Errors as dictionaries; secrets cannot be scripted.
    auto error = UserAgentAnswers::repliesOfTypes(Value::dictionary({{"Domain", "corvane.test"}, {"Code", 7}}),
                                                  {WireType::Error});
    ASSERT_TRUE(error);
    EXPECT_EQ(std::get<std::optional<Error>>((*error)[0])->code, 7);
    EXPECT_FALSE(UserAgentAnswers::repliesOfTypes(Value("hunter2"), {WireType::SecretString}));
    // Null is the one thing a script may give for a secret; text is refused on the line above.
    EXPECT_TRUE(UserAgentAnswers::repliesOfTypes(Value(), {WireType::SecretString}));
    // A negative number is refused instead of wrapping round to a huge unsigned one.
    EXPECT_FALSE(UserAgentAnswers::repliesOfTypes(Value(-1), {WireType::UInt64}));
}

TEST(UserAgentAnswersTest, ASequenceAnswersInTurnAndRepeatsItsLastStep) {
    testing_support::TempRoot root;
    Value replies = Value::dictionary(
        {{"isVexaEnabled:", Value::dictionary({{"Sequence", Value::array({false, true})}})},
         {"screenLockIsEnabled:", "not a boolean"}});
    Value answers = Value::dictionary({{"Replies", replies}, {"Fail", Value::array({"logoutOfCirrant:"})}});
    root.write("/var/lib/arvenel/services/corvane.hxuseragent.plist", plist::serialize(answers));
    UserAgentAnswers agentAnswers;
    const auto& member = UserAgentContract::operationForSelector("isVexaEnabled:")->member;
    std::vector<bool> seen;
    // Four calls on a sequence of two steps: the first gives false, the second true, and the third
    // and fourth repeat the last step.
    for (int i = 0; i < 4; ++i)
        seen.push_back(std::get<bool>(agentAnswers.scriptedReply(member)->at(0)));
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, true}));
    // No reply can mean that nothing is scripted or that the script does not fit the reply type.
    // This flag tells the two apart.
    bool misfit = false;
    const auto& screenLock = UserAgentContract::operationForSelector("screenLockIsEnabled:")->member;
    EXPECT_FALSE(agentAnswers.scriptedReply(screenLock, &misfit));
    EXPECT_TRUE(misfit);
    EXPECT_TRUE(agentAnswers.isScriptedToFail("logoutOfCirrant:"));
    // Failing and holding are scripted separately; a selector listed under "Fail" is not held.
    EXPECT_FALSE(agentAnswers.isScriptedToHold("logoutOfCirrant:"));
}

TEST(UserAgentAnswersTest, ADelayIsAPositiveNumberOfSecondsAndAlwaysEnds) {
    using std::chrono::milliseconds;
    testing_support::TempRoot root;
    Value delays = Value::dictionary({{"doVeskWithCompletion:", 45},
                                      {"runFLOWithCompletionHandler:", 2.5},
                                      {"userIsAdmin:", 0},
                                      {"isVexaEnabled:", -3},
                                      {"screenLockIsEnabled:", "ten"},
                                      {"getAllottedFLOTime:", 86400}});
    root.write("/var/lib/arvenel/services/corvane.hxuseragent.plist",
               plist::serialize(Value::dictionary({{"Delay", delays}})));
    UserAgentAnswers answers;
    // Whole and fractional seconds both work, so 2.5 becomes 2500 ms. The 86400 seconds are cut to
    // kLongestDelay, while zero, a negative number, text and a selector without an entry all give
    // no delay.
    const struct {
        const char* selector;
        std::optional<Duration> delay;
    } cases[] = {
        {"doVeskWithCompletion:", std::chrono::seconds(45)},
        {"runFLOWithCompletionHandler:", milliseconds(2500)},
        {"getAllottedFLOTime:", UserAgentAnswers::kLongestDelay},
        {"userIsAdmin:", std::nullopt},
        {"isVexaEnabled:", std::nullopt},
        {"screenLockIsEnabled:", std::nullopt},
        {"getUserHome:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answers.scriptedDelay(c.selector), c.delay) << c.selector;

    // The same `answers` object is asked again after the file is rewritten and must go by the new
    // content: the 45 seconds from before are gone.
    root.write("/var/lib/arvenel/services/corvane.hxuseragent.plist",
               plist::serialize(Value::dictionary({{"Delay", Value::array({"doVeskWithCompletion:"})}})));
    EXPECT_EQ(answers.scriptedDelay("doVeskWithCompletion:"), std::nullopt) << "a list names no seconds";
}

// ---------------------------------------------------------------------------
// The contract and the service

TEST(UserAgentContractTest, EveryOperationHasADefaultOfItsReplyTypesAndTheServiceServesThemAll) {
    const auto& operations = UserAgentContract::operations();
    // Pins the size of the contract; adding or removing an operation means changing this number as
    // well.
    ASSERT_EQ(operations.size(), 118u);
    for (const AgentOperation& operation : operations) {
        SCOPED_TRACE(operation.member.selector);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(operation.defaultReply.size(), operation.member.reply.size());
        for (std::size_t i = 0; i < operation.defaultReply.size(); ++i)
            EXPECT_EQ(ipc::wireTypeOf(operation.defaultReply[i]), operation.member.reply[i]);
    }
    directory::UserRecord record;
    record.shortName = "ada";
    record.uid = 501;
    record.gid = 20;
    record.home = "/home/ada";
    UserAgentService service{TargetUser(record, true)};
    // Handlers are looked up by the member name used on the bus, not by the selector; the call
    // below shows the difference, with "getUserHome_" where the selector ends in a colon.
    for (const AgentOperation& operation : operations)
        EXPECT_NE(service.interface().handlerForMember(operation.member.memberName()), nullptr)
            << operation.member.selector;
    // Only the trampoline that started it, and only as root or the agent's user.
    ipc::CallContext stranger{0, ":1.99", "getUserHome_", {}};
    // This test never tells the service of a trampoline, so the caller at ":1.99" is not one it
    // knows.
    EXPECT_FALSE(service.mayCall(stranger));
}

}  // namespace

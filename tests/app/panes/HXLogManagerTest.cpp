/*
 * Tests the shared log manager: which lines a call sends to the system log and the legacy log, how
 * two plist files decide the legacy switch, and how errors are worded for the log. The manager
 * settles its build facts when it is first created, so a test writes its files below a fresh root
 * first and touches the manager, directly or through a free function, only afterwards. The capture
 * sees both logs, including what creation itself logs, so several tests clear it once the manager
 * exists. Switching legacy logging on takes a debug file owned by root, and without that privilege
 * the tests skip or check less.
 */
#include "app/panes/HXLogManager.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using platform::Value;
using platform::log::Level;

class HXLogManagerTest : public ::testing::Test {
protected:
    // The shared instance outlives a test, so it is dropped on both sides: before, so that this
    // test's files are the ones read, and after, so that no later test inherits an instance built
    // from this root.
    void SetUp() override { HXLogManager::resetSharedManagerForTesting(); }
    void TearDown() override { HXLogManager::resetSharedManagerForTesting(); }

    // Marks the build as internal. It has an effect only if it runs before the manager is first
    // created, or if a reset follows.
    void makeInternalBuild() {
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel"})}})));
    }
    // The debug file as root installs it; only root can make one that counts.
    void writeLegacySwitch(const Value& value) {
        auto p = root.write("/var/db/.CorvaneSetupDebugInitialization",
                            platform::plist::serialize(Value::dictionary({{"LegacyLoggingEnabled", value}})));
        // A failed assertion here ends only this helper, not the test that called it; the failure
        // is still recorded.
        ASSERT_EQ(::chown(p.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
    }
    static bool isRoot() { return ::geteuid() == 0; }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(HXLogManagerTest, LinesByTypeAndLegacySwitch) {
    struct Case {
        bool legacy;
        int type;
        // Empty means that no legacy line is expected.
        std::optional<int> legacyPriority;
    };
    // With the switch on, type 0 arrives with priority 119 and type 1 with 115, while type 2 stays
    // out of the legacy log. With the switch off no type gets there, though the system log has its
    // line in all six cases.
    const Case cases[] = {
        {false, 0, std::nullopt}, {false, 1, std::nullopt}, {false, 2, std::nullopt},
        {true, 0, 119},           {true, 1, 115},           {true, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "legacy " << c.legacy << ", type " << c.type);
        // The skip leaves the whole test, not just this case. The three cases with the switch off
        // stand first in the table, so they have run by then even without root.
        if (c.legacy && !isRoot()) {
            GTEST_SKIP() << "the legacy switch needs a debug file owned by root";
        }
        // The switch is fixed at creation, so each case needs a new instance, and its files must
        // be in place before sharedManager() is called below.
        HXLogManager::resetSharedManagerForTesting();
        makeInternalBuild();
        if (c.legacy) writeLegacySwitch(true);
        HXLogManager& manager = HXLogManager::sharedManager();
        ASSERT_EQ(manager.legacyLoggingEnabled(), c.legacy);
        // Drops the line that creation logs about the switch, and whatever an earlier case left,
        // so that exactly one entry can be expected.
        capture.clear();

        manager.logType(c.type, "-[PelwickWindowController _didClickContinue:]", 812, "Continue pressed");

        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].subsystem, "corvane.pelwick");
        EXPECT_EQ(entries[0].category, "PelwickX");
        EXPECT_EQ(entries[0].level, Level::Default);
        EXPECT_EQ(entries[0].text, "Continue pressed") << "the name and line are not part of the line";

        auto legacy = capture.legacyEntries();
        if (c.legacyPriority) {
            ASSERT_EQ(legacy.size(), 1u);
            EXPECT_EQ(legacy[0].priority, *c.legacyPriority);
            EXPECT_EQ(legacy[0].text, "Continue pressed");
        } else {
            EXPECT_TRUE(legacy.empty());
        }
    }
}

TEST_F(HXLogManagerTest, LegacySwitchNeedsAnInternalBuildAndATrueValue) {
    if (!isRoot()) GTEST_SKIP() << "needs a debug file owned by root";
    struct Case {
        const char* what;
        bool internal;
        Value value;
        bool enabled;
    };
    // The first case differs from the last only in the build, which shows that a true value alone
    // is not enough. The third shows that the number 1 counts as true.
    const Case cases[] = {
        {"customer build ignores the file", false, Value(true), false},
        {"internal, switch off", true, Value(false), false},
        {"internal, number 1", true, Value(1), true},
        {"internal, switch on", true, Value(true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HXLogManager::resetSharedManagerForTesting();
        // The root is shared by all cases, so a build file written by an earlier case has to go.
        // Removing a file that does not exist is no error, which covers the first case.
        std::filesystem::remove(root / "/etc/arvenel/build.plist");
        if (c.internal) makeInternalBuild();
        writeLegacySwitch(c.value);
        EXPECT_EQ(HXLogManager::sharedManager().legacyLoggingEnabled(), c.enabled);
        EXPECT_EQ(HXLogManager::sharedManager().isInternalBuild(), c.internal);
    }
}

TEST_F(HXLogManagerTest, CreationLogsTheSwitchThroughItselfWithoutReentering) {
    if (!isRoot()) GTEST_SKIP() << "needs a debug file owned by root";
    makeInternalBuild();
    writeLegacySwitch(true);

    // Nothing has created the manager yet, so this call does. Creation logs the switch's value,
    // and if that went back through sharedManager() it would enter an initialisation still in
    // progress.
    HXLog("first line");

    // The line about the switch comes first because creation finishes before the caller's own line
    // is logged.
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"Debug value for key LegacyLoggingEnabled is 1", "first line"}));
    auto legacy = capture.legacyEntries();
    ASSERT_EQ(legacy.size(), 1u) << "the switch was still off while it was being read";
    EXPECT_EQ(legacy[0].text, "first line");
}

TEST_F(HXLogManagerTest, ConcurrentFirstUseCreatesOneCompleteInstance) {
    // Without root the test still proves that there is one instance, but with the switch off and
    // no debug file.
    const bool legacy = isRoot();
    makeInternalBuild();
    if (legacy) writeLegacySwitch(true);

    constexpr int kThreads = 8;
    // Both vectors have their full size before the threads start, so each thread writes its own
    // element without a lock, and the joins make those writes visible to the checks.
    std::vector<const HXLogManager*> seen(kThreads);
    std::vector<char> legacySeen(kThreads);  // not vector<bool>: threads write neighbouring elements
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            HXLogManager& m = HXLogManager::sharedManager();
            seen[static_cast<std::size_t>(i)] = &m;
            legacySeen[static_cast<std::size_t>(i)] = m.legacyLoggingEnabled();
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_EQ(std::set<const HXLogManager*>(seen.begin(), seen.end()).size(), 1u);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(legacySeen[static_cast<std::size_t>(i)] != 0, legacy) << "thread " << i;
    // Creation logs one line when the debug file is there, so a second creation would show up as
    // 2.
    EXPECT_EQ(capture.texts().size(), legacy ? 1u : 0u) << "the switch was read once";
}

TEST_F(HXLogManagerTest, FaultLines) {
    // With the switch on, the last check has force: ordinary lines would reach the legacy log
    // here, and faults still must not. Without root that log is empty in any case.
    if (isRoot()) {
        makeInternalBuild();
        writeLegacySwitch(true);
    }
    HXLogManager& manager = HXLogManager::sharedManager();
    capture.clear();

    manager.logFaultInFunction("-[HXFlowController _advance]_block_invoke", 207, "No next item");
    HXLogFault("Resume drummet cookie exists, but has invalid reason: Migrated");

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.level, Level::Fault);
        EXPECT_EQ(e.subsystem, "corvane.pelwick");
        EXPECT_EQ(e.category, "PelwickX");
    }
    EXPECT_EQ(entries[0].text, "Log fault in function: -[HXFlowController _advance]_block_invoke, at line: 207. No next item");
    EXPECT_EQ(entries[1].text,
              "Log fault in function: HXLogFault(_:), at line: 15. "
              "Resume drummet cookie exists, but has invalid reason: Migrated");
    EXPECT_TRUE(capture.legacyEntries().empty()) << "faults never reach the legacy log";
}

TEST_F(HXLogManagerTest, FreeFunctionAndMacros) {
    if (isRoot()) {
        makeInternalBuild();
        writeLegacySwitch(true);
    }
    // Creates the manager now, so that its line about the switch falls before the clear and not
    // among the four entries counted below.
    HXLogManager::sharedManager();
    capture.clear();

    HXLog("plain");
    HXLOGF_AT("-[PelwickWindowController goToNextPane]", "Going to pane {} of {}", 3, 12);
    HXLOG_AT("-[PelwickWindowController goToNextPane]", "no arguments");
    // Must stay directly above the macro call: the fault text carries the line of the call, which
    // is this line plus one.
    const int faultLine = __LINE__ + 1;
    HXLOGF_FAULT_AT("-[QVCookieHandling repair]", "uid {}", 502);

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, "plain");
    EXPECT_EQ(entries[1].text, "Going to pane 3 of 12");
    EXPECT_EQ(entries[2].text, "no arguments");
    EXPECT_EQ(entries[3].text,
              fmt::format("Log fault in function: -[QVCookieHandling repair], at line: {}. uid 502", faultLine));
    if (isRoot()) {
        auto legacy = capture.legacyEntries();
        // Three of the four lines, since the fault stays out. The free function and both plain
        // macros use 115, the priority of type 1 in the table above.
        ASSERT_EQ(legacy.size(), 3u);
        for (const auto& l : legacy) EXPECT_EQ(l.priority, 115);
    }
}

TEST_F(HXLogManagerTest, SafeErrorStrings) {
    // The description and the underlying error hold details such as a network name. A customer
    // build's string must give only the domain and the code.
    const platform::Error error("corvane.Arvenel.WiFiErrorDomain", 3,
                                Value::dictionary({{platform::kErrorLocalizedDescriptionKey, "Network jane-home refused"},
                                                   {"NSUnderlyingError", "password rejected"}}));

    // Customer build: no build facts at all.
    EXPECT_EQ(HXSafeErrorString(&error), "<Error domain: corvane.Arvenel.WiFiErrorDomain, code 3>");
    EXPECT_EQ(HXSafeErrorString(std::optional<platform::Error>(error)),
              "<Error domain: corvane.Arvenel.WiFiErrorDomain, code 3>");
    EXPECT_EQ(HXSafeErrorString(platform::Error("corvane.Other", -25300)), "<Error domain: corvane.Other, code -25300>");
    EXPECT_EQ(HXSafeErrorString(nullptr), "nil");
    EXPECT_EQ(HXSafeErrorString(std::optional<platform::Error>()), "nil");

    // The calls above ran as a customer build, so the manager has to be created again before the
    // new build file counts.
    HXLogManager::resetSharedManagerForTesting();
    makeInternalBuild();
    EXPECT_EQ(HXLogManager::sharedManager().safeErrorFromError(&error), error.description());
    EXPECT_NE(HXSafeErrorString(&error).find("Network jane-home refused"), std::string::npos);
    EXPECT_EQ(HXSafeErrorString(nullptr), "nil");
}

}  // namespace

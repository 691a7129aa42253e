/*
 * Tests the rules that decide whether a user is offered disk encryption, offered a repair of
 * recovery keys, or eligible for encryption by default. A test describes the machine with property
 * lists under a temporary root, sets what the fakes answer, calls a rule, and checks the result
 * along with log lines, agent calls or analytics notes. Some answers are kept for the life of the
 * process, so the fixture resets them around each test and the tables reset them for each row.
 * Other tests skip that reset on purpose, to show which answers are kept.
 */
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/eligibility/HXDiskEncryptionOfferStamps.h"
#include "flow/state/FeatureFlagsManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeCirrantUtilities.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::Value;
using testing_support::logged;

// Gives the same answer for whatever flag is asked about, so a test that turns it on turns on
// every flag the rule reads through it.
class FlagOf : public FeatureFlagsManagerProtocol {
public:
    explicit FlagOf(bool on) : on_(on) {}
    bool isFeatureEnabled(Arvenel) const override { return on_; }

private:
    bool on_;
};

// What one case puts on the machine.
struct Machine {
    std::string kind = "Dulvar";
    bool encrypted = false;
    bool diskImage = false;
    bool internal = true;
    // With both home flags false no "Volumes" entry is written. If both were true, homeOnSameGroup
    // would win, because install() picks the group from that flag alone.
    bool homeOnOtherGroup = false;
    bool homeOnSameGroup = false;
    int loginUsers = 1;
    // No value and an empty array are different cases: the first leaves "TokenRecoveryState" out
    // of the facts, the second writes it with no recovery kinds. Only the empty array leads to a
    // repair on an encrypted disk.
    std::optional<Value> tokenRecovery{};
    std::string serial = "ARV0000000001";
};

// The defaults set here are those of a user who can get the offer: an admin with a home directory
// and a signed-in account. Tests then change the one thing they are about.
class DiskEncryptionOffer : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the kept answers and the shared per-user state outlive a test object, so they are
        // cleared before the test as well as after it.
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        agent->answers.set("userIsAdmin", true);
        agent->answers.set("getUserHome", std::optional<std::string>("/home/ada"));
        utilities->answers.set("targetUserSignedInAccountID", std::optional<std::string>("ada@example.net"));
        // The upgrade cases are measured against this version: a previous version of 14.6 counts
        // as a major upgrade to 15.0, while a previous version of 15.0 does not.
        setSystemVersion("15.0");
    }
    void TearDown() override {
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    void setSystemVersion(const std::string& version) {
        root.write("/etc/arvenel/system-version.plist",
                   platform::plist::serialize(Value::dictionary({{"ProductVersion", Value(version)}})));
    }

    // Rewrites both the storage facts and the user directory from the description. A later call in
    // the same test therefore replaces the machine, but it does not clear answers the rules have
    // already kept.
    void install(const Machine& m) {
        platform::Dictionary rootVolume{{"Kind", Value(m.kind)},
                                        {"Encrypted", Value(m.encrypted)},
                                        {"DiskImage", Value(m.diskImage)},
                                        {"Internal", Value(m.internal)},
                                        {"VolumeGroupUUID", Value("GROUP-1")}};
        platform::Dictionary facts{{"RootVolume", Value(rootVolume)}, {"SerialNumber", Value(m.serial)}};
        // The home volume is mounted at "/home", which holds the agent's home "/home/ada". The
        // root volume is in GROUP-1, so GROUP-2 here puts the home on a separate group, which the
        // offer refuses.
        if (m.homeOnOtherGroup || m.homeOnSameGroup)
            facts["Volumes"] = Value::array({Value::dictionary({{"MountPoint", Value("/home")},
                                                                {"Identifier", Value("disk3s1")},
                                                                {"Kind", Value("Dulvar")},
                                                                {"VolumeGroupUUID",
                                                                 Value(m.homeOnSameGroup ? "GROUP-1" : "GROUP-2")}})});
        if (m.tokenRecovery) facts["TokenRecoveryState"] = *m.tokenRecovery;
        root.write("/var/lib/arvenel/services/storage.plist", platform::plist::serialize(Value(facts)));
        platform::Array users;
        // Accounts are numbered from 501 and have a real home and shell, so each counts as a login
        // user. With loginUsers at 2 the directory holds user0 (501) and user1 (502), which fails
        // the single-user check.
        for (int i = 0; i < m.loginUsers; ++i)
            users.push_back(Value::dictionary({{"ShortName", Value("user" + std::to_string(i))},
                                               {"UID", Value(501 + i)},
                                               {"Home", Value("/home/user" + std::to_string(i))},
                                               {"Shell", Value("/bin/bash")}}));
        root.write("/var/lib/arvenel/directory/users.plist",
                   platform::plist::serialize(Value::dictionary({{"Users", Value(users)}})));
    }

    // The managers are shared with the fixture, so answers set on them later still reach the rule.
    // The flag object is new for each call and carries only byDefault.
    HXDiskEncryptionOfferServices services(bool byDefault = false) {
        return {utilities, analytics, std::make_shared<FlagOf>(byDefault), configuration, skipKeys};
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeCirrantUtilities> utilities = std::make_shared<fakes::FakeCirrantUtilities>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<fakes::FakeCloudConfigurationManager> configuration =
        std::make_shared<fakes::FakeCloudConfigurationManager>();
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    // Passed to the rules that take a record as an argument. It is separate from
    // HXPerUserState::currentPerUserState(), which other tests here fill in.
    HXPerUserState record;
};

// The defaults describe a machine and user that get the offer after an upgrade from 14.6, so a row
// names only what differs. The exception is expected, which starts as false and must be set in
// rows that should answer yes.
struct OfferCase {
    const char* name;
    Machine machine{};
    bool admin = true;
    bool forced = false;
    bool noPassword = false;
    bool skipKey = false;
    bool byDefault = false;
    bool postMigration = false;
    std::string previousVersion = "14.6";
    bool expected = false;
    const char* expectedLog = nullptr;
};

TEST_F(DiskEncryptionOffer, OfferDecisionTable) {
    // Some rows show which check outranks another. Forcing gets past the admin check but not past
    // the missing password, and the by-default flag lifts the single-user limit. An encrypted disk
    // is refused when it has a recovery kind, but offered again when the list is empty.
    const OfferCase cases[] = {
        {.name = "eligible after a major upgrade", .expected = true,
         .expectedLog = "FDE volume check: is in major OS upgrade flow"},
        {.name = "eligible after a migration", .postMigration = true, .previousVersion = "15.0", .expected = true,
         .expectedLog = "FDE volume check: is in post migration flow"},
        {.name = "neither migrated nor upgraded", .previousVersion = "15.0", .expected = false,
         .expectedLog = "Skipping FDE upsell, we are not in post-migration flow or in post-majorOS-upgrade flow"},
        {.name = "not an admin", .admin = false, .expected = false,
         .expectedLog = "Skipping FDE Upsell, user is not an admin"},
        {.name = "not an admin but forced", .admin = false, .forced = true, .expected = true,
         .expectedLog = "Forcing FDE upsell due to Zelt"},
        {.name = "no password, even forced", .forced = true, .noPassword = true, .expected = false,
         .expectedLog = "Skipping FDE upsell, user has no password."},
        {.name = "two login users", .machine = {.loginUsers = 2}, .expected = false,
         .expectedLog = "Skipping FDE upsell, not a single user system"},
        {.name = "two login users with the by-default flag", .machine = {.loginUsers = 2}, .byDefault = true, .expected = true,
         .expectedLog = "FDE volume check: is in major OS upgrade flow"},
        {.name = "skip key", .skipKey = true, .expected = false,
         .expectedLog = "Skipping FDE upsell, system was opted out via Zelt setting"},
        {.name = "disk image", .machine = {.diskImage = true}, .expected = false,
         .expectedLog = "Skipping FDE upsell, somehow running drummet on a disk image"},
        {.name = "external disk", .machine = {.internal = false}, .expected = false,
         .expectedLog = "Skipping FDE upsell, not an internal volume"},
        {.name = "plain partition", .machine = {.kind = "Plain"}, .expected = false,
         .expectedLog = "Skipping FDE upsell, root disk is not a Dulvar/LGVOL"},
        {.name = "already encrypted", .machine = {.encrypted = true, .tokenRecovery = Value::array({"Personal"})}, .expected = false,
         .expectedLog = "Skipping FDE upsell, root disk is already Dravik enabled"},
        {.name = "already encrypted without recovery keys", .machine = {.encrypted = true, .tokenRecovery = Value::array({})},
         .expected = true, .expectedLog = "FDE is enabled, showing again for recovery key repair."},
        {.name = "home on another volume group", .machine = {.homeOnOtherGroup = true}, .expected = false,
         .expectedLog = "Skipping FDE upsell, user home volume is separate from the system volume"},
        {.name = "home on the same volume group", .machine = {.homeOnSameGroup = true}, .expected = true,
         .expectedLog = "FDE volume check: is in major OS upgrade flow"},
        {.name = "no serial number", .machine = {.serial = ""}, .expected = false, .expectedLog = nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The offer is kept for the process, so without this reset each row would get the first
        // row's answer.
        HXResetDiskEncryptionOfferForTesting();
        // Clearing here ties the expected line to this row, since a line left by an earlier row
        // could otherwise satisfy the check.
        log.clear();
        install(c.machine);
        agent->answers.set("userIsAdmin", c.admin);
        // The value goes in without negation: when the agent answers true to this validation, the
        // rule concludes that the user has no password.
        agent->answers.set("validateUserPassword", c.noPassword);
        configuration->answers.set("shouldForceFDEForZelt", c.forced);
        skipKeys->skipped = c.skipKey ? std::set<PelwickSkipKey>{PelwickSkipKey::Dravik} : std::set<PelwickSkipKey>{};
        // A new record for each row, so a migration flag or previous version from one row cannot
        // carry over to the next.
        HXPerUserState state;
        state.setMiniDrummetLaunchedPostMigration(c.postMigration);
        state.setPreviousSystemVersion(c.previousVersion, std::nullopt);
        EXPECT_EQ(HXTargetUserGetsFDEUpsellExtended(agent, configuration.get(), state, skipKeys.get(),
                                                    services(c.byDefault)),
                  c.expected);
        // The row without a serial number has no expected line, because it logs a fault, which is
        // checked after the loop.
        if (c.expectedLog) {
            EXPECT_TRUE(logged(log, c.expectedLog)) << testing::PrintToString(log.texts());
        }
    }
    // This relies on the row without a serial number being last: the log is cleared at the start
    // of each row, so only the last row's entries are left here. A row added after it would break
    // this check.
    EXPECT_TRUE(testing_support::loggedFault(log, "Skipping FDE upsell, device has invalid serial #: error [3]"));
}

// Four threads ask at once while the agent's reply is held back, so the first question is still
// open when the others can arrive. All four must get yes from a single question to the agent.
TEST_F(DiskEncryptionOffer, TheOfferIsKeptForTheProcessAndConcurrentCallersShareIt) {
    install({});
    record.setPreviousSystemVersion("14.6", std::nullopt);
    agent->holdReplies(true);
    std::vector<std::thread> callers;
    std::atomic<int> yes{0};
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            if (HXTargetUserGetsFDEUpsellExtended(agent, configuration.get(), record, skipKeys.get(), services()))
                ++yes;
        });
    // Waits until one question has reached the agent, which proves a caller is inside the rule
    // before the reply is let go.
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    // Holding is turned off before the release, so a question asked after this point is answered
    // at once and cannot leave a thread stuck at the join.
    agent->holdReplies(false);
    agent->releaseReplies();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(yes.load(), 4);
    EXPECT_EQ(agent->calls.countOperation("userIsAdmin"), 1u) << "the first caller asks; the others wait for it";

    // The agent would now refuse, so a yes can only be the kept answer.
    agent->answers.set("userIsAdmin", false);
    EXPECT_TRUE(HXTargetUserGetsFDEUpsellExtended(agent, configuration.get(), record, skipKeys.get(), services()));
}

TEST_F(DiskEncryptionOffer, WithoutAnAgentEveryRuleAnswersNoAtOnce) {
    // An encrypted disk with no recovery kinds needs a repair when an agent is present, so the
    // refusals below come from the missing agent and not from the machine.
    install({.encrypted = true, .tokenRecovery = Value::array({})});
    EXPECT_FALSE(HXTargetUserGetsFDEUpsellExtended(nullptr, configuration.get(), record, skipKeys.get(), services()));
    EXPECT_FALSE(HXNeedsRecoveryKeyRepair(nullptr, services()));
    EXPECT_FALSE(HXFDEDiskCheck(nullptr, record, services()));
    EXPECT_FALSE(HXSystemEligibleForFDEByDefault(nullptr, services()));
    // The same question with an agent gets yes, so the earlier no was not stored as the answer.
    EXPECT_TRUE(HXNeedsRecoveryKeyRepair(agent, services())) << "nothing was kept from the calls without an agent";
}

// An empty list of recovery kinds needs repair even if the recovery flow was seen and nobody is
// signed in. A personal key needs it only when the flow was not seen, the user is signed in and
// the cloud version last seen is old enough: 14.2 qualifies, 15.0.1 does not.
TEST_F(DiskEncryptionOffer, RecoveryKeyRepairTable) {
    struct Case {
        const char* name;
        Machine machine{};
        bool seenRecoveryFlow;
        bool signedIn;
        // Null leaves the last seen cloud version unset, which differs from storing an empty
        // version.
        const char* cloudSeen;
        bool expected;
    };
    const Case cases[] = {
        {"not encrypted", {.tokenRecovery = Value::array({})}, false, true, "14.2", false},
        {"no recovery kinds", {.encrypted = true, .tokenRecovery = Value::array({})}, true, false, nullptr, true},
        {"personal key seen in 14, signed in", {.encrypted = true, .tokenRecovery = Value::array({"Personal"})}, false,
         true, "14.2", true},
        {"recovery flow seen", {.encrypted = true, .tokenRecovery = Value::array({"Personal"})}, true, true, "14.2",
         false},
        {"not signed in", {.encrypted = true, .tokenRecovery = Value::array({"Personal"})}, false, false, "14.2",
         false},
        {"cloud seen in 15", {.encrypted = true, .tokenRecovery = Value::array({"Personal"})}, false, true, "15.0.1",
         false},
        {"institutional key only", {.encrypted = true, .tokenRecovery = Value::array({"Institutional"})}, false,
         true, "14.2", false},
        {"directory has no state", {.encrypted = true}, false, true, "14.2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A yes is kept for the process, so without this reset the second row's yes would spill
        // into the later rows that expect no.
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        log.clear();
        install(c.machine);
        // The repair rule is given no record, so the row's history goes into the shared per-user
        // state. It is fetched after the reset above, so that the stamps land in the fresh state.
        auto& current = HXPerUserState::currentPerUserState();
        if (c.seenRecoveryFlow) current.setLastSeenFDERecoveryFlow("14.0");
        if (c.cloudSeen) current.setLastSeenCloudProductVersion(std::string(c.cloudSeen));
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        EXPECT_EQ(HXNeedsRecoveryKeyRepair(agent, services()), c.expected);
        EXPECT_TRUE(logged(log, c.expected ? "Recovery key state: needs repair"
                                           : "Recovery key state: everythings A-OK"));
    }
}

// No reset happens between the three calls. The machine goes from a personal key (no) to no
// recovery kinds (yes) and back, and the last answer must still be yes.
TEST_F(DiskEncryptionOffer, ARepairYesIsKeptButANoIsAskedAgain) {
    install({.encrypted = true, .tokenRecovery = Value::array({"Personal"})});
    EXPECT_FALSE(HXNeedsRecoveryKeyRepair(agent, services()));
    install({.encrypted = true, .tokenRecovery = Value::array({})});
    EXPECT_TRUE(HXNeedsRecoveryKeyRepair(agent, services())) << "a NO is worked out again";
    install({.encrypted = true, .tokenRecovery = Value::array({"Personal"})});
    EXPECT_TRUE(HXNeedsRecoveryKeyRepair(agent, services())) << "a YES stays";
}

TEST_F(DiskEncryptionOffer, ByDefaultNeedsASignedInAccountAndAsksTheAgentOnce) {
    install({});
    utilities->answers.set("targetUserSignedInAccountID", std::optional<std::string>());
    // The agent is ready to say yes, so the refusal below can only come from the missing account.
    // The zero call count confirms that the agent was not asked.
    agent->answers.set("canAutoEnableFDE", true);
    EXPECT_FALSE(HXSystemEligibleForFDEByDefault(agent, services()));
    EXPECT_TRUE(logged(log, "canAutoEnableFDE: 0 as user has not signed into Corvane Account yet"));
    EXPECT_EQ(agent->calls.countOperation("canAutoEnableFDE"), 0u);

    utilities->answers.set("targetUserSignedInAccountID", std::optional<std::string>("ada@example.net"));
    EXPECT_TRUE(HXSystemEligibleForFDEByDefault(agent, services()));
    // The agent's answer is switched to no to show that the earlier yes is kept: the result stays
    // true and the call count stays at one.
    agent->answers.set("canAutoEnableFDE", false);
    EXPECT_TRUE(HXSystemEligibleForFDEByDefault(agent, services()));
    EXPECT_EQ(agent->calls.countOperation("canAutoEnableFDE"), 1u);
    EXPECT_TRUE(logged(log, "Did check canAutoEnableFDE: 1"));
    // Analytics is told on each yes, including the kept one, so two notes stand against one
    // question to the agent.
    EXPECT_EQ(analytics->calls.count("noteFDEWasAutoEnabled 1"), 2u);
}

TEST_F(DiskEncryptionOffer, TheDiskCheckNotesThatEncryptionIsAlreadyOnWhenNeitherMigratedNorUpgraded) {
    install({});
    // This equals the system version set in SetUp() and no migration is recorded, so the check
    // finds neither of the two flows.
    record.setPreviousSystemVersion("15.0", std::nullopt);
    EXPECT_FALSE(HXFDEDiskCheck(agent, record, services()));
    EXPECT_TRUE(analytics->calls.contains("noteFDEIsAlreadyEnabled"));
}

// Guest, nohome and noshell have user IDs above 600, so a check on the ID alone would let them
// through. The name or home, the home "/var/empty" and the shell "/usr/bin/false" have to rule
// them out, while daemon has the system ID 1.
TEST_F(DiskEncryptionOffer, LocalLoginUsersLeaveOutSystemAndDisabledAccounts) {
    root.write("/var/lib/arvenel/directory/users.plist",
               platform::plist::serialize(Value::dictionary(
                   {{"Users", Value::array({
                                  Value::dictionary({{"ShortName", Value("ada")}, {"UID", Value(501)},
                                                     {"Home", Value("/home/ada")}, {"Shell", Value("/bin/bash")}}),
                                  Value::dictionary({{"ShortName", Value("daemon")}, {"UID", Value(1)},
                                                     {"Home", Value("/")}, {"Shell", Value("/bin/sh")}}),
                                  Value::dictionary({{"ShortName", Value("Guest")}, {"UID", Value(601)},
                                                     {"Home", Value("/home/Guest")}, {"Shell", Value("/bin/sh")}}),
                                  Value::dictionary({{"ShortName", Value("nohome")}, {"UID", Value(602)},
                                                     {"Home", Value("/var/empty")}, {"Shell", Value("/bin/sh")}}),
                                  Value::dictionary({{"ShortName", Value("noshell")}, {"UID", Value(603)},
                                                     {"Home", Value("/home/x")}, {"Shell", Value("/usr/bin/false")}}),
                              })}})));
    const auto users = HXLocalLoginUsers();
    // Stops the test on a wrong count, because front() on an empty list is undefined.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front().shortName, "ada");
}

TEST_F(DiskEncryptionOffer, TheOfferedVolumeIsNotedOnceAndTheRecoveryFlowStamped) {
    install({});
    HXNoteFDEUpsellVolumeUUID();
    // The second call must not add the same volume again; the list compared below has one entry.
    HXNoteFDEUpsellVolumeUUID();
    auto& current = HXPerUserState::currentPerUserState();
    // An assertion, because the next check dereferences the optional.
    ASSERT_TRUE(current.FDEUpsellStorageLogicalVolumeUUIDs());
    EXPECT_EQ(*current.FDEUpsellStorageLogicalVolumeUUIDs(),
              platform::Array{Value("6C0A41C4-5A59-4F0E-9B8C-1D2A0F3B7E11")});
    // The stamp takes the system version, which SetUp() set to 15.0.
    HXStampLastSeenFDERecoveryFlow();
    EXPECT_EQ(current.lastSeenFDERecoveryFlow(), std::optional<std::string>("15.0"));

    install({.kind = "Plain"});
    // Drops the volume noted above, so the final check shows that a plain partition adds nothing.
    // The reference taken earlier is not used after this point.
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXNoteFDEUpsellVolumeUUID();
    EXPECT_FALSE(HXPerUserState::currentPerUserState().FDEUpsellStorageLogicalVolumeUUIDs());
}

}  // namespace

// The setup application run start to end on sandbox machines, as `make run`
// runs it: a private bus watched by dbus-monitor, the stand-in daemon, the
// user trampoline and its per-user agent, a virtual display. Each test checks
// what a person could check afterwards: the bus traffic, the log, the
// actions the machine was asked for, the files the services wrote, the
// pictures.

#include "MachineVariant.h"
#include "SandboxSession.h"

#include "platform/fs/PropertyListFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether the lines appear in the text in this order (other lines between them).
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        std::size_t at = text.find(line, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << line << "\" is missing" << (from ? " after the lines before it" : "");
        from = at + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Whether the bus carried the distributed notification.
bool notified(const SandboxSession& sandbox, const std::string& name) {
    const std::string monitor = sandbox.read("bus-monitor.log");
    std::istringstream lines(monitor);
    std::string line;
    bool inNotification = false;
    while (std::getline(lines, line)) {
        if (line.rfind("signal ", 0) == 0)
            inNotification = contains(line, "interface=corvane.DistributedNotifications") &&
                             contains(line, "member=Notification");
        else if (inNotification && contains(line, "string \"" + name + "\""))
            return true;
    }
    return false;
}

// The actions the machine was asked for, in order.
std::vector<std::string> actions(const SandboxSession& sandbox) {
    std::vector<std::string> found;
    std::istringstream lines(sandbox.read("/var/log/arvenel/actions.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        auto object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        found.push_back(object.value("action").toString().toStdString());
    }
    return found;
}

// The analytics events the run sent, in order.
std::vector<QJsonObject> analyticsEvents(const SandboxSession& sandbox) {
    std::vector<QJsonObject> found;
    std::istringstream lines(sandbox.read("/var/log/arvenel/analytics.jsonl"));
    std::string line;
    while (std::getline(lines, line))
        found.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
    return found;
}

// The process's first line goes to the legacy system log (install facility,
// information: priority 118): on standard error when no journal runs.
void expectStartLine(const SandboxSession& sandbox, const std::string& uid) {
    if (fs::exists("/run/systemd/journal/socket"))
        return;  // it went to the journal
    EXPECT_TRUE(contains(sandbox.read("arvenel.out"), "<118> Starting Arvenel with uid " + uid + "\u2026"))
        << sandbox.read("arvenel.out");
}

bool applicationBuilt() { return fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel"); }

#define REQUIRE_APPLICATION()                                                                   \
    if (!applicationBuilt())                                                                    \
    GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built"

std::string logOf(const SandboxSession& sandbox) { return sandbox.read("/var/log/arvenel/arvenel.log"); }

// A machine whose run stops where it waits for the person: prepares and
// starts it, runs it until `reached` holds and a picture was written, waits a
// while for `pictures` of them, keeps them under the name `keep` (unless
// empty) and stops it. Whether it got there; the log stays readable.
::testing::AssertionResult runUntil(SandboxSession& sandbox, const std::function<bool()>& reached,
                                    const std::string& keep = {}, std::size_t pictures = 1) {
    if (sandbox.step("prepare", 60s).status != 0) return ::testing::AssertionFailure() << "prepare failed";
    auto started = sandbox.step("start", 60s);
    if (started.status != 0) return ::testing::AssertionFailure() << started.output;
    sandbox.startRun();
    const bool held = SandboxSession::waitUntil([&] { return reached() && !sandbox.pictures().empty(); }, 60s);
    // A pane's own picture follows its first drawing; on a loaded machine
    // that may take a while, and the pictures are for people, not the check.
    if (held && pictures > 1) SandboxSession::waitUntil([&] { return sandbox.pictures().size() >= pictures; }, 30s);
    if (!keep.empty()) sandbox.keepPictures(keep);
    sandbox.step("stop", 30s);
    sandbox.finishRun(30s);
    if (!held) return ::testing::AssertionFailure() << "not reached, or no picture; see " << sandbox.folder();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult runUntilLogged(SandboxSession& sandbox, const std::string& line,
                                          const std::string& keep = {}, std::size_t pictures = 1) {
    return runUntil(sandbox, [&] { return contains(logOf(sandbox), line); }, keep, pictures);
}

// Runs the machine until the pane with `identifier` is shown and pictured.
::testing::AssertionResult runUntilPaneShown(SandboxSession& sandbox, const std::string& identifier) {
    return runUntilLogged(sandbox, "Making pane visible: " + identifier, {}, 2);
}

TEST(SandboxRun, FirstBootShowsTheGreetingFirst) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("first-boot");
    // Nobody presses Continue: the greeting stays for about two minutes.
    ASSERT_TRUE(runUntil(
        sandbox,
        [&] {
            const std::string log = logOf(sandbox);
            return contains(log, "Showing hello") && contains(log, "countries found.");
        },
        "first-boot-greeting"));
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    // The flow waits for the greeting: no pane and no ready notice yet.
    EXPECT_TRUE(inOrder(log, {"- applicationDidFinishLaunching -", "Showing hello"})) << log;
    // The country list is made meanwhile, but not before the greeting is on screen.
    EXPECT_TRUE(inOrder(log, {"First window exposed", "countries found."})) << log;
    EXPECT_FALSE(contains(log, "Posting Pelwick ready")) << log;
}

TEST(SandboxRun, FirstBootThatReachesTheEndPostsDoneAndEndsTheSessionInsteadOfShuttingDown) {
    REQUIRE_APPLICATION();
    // The firmware's language chooser may still come back: no greeting. An
    // internal build told to start the flow at its last kind passes every
    // registered kind (the country pane among them), so the run goes
    // straight to the (missing) first flow item. An administrator is already
    // on disk, so the account panes would not run either. The tasks before
    // the first login write the setup-done marker, so the machine does not
    // shut down: the run posts the done notice and the setup session ends
    // at the login window, as no account was created to move to.
    SandboxSession sandbox("first-boot-to-end");
    auto run = sandbox.step("all", 90s);
    sandbox.keepPictures("first-boot-to-end");
    ASSERT_EQ(run.status, 0) << run.output;

    EXPECT_TRUE(notified(sandbox, "corvane.pelwick.ready")) << "see bus-monitor.log in " << sandbox.folder();
    EXPECT_TRUE(notified(sandbox, "corvane.pelwick.done")) << "see bus-monitor.log in " << sandbox.folder();
    EXPECT_TRUE(fs::exists(sandbox.root() / ".resolve/33/var/db/.CorvaneSetupDone"))
        << "no setup-done marker under " << sandbox.folder();
    auto asked = actions(sandbox);
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "shutdown"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "sessionTeardown"), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "userSwitch"), asked.end());

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    expectStartLine(sandbox, "248");
    EXPECT_TRUE(inOrder(log, {
                                 "result of zorm_fv_quarn_status: 0x00000000",
                                 "QUARN check - provisioned: 1  initialized: 1  owner exists",
                                 "QUARN check - OK",
                                 "Running as Pelwick",
                                 "Secondary Type: None",
                                 "- applicationDidFinishLaunching -",
                                 "Initiating prefetch for migration state",
                             }))
        << log;
    EXPECT_TRUE(contains(log, "Posting Pelwick ready")) << log;
    EXPECT_FALSE(contains(log, "Running as MiniDrummet"));
    EXPECT_TRUE(contains(log, "Skipping hello because it was seen already")) << log;
    EXPECT_FALSE(sandbox.pictures().empty()) << "the shields were never drawn";
    EXPECT_TRUE(inOrder(log, {"Set pelwick done cookie", "Completed prelogin tasks, calling completion"})) << log;

    // The termination tasks send the grouped events of a first boot before
    // the setup session ends; no express setup ran and no nearby
    // device was used, so those two are not among them.
    std::map<std::string, std::vector<QJsonObject>> sent;
    for (const QJsonObject& event : analyticsEvents(sandbox))
        sent[event.value("name").toString().toStdString()].push_back(event.value("payload").toObject());
    for (const char* name : {"corvane.arvenel.kivora.featureoptin", "corvane.arvenel.kivora.setup",
                             "corvane.arvenel.Kivora.dravik", "corvane.arvenel.kivora.initialsetup"})
        ASSERT_EQ(sent[name].size(), 1u) << name << " in " << sandbox.read("/var/log/arvenel/analytics.jsonl");
    for (const char* name :
         {"corvane.arvenel.kivora.featureoptin", "corvane.arvenel.kivora.setup", "corvane.arvenel.Kivora.dravik"})
        EXPECT_EQ(sent[name][0].value("primaryDrummetType").toString(), "Pelwick") << name;
    EXPECT_EQ(sent["corvane.arvenel.kivora.setup"][0].value("secondaryDrummetType").toString(), "None");
    EXPECT_EQ(sent["corvane.arvenel.kivora.setup"][0].value("paneCount").toInt(-1), 0);
    EXPECT_TRUE(sent["corvane.arvenel.kivora.express"].empty());
    EXPECT_TRUE(sent["corvane.arvenel.kivora.proximitysetup"].empty());
    EXPECT_EQ(sent["corvane.arvenel.Kivora.security_repair"].size(), 1u);
    EXPECT_TRUE(contains(log, "sending analytics message for key: corvane.arvenel.kivora.setup")) << log;
}

TEST(SandboxRun, FirstBootWithACountryOverrideShowsTheCountryPaneWithThatCountryFirst) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("first-boot-country");
    // Nobody chooses: the pane stays.
    ASSERT_TRUE(runUntilLogged(sandbox, "Posting Pelwick ready", "first-boot-country"));
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"Trying Override country from NVRAM: FR", "scannedCountryInfos: FR"})) << log;
    EXPECT_TRUE(contains(log, "Skipping hello because it was seen already")) << log;
    // Showing the pane writes nothing: the country is committed on Continue only.
    EXPECT_EQ(sandbox.read("/var/lib/arvenel/preferences/arvenel.global.plist"), "");
}

TEST(SandboxRun, BadSecurityStateShowsTheRepairAlertAndPostsReady) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("first-boot-bad-security");
    // Nobody answers the alert: the application waits for the machine to go down.
    ASSERT_TRUE(runUntil(
        sandbox, [&] { return notified(sandbox, "corvane.pelwick.ready"); }, "first-boot-bad-security"));

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"result of zorm_fv_quarn_status: 0x00000000",
                              "QUARN check - provisioned: 1  initialized: 0  owner exists",
                              "QUARN check - bad security state!"}))
        << log;
    // The flow never starts on this path.
    EXPECT_FALSE(contains(log, "Running as Pelwick"));
    EXPECT_FALSE(contains(log, "- applicationDidFinishLaunching -"));

    // The last picture is the alert over the dark shield: the shield's colour
    // at the edge, something drawn in the middle.
    QImage picture(QString::fromStdString(sandbox.pictures().back().string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor::fromRgb(21, 21, 21));
    int drawn = 0;
    const QRect middle(picture.width() / 3, picture.height() / 3, picture.width() / 3, picture.height() / 3);
    for (int y = middle.top(); y <= middle.bottom(); y += 2)
        for (int x = middle.left(); x <= middle.right(); x += 2)
            drawn += QColor(picture.pixel(x, y)) != QColor::fromRgb(21, 21, 21);
    EXPECT_GT(drawn, 500) << "no alert in the middle of " << sandbox.pictures().back();
}

TEST(SandboxRun, NoDaemonEndsWithStatus255) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("no-daemon");
    auto run = sandbox.step("all", 90s);
    EXPECT_EQ(run.status, 255) << run.output;
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log") + sandbox.read("arvenel.out");
    EXPECT_TRUE(contains(log, "Error gathering drummet type, exiting...")) << log;
    EXPECT_FALSE(contains(log, "Running as")) << "nothing else runs";
    EXPECT_TRUE(sandbox.pictures().empty()) << "a window was shown";
}

TEST(SandboxRun, PerUserUpgradeReadsTheRecordThroughTheAgent) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("per-user-upgrade");
    auto run = sandbox.step("all", 90s);
    sandbox.keepPictures("per-user-upgrade");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    expectStartLine(sandbox, "501");
    EXPECT_TRUE(inOrder(log, {"Running as MiniDrummet",
                              "Secondary Type: first login 'Upgrade' drummet",
                              "- applicationDidFinishLaunching -"}))
        << log;
    EXPECT_FALSE(contains(log, "QUARN check")) << "only first boot checks the key store";

    // The record came from Ada's agent through the trampoline; a first-login
    // run has no reason to write it back at launch.
    const std::string monitor = sandbox.read("bus-monitor.log");
    EXPECT_TRUE(contains(monitor, "member=getHXPerUserState_")) << "the record was not read through the agent";
    EXPECT_TRUE(notified(sandbox, "corvane.minidrummet.ready"));
    // A first-login run ends with the done notice (and no login transition).
    EXPECT_TRUE(notified(sandbox, "corvane.minidrummet.done"));
    EXPECT_FALSE(contains(monitor, "member=beginLoginTransition_"));
    // The tasks before the first login ran through Ada's agent; the per-user
    // run never writes the setup-done marker.
    EXPECT_TRUE(inOrder(log, {"*** Entering kickoffPrimingTasks", "Primary drummet type: 1", "Did run Vesk",
                              "Updated user preferences", "Completed prelogin tasks, calling completion"}))
        << log;
    EXPECT_FALSE(contains(log, "pelwick done cookie")) << log;
    EXPECT_FALSE(fs::exists(sandbox.root() / ".resolve/33/var/db/.CorvaneSetupDone"));

    // The run ends at the first-login pane's hand-over (launch reason 0), and
    // that quit goes through the flow's end: the tasks before the first login
    // end the run-time timer and note the disk-encryption facts before the
    // termination tasks send the analytics.
    const std::string analytics = sandbox.read("/var/log/arvenel/analytics.jsonl");
    std::map<std::string, std::vector<QJsonObject>> sent;
    for (const QJsonObject& event : analyticsEvents(sandbox))
        sent[event.value("name").toString().toStdString()].push_back(event.value("payload").toObject());
    const auto& runtime = sent["corvane.arvenel.Kivora.app_total_runtime"];
    ASSERT_EQ(runtime.size(), 1u) << analytics;
    EXPECT_EQ(runtime[0].value("name").toString(), "minidrummet") << analytics;
    // The disk-encryption notes include whether the user is signed in to
    // the cloud account, which the setup event carries.
    const auto& setup = sent["corvane.arvenel.kivora.setup"];
    ASSERT_EQ(setup.size(), 1u) << analytics;
    EXPECT_TRUE(setup[0].contains("isSignedIntoCorvaneID")) << analytics;
    EXPECT_TRUE(inOrder(log, {"Performing first login transition", "Drummet is preparing to exit",
                              "Completed prelogin tasks, calling completion", "Arvenel is exiting"}))
        << log;
}

// The agent allots a minute and never reports the work done: the first-login
// pane counts the minute down into the installer's progress display, moves
// on when the time is up, slides the bar to full and ends the run.
TEST(SandboxRun, PerUserUpgradeFloCountsTheAllottedMinuteDown) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("per-user-upgrade-flo");
    // The minute itself, the slide, the hand-over and the closing screens.
    sandbox.setRunTimeout(150s);
    auto run = sandbox.step("all", 180s);
    sandbox.keepPictures("per-user-upgrade-flo");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"Allotted FLO time: 60.000000", "Overriding throttling",
                              "FLO taking too long. Moving along.", "FLO progress completed",
                              "Set did run FLO cookie", "Aborting progress UI"}))
        << log;
    const std::string progress = sandbox.read("/var/lib/arvenel/services/installprogress.plist");
    EXPECT_TRUE(contains(progress, "<key>Progress</key>\n\t<real>100</real>")) << progress;
    EXPECT_TRUE(contains(progress, "<key>WindowShown</key>\n\t<false/>")) << "the display was taken down\n" << progress;
    EXPECT_TRUE(contains(progress, "Finishing the update of your account: about 0 seconds remaining")) << progress;
    const std::string analytics = sandbox.read("/var/log/arvenel/analytics.jsonl");
    EXPECT_TRUE(contains(analytics, "corvane.arvenel.Kivora.flo.phase1_duration")) << analytics;
    EXPECT_TRUE(notified(sandbox, "corvane.minidrummet.done"));
}

// Ada is already signed in to her cloud account: the cloud account manager of
// the per-user run asks her agent who is signed in, takes the account over
// and fetches its storage information; the scripted token never reaches the log.
TEST(SandboxRun, PerUserSignedInLogsTheCloudStateTheManagerFetched) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("per-user-signed-in");
    auto run = sandbox.step("all", 90s);
    sandbox.keepPictures("per-user-signed-in");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"Running as MiniDrummet", "Target user is signed in to Cirrant as ada.quill@cirrant.net",
                              "Storage based services info: 3 services, storage usage known"}))
        << log;
    EXPECT_FALSE(contains(log, "scripted-token"));
    const std::string monitor = sandbox.read("bus-monitor.log");
    EXPECT_TRUE(contains(monitor, "member=getLoggedInCirrantUserInfo_")) << "the account was not asked of the agent";
    EXPECT_TRUE(contains(monitor, "member=getCirrantStorageBasedServicesInfo_"));
    EXPECT_TRUE(contains(monitor, "member=readUserDebugValue_withCompletionHandler_"));
}

// The per-user machine whose record says the run follows a change of user
// session (launch reason 12): the run switches to that secondary type and
// writes the record back through the agent, with the running build as the
// last one seen.
TEST(SandboxRun, PerUserRecordIsReadThroughTheAgentAndWrittenToTheUsersPreferences) {
    REQUIRE_APPLICATION();
    auto description = variantOf("per-user-upgrade", [](QJsonObject& machine) {
        QJsonArray users = machine["users"].toArray();
        QJsonObject ada = users[0].toObject();
        QJsonObject preferences = ada["preferences"].toObject();
        QJsonObject record = preferences["corvane.Arvenel"].toObject();
        record["MiniDrummetLaunchReason"] = 12;
        preferences["corvane.Arvenel"] = record;
        ada["preferences"] = preferences;
        users[0] = ada;
        machine["users"] = users;
    });
    ASSERT_TRUE(description);
    SandboxSession sandbox(description->fileName().toStdString());
    // A run resumed after a change of user session shows the location pane
    // first, where it waits for the person: the record is written back before that.
    ASSERT_TRUE(runUntilPaneShown(sandbox, "EnableCoreLocation")) << sandbox.read("/var/log/arvenel/arvenel.log");
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"Running as MiniDrummet", "- applicationDidFinishLaunching -",
                              "Secondary mode switching to resume post user session change",
                              "Writing per-user state"}))
        << log;
    const std::string monitor = sandbox.read("bus-monitor.log");
    EXPECT_TRUE(contains(monitor, "member=getHXPerUserState_")) << "the record was not read through the agent";

    // Written back to Ada's own preferences: every flag is stored (the
    // description seeded none), the launch reason stays 12, and what was
    // there is kept (the record is merged, not replaced).
    auto stored = platform::fs::readPropertyListFile(sandbox.root() /
                                                     "home/ada/.config/arvenel/preferences/corvane.Arvenel.plist");
    ASSERT_TRUE(stored);
    const platform::Value* privacy = stored->find("DidSeePrivacy");
    ASSERT_TRUE(privacy) << "the record was not written back";
    EXPECT_EQ(*privacy, platform::Value(false));
    const platform::Value* reason = stored->find("MiniDrummetLaunchReason");
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, platform::Value(12));
    const platform::Value* initial = stored->find("InitialSetupBuildVersion");
    ASSERT_TRUE(initial);
    EXPECT_EQ(*initial, platform::Value("24A335"));
}

// Runs the machine until the log has the lines `shown` in order and the pane is pictured.
::testing::AssertionResult runsUntilShown(SandboxSession& sandbox, const std::string& pictures,
                                          const std::vector<std::string>& shown) {
    return runUntil(
        sandbox, [&] { return static_cast<bool>(inOrder(logOf(sandbox), shown)); }, pictures, 2);
}

// The per-user run that goes on after the optimisation (launch reason 1)
// now opens with the update-complete pane, which waits for the person: the
// walkthrough per-user-upgrade-flo-continues presses it and checks the log
// lines and the progress window this run used to check.

// Ada after a switch of user session: the run resumes as secondary type 9 and
// shows the licence pane because the terms marker exists.
TEST(SandboxRun, ResumedAfterSwitchShowsTheLicencePane) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("resumed-after-switch");
    ASSERT_TRUE(runsUntilShown(sandbox, "resumed-after-switch",
                               {"Secondary mode switching to resume post user session change", "Loading licenses...",
                                "Showing terms because cookie exists"}));
    EXPECT_TRUE(sandbox.read("/.resolve/33/var/db/.CorvaneSetupTermsOfService").empty());
    EXPECT_TRUE(fs::exists(sandbox.root() / ".resolve/33/var/db/.CorvaneSetupTermsOfService"))
        << "nobody agreed: the terms marker stays";
}

// Ada in a per-user run of secondary type 0 who has not seen the appearance
// pane: it is the first pane of the run.
TEST(SandboxRun, PerUserAppearanceShowsTheAppearancePane) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("per-user-appearance");
    ASSERT_TRUE(runsUntilShown(sandbox, "per-user-appearance", {"Running as MiniDrummet", "- applicationDidFinishLaunching -"}));
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_FALSE(contains(log, "Skipping appearance because it has already been seen")) << log;
    EXPECT_FALSE(contains(log, "No further flow items to show")) << "the run waits on the appearance pane";
}

// Panes that each come up on their machine, some through the debug
// first-pane argument, and whose pictures are kept: terms of address, time
// zone, accessibility, the connection panes and the disk-encryption offer.
struct PaneMachine {
    const char* name;
    const char* machine;
    const char* pane;
    std::vector<const char*> arguments;  // empty: the machine's own
};

void PrintTo(const PaneMachine& c, std::ostream* os) { *os << c.name; }

class SandboxIntlPane : public ::testing::TestWithParam<PaneMachine> {};

TEST_P(SandboxIntlPane, ThePaneIsShown) {
    REQUIRE_APPLICATION();
    const PaneMachine& c = GetParam();
    auto description = variantOf(c.machine, [&c](QJsonObject& machine) {
        if (c.arguments.empty()) return;
        QJsonArray arguments;
        for (const char* argument : c.arguments) arguments.append(argument);
        machine["arguments"] = arguments;
    });
    ASSERT_TRUE(description);
    SandboxSession sandbox(description->fileName().toStdString());
    const bool shown = runUntilPaneShown(sandbox, c.pane);
    sandbox.keepPictures(std::string("intl-") + c.name);
    ASSERT_TRUE(shown) << sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(contains(sandbox.read("/var/log/arvenel/arvenel.log"), std::string("First Pane -- ") + c.pane));
}

INSTANTIATE_TEST_SUITE_P(
    Panes, SandboxIntlPane,
    ::testing::Values(PaneMachine{"TermsOfAddress", "first-boot-address", "TermsOfAddress", {}},
                      PaneMachine{"TimeZone", "first-boot-timezone", "SelectTimeZone", {}},
                      PaneMachine{"Accessibility", "first-boot-address", "AccessibilitySetup",
                                  {"-HXDebugFirstFlowItem", "Accessibility"}},
                      PaneMachine{"WiFi", "wifi-offline", "SelectWiFiNetwork", {}},
                      PaneMachine{"HowToConnect", "wifi-offline", "HowDoYouConnect",
                                  {"-HXDebugFirstFlowItem", "HowToConnect"}},
                      PaneMachine{"Ethernet", "wifi-offline", "EthernetSetup",
                                  {"-HXDebugFirstFlowItem", "Ethernet"}},
                      PaneMachine{"CirrantFDE", "resumed-fde", "CirrantEnableFDEUpsell", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The loopback server of a three-page tour (tests/e2e/showcase/showcase-server)
// for as long as it lives.
class ShowcaseServer {
public:
    ShowcaseServer() {
        process_.setProgram(QString(ARVENEL_SOURCE_DIR) + "/tests/e2e/showcase/showcase-server");
        process_.setArguments({folder_.path() + "/served"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~ShowcaseServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    // What the server wrote once it listened (URL, digest, certificate), or nothing.
    QJsonObject ready() const {
        const std::string path = folder_.path().toStdString() + "/served/server.json";
        if (!SandboxSession::waitUntil([&] { return fs::exists(path); }, 30s)) return {};
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
};

// Ada, first set up on 15.7, at the tour: its package is fetched over HTTPS
// from the loopback server the machine's root-owned facts name (with the
// server's certificate and the package's digest), checked, kept in the
// private folder, and the tour shows its pages.
TEST(SandboxRun, AnUpgradedUserSeesTheTourServedOverHTTPS) {
    REQUIRE_APPLICATION();
    ShowcaseServer server;
    const QJsonObject served = server.ready();
    ASSERT_FALSE(served.isEmpty()) << "the showcase server did not start";
    auto description = variantOf("upgraded-user-tour", [&](QJsonObject& machine) {
        QJsonObject services = machine["services"].toObject();
        services["showcase"] = QJsonObject{{"ServerURL", served["url"]},
                                           {"PackageDigest", served["digest"]},
                                           {"TrustedCertificates", served["certificate"]}};
        machine["services"] = services;
    });
    ASSERT_TRUE(description);
    SandboxSession sandbox(description->fileName().toStdString());
    ASSERT_TRUE(runsUntilShown(sandbox, "upgraded-user-tour",
                               {"Asset download success!", "Making pane visible: NewFeatures", "Flow did begin with: "}))
        << sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_FALSE(contains(sandbox.read("/var/log/arvenel/arvenel.log"), "Error loading new features contexts"));
    EXPECT_TRUE(fs::exists(sandbox.root() / "var/cache/arvenel/showcase/current/package.plist"));
    EXPECT_TRUE(fs::exists(sandbox.root() / "var/cache/arvenel/showcase/current/widgets.png"));
}

// The same machine as shipped: nothing listens at its server, so the download
// fails and the tour is left out.
TEST(SandboxRun, WithTheShowcaseServerDownTheTourIsLeftOut) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("upgraded-user-tour");
    auto run = sandbox.step("all", 90s);
    sandbox.keepPictures("upgraded-user-tour-offline");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    // The load waits for the download, but their log lines may come in either order.
    EXPECT_TRUE(contains(log, "Error attempting to retrieve assets from server: ")) << log;
    EXPECT_TRUE(contains(log, "Error loading new features contexts: ")) << log;
    EXPECT_FALSE(contains(log, "Making pane visible: NewFeatures")) << log;
}

// A first boot in a region that requires the notice, started at it.
TEST(SandboxRun, FirstBootSafetyShowsTheStandaloneNotice) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("first-boot-safety");
    ASSERT_TRUE(runsUntilShown(sandbox, "first-boot-safety", {"Making pane visible: SafetyAndHandling"}))
        << sandbox.read("/var/log/arvenel/arvenel.log");
}

}  // namespace

// The account panes come up on their machines, started at them, and are
// pictured: the create-account pane, and the directory or cloned account pane
// of a machine whose installer left an administrator behind.
TEST(SandboxRun, TheAccountPanesAreShownOnTheirMachines) {
    REQUIRE_APPLICATION();
    const std::pair<const char*, const char*> machines[] = {{"first-boot-account", "CreateUserAccount"},
                                                            {"first-boot-cloned-account", "CreateDWAccount"}};
    for (const auto& [machine, pane] : machines) {
        SCOPED_TRACE(machine);
        SandboxSession sandbox(machine);
        const bool shown = runUntilPaneShown(sandbox, pane);
        sandbox.keepPictures(machine);
        ASSERT_TRUE(shown) << sandbox.read("/var/log/arvenel/arvenel.log");
        // Every sandbox has the stock account pictures.
        EXPECT_FALSE(sandbox.read("/usr/share/arvenel/user-pictures/Sun.jpg").empty());
    }
}

// The offline Wi-Fi machine started from its beginning: the country pane
// comes first, and the country its Wi-Fi networks advertise is the first
// suggestion.
TEST(SandboxRun, WiFiOfflineShowsTheCountryItsNetworksVoteForFirst) {
    REQUIRE_APPLICATION();
    auto description = variantOf("wifi-offline", [](QJsonObject& machine) { machine["arguments"] = QJsonArray(); });
    ASSERT_TRUE(description);
    SandboxSession sandbox(description->fileName().toStdString());
    const bool shown = runUntilPaneShown(sandbox, "CountryController");
    sandbox.keepPictures("wifi-offline-country");
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    ASSERT_TRUE(shown) << log;
    EXPECT_TRUE(contains(log, "scannedCountryInfos: NL")) << log;
}

// A Canadian French first boot on an internal build, started at the
// multilingual summary: the summary shows its proposals and is pictured (the
// customising panes are pictured by the first-boot-multilingual walkthrough).
TEST(SandboxRun, FirstBootMultilingualShowsTheSummary) {
    REQUIRE_APPLICATION();
    SandboxSession sandbox("first-boot-multilingual");
    ASSERT_TRUE(runUntilLogged(sandbox, "Showing pane MultilingualSetup", "first-boot-multilingual-summary"));
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    EXPECT_TRUE(inOrder(log, {"Showing multilingual due to requires multilingual: true", "localeID: fr_CA",
                              "Input source for current locale: proposing French (Canada)",
                              "Showing pane MultilingualSetup"}))
        << log;
}

// The update machines on a network that reaches the internet: once
// reachability is reported, the update manager asks the update service's
// stand-in once and keeps what it offers.
TEST(SandboxRun, TheUpdateMachinesCheckForTheirUpdateOnceOnline) {
    REQUIRE_APPLICATION();
    const std::pair<const char*, const char*> machines[] = {
        {"first-boot-update-mandatory", "Mandatory update check products: (<Arvenel OS 15.4 15.4>)"},
        {"first-boot-update-optional", "Mandatory update check products: (<Arvenel OS 15.4 15.4>)"},
        {"first-boot-update-deferred", "Prepared deferred mandatory update product: <Arvenel OS 15.4 15.4>"}};
    for (const auto& [machine, line] : machines) {
        SCOPED_TRACE(machine);
        SandboxSession sandbox(machine);
        ASSERT_TRUE(runUntilLogged(sandbox, line)) << sandbox.read("/var/log/arvenel/arvenel.log");
        const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
        EXPECT_TRUE(contains(log, "Update check called and will be performed.")) << log;
    }
}

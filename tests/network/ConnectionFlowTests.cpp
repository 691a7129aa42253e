// The connection-choice and manual wired flow items: whether a network pane
// runs, what Next, Back and the other buttons record and answer, and the
// wired pane's checks and pre-filling, shown in the real window headless.

#include "NetworkFlowFakes.h"

#include "network/connection/EthernetFlowItem.h"
#include "network/connection/EthernetInput.h"
#include "network/connection/HowToConnectFlowItem.h"
#include "platform/log/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "support/PaneHarness.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace network;
using network_test::FakeNetworkFlowManager;
using network_test::FakeWiFiModel;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using P = HXPrimaryType;
using S = HXSecondaryType;

// ---------------------------------------------------------------------------
// The common rule.

struct RuleCase {
    // Printed with a failed check, so the failing row can be told from the others in the loop.
    const char* name;
    NetworkingFacts facts;
    // True when the network panes should run, false when the rule skips them.
    bool needed;
    const char* logLine;  // nullptr: none expected
};

// The five flags are passed by position. A reordered field in NetworkingFacts would still compile
// and quietly swap their meaning in each row below.
NetworkingFacts facts(P primary, S secondary, bool reachable, bool onWiFi, bool skipFile, bool declined,
                      bool proximity) {
    return {primary, secondary, reachable, onWiFi, skipFile, declined, proximity};
}

// Being online is not enough to skip. Online over Wi-Fi still runs for Pelwick, and so does online
// over a wire when a mandatory update was deferred. A proximity join that is online skips even
// with that deferred update, while the same join offline runs.
TEST(NetworkSetupNeededTest, EachReasonSkipsInItsOrder) {
    const RuleCase cases[] = {
        {"offline first boot", facts(P::Pelwick, S::None, false, false, false, false, false), true, nullptr},
        {"per-user run online", facts(P::MiniDrummet, S::None, true, true, false, false, false), false,
         "Skipping network in minidrummet because internet is reachable"},
        {"online over a wire", facts(P::Pelwick, S::None, true, false, false, false, false), false,
         "Skipping network because kivo is already online without wifi"},
        {"online over a wire before a deferred update",
         facts(P::Pelwick, S::DeferredMandatoryUpdate, true, false, false, false, false), true, nullptr},
        {"online over Wi-Fi", facts(P::Pelwick, S::None, true, true, false, false, false), true, nullptr},
        {"skip marker", facts(P::Pelwick, S::None, false, false, true, false, false), false,
         "Skipping network setup because skip flag is set"},
        {"declined before", facts(P::Pelwick, S::None, false, false, false, true, false), false,
         "Skipping network setup because user previously declined network setup"},
        {"proximity join online", facts(P::Pelwick, S::DeferredMandatoryUpdate, true, true, false, false, true),
         false, "Networked joined using proximity data, skipping remaining network flows"},
        {"proximity join offline", facts(P::Pelwick, S::None, false, false, false, false, true), true, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so a line logged by an earlier row cannot satisfy the check
        // for this one.
        platform::log::Capture capture;
        EXPECT_EQ(networkSetupNeeded(c.facts), c.needed) << c.name;
        // Rows with a null line check the answer alone; whatever else was logged is not looked at.
        if (c.logLine) {
            EXPECT_TRUE(capture.contains(c.logLine)) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Items built directly over the fakes.

class NetworkItemTest : public ::testing::Test {
protected:
    // Runs the completion on a background thread, as the flow does, pumping
    // the main run loop for the pane reads and alerts.
    Action complete(HXFlowItem& item, Navigation navigation) {
        // Carries the action from the reply, which may come on the worker thread, back to the test
        // thread.
        std::promise<Action> answer;
        auto future = answer.get_future();
        // A second set_value on the promise would throw, so just the first reply sets it. Later
        // ones are still counted and fail the check below.
        std::atomic<int> replies{0};
        // The async policy forces a real thread. A deferred task would not start until wait(),
        // while the loop below would be pumping for an answer that could not come.
        auto worker = std::async(std::launch::async, [&] {
            item.flowItemCompleted(navigation, [&](Action action) {
                if (replies++ == 0) answer.set_value(action);
            });
        });
        // A zero timeout polls the future without blocking, so this thread stays free to serve the
        // main-loop work that the completion is waiting for.
        EXPECT_TRUE(testing_support::pumpUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        // The answer can arrive while flowItemCompleted is still running. Waiting for the worker
        // counts a second reply made in that call and keeps the captured locals alive until it
        // returns.
        worker.wait();
        EXPECT_EQ(replies.load(), 1);
        return future.get();
    }
    // Expects the reply before needsToRun returns, since nothing is pumped here. A missing reply
    // fails the test and then counts as false.
    bool needsToRun(HXFlowItem& item) {
        std::optional<bool> answer;
        item.needsToRun([&](bool run) { answer = run; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(false);
    }

    // Holds the skip marker that a test writes for the items to find, and lasts for one test.
    testing_support::TempRoot root;
    // Collects the log for the whole test, so a line from any item built in it will match.
    platform::log::Capture capture;
    // The items share these fakes with the test, so a value changed between two calls is seen by
    // an item that already exists.
    std::shared_ptr<FakeNetworkFlowManager> net = std::make_shared<FakeNetworkFlowManager>();
    std::shared_ptr<FakeWiFiModel> wifi = std::make_shared<FakeWiFiModel>();
};

// Two conditions must hold: the common rule asks for network setup, and either there is no Wi-Fi
// hardware or other options were requested. In the last row the request is made but the skip
// marker still wins.
TEST_F(NetworkItemTest, TheChoiceRunsWithoutWiFiHardwareOrWhenThePersonAskedForOtherOptions) {
    struct Case {
        bool hardware, alternate, declined, skipFile, runs;
    } cases[] = {
        {true, false, false, false, false},  // the Wi-Fi list is the network pane
        {true, true, false, false, true},    // asked for other options
        {false, false, false, false, true},  // no Wi-Fi hardware
        {false, false, true, false, false},  // the common rule comes first
        {true, true, false, true, false},
    };
    for (const auto& c : cases) {
        // The file is not removed between rows, so it would also skip the rows that follow. The
        // row that writes it therefore has to stay last.
        if (c.skipFile) root.write(kSkipWiFiSetupFile, "");
        wifi->hardware = c.hardware;
        net->alternate = c.alternate;
        net->declined = c.declined;
        HowToConnectFlowItem item(net, wifi, P::Pelwick, S::None);
        EXPECT_EQ(needsToRun(item), c.runs) << c.hardware << c.alternate << c.declined << c.skipFile;
        EthernetFlowItem ethernet(net, wifi, P::Pelwick, S::None);
        // In these rows the wired item depends on the declined answer and the skip marker,
        // whatever the hardware or the request for other options.
        EXPECT_EQ(needsToRun(ethernet), !c.declined && !c.skipFile);
    }
}

TEST_F(NetworkItemTest, TheWiredPaneIsSkippedOnlineOverWiFiUnlessOtherOptionsWereAsked) {
    // Reachable together with a current Wi-Fi network means online over Wi-Fi. The common rule
    // lets that case run, so the skip checked here comes from the wired item's own test.
    net->reachable = true;
    wifi->current = "Cafe";
    EthernetFlowItem item(net, wifi, P::Pelwick, S::None);
    EXPECT_FALSE(needsToRun(item));
    EXPECT_TRUE(capture.contains("Skipping ethernet because Kivo is already online using Wi-Fi"));
    // The same item is asked again: it reads the request at each call, and the request outweighs
    // the Wi-Fi connection.
    net->alternate = true;
    EXPECT_TRUE(needsToRun(item));
}

// The hardware decides the opening selection and the state of the Wi-Fi button; whether a
// connection is required decides if No Internet is offered at all.
TEST_F(NetworkItemTest, TheChoicePaneOpensOnTheHardwareDefault) {
    struct Case {
        bool hardware, required;
        HowDoYouConnectSelection selection;
    } cases[] = {
        {true, false, HowDoYouConnectSelection::WiFi},
        {false, false, HowDoYouConnectSelection::OtherNetworkOptions},
        {false, true, HowDoYouConnectSelection::OtherNetworkOptions},
    };
    for (const auto& c : cases) {
        wifi->hardware = c.hardware;
        net->connectionRequired = c.required;
        HowToConnectFlowItem item(net, wifi, P::Pelwick, S::None);
        auto pane = item.connectViewController();
        pane->noInternetButton()->performClick();  // reset by willBecomeVisible
        // The click above moved the selection away from the default, so the checks below show that
        // this call sets it and does not merely find it in place.
        pane->willBecomeVisible();
        EXPECT_EQ(pane->connectionSelection(), c.selection);
        EXPECT_EQ(pane->wifiButton()->enabled(), c.hardware);
        EXPECT_EQ(pane->wifiButton()->state() == platform::ui::ControlState::On, c.hardware);
        // A required connection both hides and disables the button, so it can be neither seen nor
        // pressed.
        EXPECT_EQ(pane->noInternetButton()->hidden(), c.required);
        EXPECT_EQ(pane->noInternetButton()->enabled(), !c.required);
    }
}

TEST_F(NetworkItemTest, NextTurnsTheChoiceIntoTheManagersState) {
    // The first four flags set up the fakes: whether the no-internet warning was already given,
    // whether the Wi-Fi dialog ends in a join, what apply answers, and whether apply supplies an
    // alert. The rest is what Next must leave behind.
    struct Case {
        const char* name;
        const char* button;  // pressed before Next
        bool warned, dialogJoins, applyAnswer, withAlert;
        Action action;
        const char* choice;
        bool declined;
        // A closed dialog counts 1 and 0: it was opened, but without a join nothing is applied. A
        // join counts 1 and 1, even when apply then fails.
        int dialogCalls, applyCalls;
    } cases[] = {
        {"wired", HowDoYouConnectController::kEthernetButton, false, false, true, false, Action::Forward, "lan", false, 0, 0},
        {"no internet, first time", HowDoYouConnectController::kNoInternetButton, false, false, true, false,
         Action::KeepButtonsDisabled, "no", true, 0, 0},
        {"no internet, warned", HowDoYouConnectController::kNoInternetButton, true, false, true, false, Action::Forward,
         "no", true, 0, 0},
        {"Wi-Fi dialog closed", HowDoYouConnectController::kWiFiButton, false, false, true, false, Action::Stay, "wifi",
         false, 1, 0},
        {"Wi-Fi joined and online", HowDoYouConnectController::kWiFiButton, false, true, true, false, Action::Forward,
         "wifi", false, 1, 1},
        {"Wi-Fi joined, offline", HowDoYouConnectController::kWiFiButton, false, true, false, true,
         Action::KeepButtonsDisabled, "wifi", false, 1, 1},
        {"Wi-Fi joined, no alert", HowDoYouConnectController::kWiFiButton, false, true, false, false,
         Action::KeepButtonsDisabled, "wifi", false, 1, 1},
    };
    for (const auto& c : cases) {
        // The choice, the flags and the call counts are stored in the fakes, so each row needs new
        // ones for its exact counts to hold.
        net = std::make_shared<FakeNetworkFlowManager>();
        wifi = std::make_shared<FakeWiFiModel>();
        net->warned = c.warned;
        // Set in every row, so that the check near the end can tell which outcomes clear it.
        net->alternate = true;
        net->applyAnswer = c.applyAnswer;
        // Of the two rows where apply fails, one has an alert to show and one has none. Both must
        // keep the pane with its buttons disabled.
        if (c.withAlert) net->applyAlert = PelwickErrorAlertDictionary{"offline", "body", {}, {}};
        wifi->dialogJoins_answer = c.dialogJoins;
        HowToConnectFlowItem item(net, wifi, P::Pelwick, S::None);
        auto pane = item.connectViewController();
        pane->willBecomeVisible();
        // The std::string on one side makes this a comparison of text; two const char pointers
        // would compare addresses.
        auto* button = c.button == std::string(HowDoYouConnectController::kWiFiButton) ? pane->wifiButton().get()
                       : c.button == std::string(HowDoYouConnectController::kEthernetButton)
                           ? pane->ethernetButton().get()
                           : pane->noInternetButton().get();
        // The click has to come after willBecomeVisible, which resets the selection to the
        // hardware default.
        ASSERT_TRUE(button->performClick()) << c.name;
        EXPECT_EQ(complete(item, Navigation::Next), c.action) << c.name;
        EXPECT_EQ(net->userChoice(), std::optional<std::string>(c.choice)) << c.name;
        // Declining is recorded on the first No Internet as well, although that press keeps the
        // pane up with its warning.
        EXPECT_EQ(net->declined.load(), c.declined) << c.name;
        EXPECT_EQ(wifi->dialogJoins.load(), c.dialogCalls) << c.name;
        EXPECT_EQ(net->applyCalls.load(), c.applyCalls) << c.name;
        if (c.dialogCalls) {
            // Also checked for the closed dialog, where apply is not called, so the value cannot
            // depend on the join being applied.
            EXPECT_EQ(net->seconds.load(), 15) << c.name;
        }
        // Only a join that went through clears the request for other options.
        EXPECT_EQ(net->alternate.load(), !(c.dialogJoins && c.applyAnswer)) << c.name;
        // The first press sets the flag and is held back; with the flag set, as in the warned row,
        // the next press goes forward.
        if (std::string(c.choice) == "no") {
            EXPECT_TRUE(net->warned.load()) << c.name;
        }
    }
}

// Back undoes what the person asked for on the way in, both the request for other options and the
// declined mark, so the flow can decide afresh.
TEST_F(NetworkItemTest, BackClearsTheRequestAndTheOtherButtonsMoveOn) {
    HowToConnectFlowItem item(net, wifi, P::Pelwick, S::None);
    net->alternate = true;
    net->declined = true;
    EXPECT_EQ(complete(item, Navigation::Back), Action::Back);
    EXPECT_FALSE(net->alternate.load());
    EXPECT_FALSE(net->declined.load());
    // The test has not asked this item for its pane, and its selection reads as NoInternet.
    EXPECT_EQ(item.connectionSelection(), HowDoYouConnectSelection::NoInternet);
    EXPECT_EQ(complete(item, Navigation::Alternate), Action::Forward);
    EXPECT_EQ(complete(item, Navigation::Cancel), Action::Forward);
    // Alternate and Cancel went forward without recording anything, even though the selection
    // reads as NoInternet. Recording a choice belongs to Next.
    EXPECT_FALSE(net->userChoice().has_value());

    EthernetFlowItem ethernet(net, wifi, P::Pelwick, S::None);
    // Set again because Back on the first item has already cleared it; otherwise the check below
    // would pass without the wired item doing anything.
    net->declined = true;
    EXPECT_EQ(complete(ethernet, Navigation::Back), Action::Back);
    EXPECT_FALSE(net->declined.load());
}

// ---------------------------------------------------------------------------
// The wired pane's decisions.

TEST(EthernetInputTest, TheConfiguredMethodSelectsItsMenuEntry) {
    // A method with no menu entry, such as LinkLocal, and a missing method both fall back to index
    // 0, the entry for Manual.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {"Manual", 0}, {"INFORM", 1}, {"DHCP", 2}, {"BOOTP", 3}, {"PPP", 4}, {"LinkLocal", 0}, {std::nullopt, 0}};
    for (const auto& [method, index] : cases)
        EXPECT_EQ(ethernetConfigMethodIndexForStoreMethod(method), index) << method.value_or("nil");
}

TEST(EthernetInputTest, TheMethodDecidesTheRows) {
    struct Case {
        std::int64_t index;
        // True means the row is hidden. Index 1 keeps the address but hides the mask and router,
        // index 2 is the one that shows the client ID, and index 3 hides all four.
        bool ip, mask, router, dhcpID;
    } cases[] = {{0, false, false, false, true}, {1, false, true, true, true}, {2, true, true, true, false},
                 {3, true, true, true, true}, {4, false, true, true, true}};
    for (const auto& c : cases) {
        const auto rows = EthernetRows::forMethodIndex(c.index);
        EXPECT_EQ(rows.hideIPAddress, c.ip) << c.index;
        EXPECT_EQ(rows.hideSubnetMask, c.mask) << c.index;
        EXPECT_EQ(rows.hideRouterAddress, c.router) << c.index;
        EXPECT_EQ(rows.hideDHCPClientID, c.dhcpID) << c.index;
        // No method in the table hides DNS or the search domain, so one check covers both.
        EXPECT_FALSE(rows.hideDNS || rows.hideSearchDomain);
    }
}

TEST(EthernetInputTest, APrefixLengthBecomesTheMaskOnlyForManual) {
    struct Case {
        std::optional<std::string> address;
        std::int64_t method;
        std::optional<std::string> expectedAddress, expectedMask;
    } cases[] = {
        {"10.1.2.3/16", 0, "10.1.2.3", "255.255.0.0"},
        {"192.168.5.20/24", 0, "192.168.5.20", "255.255.255.0"},
        {"10.1.2.3/16", 1, "10.1.2.3", "old"},
        {"10.1.2.3/", 0, "10.1.2.3", "old"},
        {"10.1.2.3/x", 0, "10.1.2.3", "old"},
        {"/16", 0, "/16", "old"},
        {"10.1.2.3", 0, "10.1.2.3", "old"},
        {"10.1.2.3/99999999999999", 0, "10.1.2.3", "old"},  // no prefix length at all
        {std::nullopt, 0, std::nullopt, "old"},
    };
    for (const auto& c : cases) {
        WiredSettings settings;
        settings.ipAddress = c.address;
        // A marker that no prefix could produce, so a mask left alone differs from one that was
        // written.
        settings.subnetMask = "old";
        handleSubnetMaskExtension(settings, c.method);
        EXPECT_EQ(settings.ipAddress, c.expectedAddress) << c.address.value_or("nil");
        EXPECT_EQ(settings.subnetMask, c.expectedMask) << c.address.value_or("nil");
    }
}

TEST(EthernetInputTest, TheAddressAndForManualTheMaskAndAPlainRouterAreChecked) {
    using F = EthernetField;
    // Manual checks all three fields, Manual DHCP checks the address alone, and the other methods
    // check nothing. That is why junk passes under BootP and a junk router passes under Manual
    // DHCP.
    struct Case {
        const char* method;
        std::optional<std::string> address, mask, router;
        bool valid, addressInvalid, maskInvalid, routerInvalid;
        // The focus moves to the mask when the address is good and the mask is bad. A bad router
        // sets its own mark without taking the focus, which then stays on the address. Methods
        // with nothing to check give None.
        EthernetField focus;
    } cases[] = {
        {"Manual", "10.0.0.5/8", "255.0.0.0", std::nullopt, false, false, false, true, F::IPAddress},
        {"Manual", "10.0.0.5", "255.255.255.0", "10.0.0.1", true, false, false, false, F::IPAddress},
        {"Manual", "10.0.0.500", "255.255.255.0", "10.0.0.1", false, true, false, false, F::IPAddress},
        // A router is one address: the store takes no prefix length there.
        {"Manual", "10.0.0.5", "255.255.255.0", "10.0.0.1/24", false, false, false, true, F::IPAddress},
        // A mask is contiguous ones, at least one, in plain dotted text.
        {"Manual", "10.0.0.5", "255.255.255.255", "10.0.0.1", true, false, false, false, F::IPAddress},
        {"Manual", "10.0.0.5", "128.0.0.0", "10.0.0.1", true, false, false, false, F::IPAddress},
        {"Manual", "10.0.0.5", "255.0.255.0", "10.0.0.1", false, false, true, false, F::SubnetMask},
        {"Manual", "10.0.0.5", "0.0.0.0", "10.0.0.1", false, false, true, false, F::SubnetMask},
        {"Manual", "10.0.0.5", "255.255.255.0/24", "10.0.0.1", false, false, true, false, F::SubnetMask},
        {"Manual", "10.0.0.5", "255.255.0", "10.0.0.1", false, false, true, false, F::SubnetMask},
        {"Manual", "10.0.0.5", std::nullopt, "10.0.0.1", false, false, true, false, F::SubnetMask},
        {"Manual", "10.0.0.5", "255.0.255.0", "10.0.0.1/24", false, false, true, true, F::SubnetMask},
        // A bad address keeps the focus, whatever else is wrong.
        {"Manual", "junk", "255.0.255.0", "10.0.0.1", false, true, true, false, F::IPAddress},
        {"Manual DHCP", "10.0.0.5", std::nullopt, std::nullopt, true, false, false, false, F::IPAddress},
        {"Manual DHCP", "10.0.0.5", "255.0.255.0", "junk", true, false, false, false, F::IPAddress},
        {"Manual DHCP", "", std::nullopt, std::nullopt, false, true, false, false, F::IPAddress},
        {"DHCP", std::nullopt, std::nullopt, std::nullopt, true, false, false, false, F::None},
        {"BootP", "junk", "junk", "junk", true, false, false, false, F::None},
        {"PPP", std::nullopt, std::nullopt, std::nullopt, true, false, false, false, F::None},
    };
    for (const auto& c : cases) {
        WiredSettings settings;
        // These are the menu's spellings, not the store's: BootP here, BOOTP in the first test of
        // this group.
        settings.configurationMethod = c.method;
        settings.ipAddress = c.address;
        settings.subnetMask = c.mask;
        settings.router = c.router;
        const auto result = validateEthernetInput(settings);
        // Shows a missing value as nil, so it can be told from an empty string, which is a row of
        // its own.
        const std::string trace = std::string(c.method) + " " + c.address.value_or("nil") + " " +
                                  c.mask.value_or("nil") + " " + c.router.value_or("nil");
        EXPECT_EQ(result.valid, c.valid) << trace;
        EXPECT_EQ(result.ipAddressInvalid, c.addressInvalid) << trace;
        EXPECT_EQ(result.subnetInvalid, c.maskInvalid) << trace;
        EXPECT_EQ(result.routerInvalid, c.routerInvalid) << trace;
        EXPECT_EQ(result.focus, c.focus) << trace;
    }
}

TEST(EthernetInputTest, MultiLineFieldsGiveOneEntryPerLine) {
    // Spaces around an entry are trimmed and the blank line at the end adds no empty entry.
    EXPECT_EQ(entriesOfLines("8.8.8.8\n 1.1.1.1\n\n"), (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
    // A comma separates entries just as a line break does.
    EXPECT_EQ(entriesOfLines("a.example, b.example"), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_TRUE(entriesOfLines("").empty());
    // Each entry ends with a line break, including the last. Reading the text back drops the empty
    // line after it, so the entries survive a round trip.
    EXPECT_EQ(linesOfEntries({"a", "b"}), "a\nb\n");
}

// ---------------------------------------------------------------------------
// The panes in the real window.

HXFlowItemDescriptor descriptorOf(std::shared_ptr<HXFlowItem> item, HXFlowItemKind kind) {
    // auto takes a copy, so replacing make below leaves the shared descriptor as it was for other
    // tests.
    auto descriptor = NetworkingBaseFlowItem::sharedDescriptor(kind);
    // Returns the item prepared by the test instead of a new one, so the pane on screen works on
    // the same fakes that the test inspects.
    descriptor.make = [item](const std::shared_ptr<SetupStateManager>&) { return item; };
    return descriptor;
}

// The wired pane of a first boot, shown in the harness's window and idle.
bool showEthernetPane(testing_support::PaneHarness& harness, const std::shared_ptr<FakeNetworkFlowManager>& net) {
    // The Wi-Fi fake is created here with its defaults and is not handed back, so callers can
    // steer the pane through net alone.
    auto item = std::make_shared<EthernetFlowItem>(net, std::make_shared<FakeWiFiModel>(), P::Pelwick, S::None);
    // Waits for the pane only if it could be shown; false means that either step failed, and
    // callers should stop there.
    return harness.show(descriptorOf(item, HXFlowItemKind::Ethernet)) &&
           harness.waitForIdlePane(EthernetManualSetupController::kIdentifier);
}

TEST(EthernetPaneTest, ADHCPMachineOpensOnDHCPWithTheAddressRowsHidden) {
    testing_support::PaneHarness harness;
    auto net = std::make_shared<FakeNetworkFlowManager>();
    // The stored method and the defaults must be set before the pane is shown, because it fills
    // its fields from them while opening.
    net->storeMethod = "DHCP";
    // A default address is offered on purpose, so that the empty setting at the end shows DHCP
    // refusing it and not merely the lack of one.
    net->defaultValues.ipAddress = "10.0.0.9";
    net->defaultValues.dns = std::vector<std::string>{"10.0.0.1", "10.0.0.2"};
    ASSERT_TRUE(showEthernetPane(harness, net));
    EXPECT_EQ(harness.driver.text(EthernetManualSetupController::kMethodMenu), "DHCP");
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kIPAddressField));
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kRouterField));
    EXPECT_TRUE(harness.driver.isShown(EthernetManualSetupController::kDHCPClientIDField));
    // The two entries appear one per line with a closing line break, the form that linesOfEntries
    // produces.
    EXPECT_EQ(harness.driver.text(EthernetManualSetupController::kDNSField), "10.0.0.1\n10.0.0.2\n");
    EXPECT_FALSE(net->wiredSettings().ipAddress.has_value());  // DHCP does not pre-fill the address
    EXPECT_EQ(net->wiredSettings().configurationMethod, std::optional<std::string>("DHCP"));
}

TEST(EthernetPaneTest, ABadRouterKeepsThePaneAndAGoodEntryIsApplied) {
    testing_support::PaneHarness harness;
    auto net = std::make_shared<FakeNetworkFlowManager>();
    net->storeMethod = "Manual";
    ASSERT_TRUE(showEthernetPane(harness, net));
    ASSERT_TRUE(harness.type(EthernetManualSetupController::kIPAddressField, "192.168.5.20/24"));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Stay);
    EXPECT_TRUE(harness.driver.isShown(EthernetManualSetupController::kRouterInvalidMark));
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kIPAddressInvalidMark));
    // The checks come before apply, so an entry that fails them does not reach the manager.
    EXPECT_EQ(net->applyCalls.load(), 0);
    // The split reached the fields.
    EXPECT_EQ(harness.driver.text(EthernetManualSetupController::kIPAddressField), "192.168.5.20");
    EXPECT_EQ(harness.driver.text(EthernetManualSetupController::kSubnetMaskField), "255.255.255.0");

    // Continue is disabled while a completion is handled, and pressing it too early would fail.
    // The wait ends when the pane has given the button back.
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isEnabled(testing_support::PaneHarness::kContinueButton); }));
    // The address and mask are not typed again: the split values from the first attempt are still
    // in their fields and are expected in the applied settings.
    ASSERT_TRUE(harness.type(EthernetManualSetupController::kRouterField, "192.168.5.1"));
    ASSERT_TRUE(harness.type(EthernetManualSetupController::kDNSField, "192.168.5.1\n9.9.9.9"));
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    // The count is a running total for the harness, so the second press waits for 2.
    ASSERT_TRUE(harness.waitForCompletions(2));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_EQ(net->applyCalls.load(), 1);
    EXPECT_EQ(net->userChoice(), std::optional<std::string>("lan"));
    EXPECT_EQ(net->seconds.load(), 15);
    // Holds the settings as the manager was given them, which shows that the fields were read back
    // into them before apply.
    const auto applied = net->appliedWith;
    EXPECT_EQ(applied.configurationMethod, std::optional<std::string>("Manual"));
    EXPECT_EQ(applied.ipAddress, std::optional<std::string>("192.168.5.20"));
    EXPECT_EQ(applied.subnetMask, std::optional<std::string>("255.255.255.0"));
    EXPECT_EQ(applied.router, std::optional<std::string>("192.168.5.1"));
    EXPECT_EQ(applied.dns, (std::optional<std::vector<std::string>>{{"192.168.5.1", "9.9.9.9"}}));
    EXPECT_TRUE(net->declined.load());  // went on without internet
}

TEST(EthernetPaneTest, ARouterWithAPrefixOrAGappedMaskKeepsThePaneWithItsMarkAndFocus) {
    testing_support::PaneHarness harness;
    auto net = std::make_shared<FakeNetworkFlowManager>();
    net->storeMethod = "Manual";
    ASSERT_TRUE(showEthernetPane(harness, net));
    // A lambda, because the first responder changes with each attempt and must be read at the time
    // of the check.
    const auto focused = [&] { return harness.controller->window()->firstResponder(); };
    // The argument is the total number of completions so far, this one included, so the calls have
    // to pass 1, 2 and 3 in that order.
    const auto continueOnce = [&](int completions) {
        EXPECT_TRUE(harness.pumpUntil(
            [&] { return harness.driver.isEnabled(testing_support::PaneHarness::kContinueButton); }));
        EXPECT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
        EXPECT_TRUE(harness.waitForCompletions(completions));
        return harness.completion();
    };
    // Typing goes to the end of a field, so the old text is deleted first.
    const auto retype = [&](const char* field, std::string_view text) {
        const auto old = harness.driver.text(field).size();
        // Typing nothing puts the focus in the field, so that the Backspace keys below go there.
        EXPECT_TRUE(harness.type(field, ""));
        // One Backspace for each byte of the old text, which equals one for each character because
        // these fields hold plain ASCII.
        for (std::size_t i = 0; i < old; ++i) harness.driver.sendKey(platform::ui::Key::Backspace);
        EXPECT_TRUE(harness.type(field, text));
    };

    ASSERT_TRUE(harness.type(EthernetManualSetupController::kIPAddressField, "10.0.0.5"));
    ASSERT_TRUE(harness.type(EthernetManualSetupController::kSubnetMaskField, "255.255.255.0"));
    ASSERT_TRUE(harness.type(EthernetManualSetupController::kRouterField, "10.0.0.1/24"));
    EXPECT_EQ(continueOnce(1), Action::Stay);
    EXPECT_TRUE(harness.driver.isShown(EthernetManualSetupController::kRouterInvalidMark));
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kSubnetMaskInvalidMark));

    // The router is put right before the mask is broken, so the second attempt fails on the mask
    // alone and must also take the old router mark away.
    retype(EthernetManualSetupController::kRouterField, "10.0.0.1");
    retype(EthernetManualSetupController::kSubnetMaskField, "255.0.255.0");
    EXPECT_EQ(continueOnce(2), Action::Stay);
    EXPECT_TRUE(harness.driver.isShown(EthernetManualSetupController::kSubnetMaskInvalidMark));
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kRouterInvalidMark));
    // With a good address the bad mask takes the focus, the same result that the table for
    // validateEthernetInput expects.
    EXPECT_EQ(focused(), harness.driver.find(EthernetManualSetupController::kSubnetMaskField));
    EXPECT_EQ(net->applyCalls.load(), 0);

    retype(EthernetManualSetupController::kSubnetMaskField, "255.255.0.0");
    EXPECT_EQ(continueOnce(3), Action::Forward);
    EXPECT_FALSE(harness.driver.isShown(EthernetManualSetupController::kSubnetMaskInvalidMark));
    EXPECT_EQ(net->appliedWith.subnetMask, std::optional<std::string>("255.255.0.0"));
    EXPECT_EQ(net->appliedWith.router, std::optional<std::string>("10.0.0.1"));
}

TEST(ConnectionPaneTest, EveryChoiceIsReachedByItsNameAndTheFirstNoInternetWarns) {
    testing_support::PaneHarness harness;
    auto net = std::make_shared<FakeNetworkFlowManager>();
    auto wifi = std::make_shared<FakeWiFiModel>();
    // Without hardware the Wi-Fi button must be disabled; it is also a case in which the choice
    // pane has a reason to run.
    wifi->hardware = false;
    auto item = std::make_shared<HowToConnectFlowItem>(net, wifi, P::Pelwick, S::None);
    ASSERT_TRUE(harness.show(descriptorOf(item, HXFlowItemKind::HowToConnect)));
    ASSERT_TRUE(harness.waitForIdlePane(HowDoYouConnectController::kIdentifier));
    EXPECT_FALSE(harness.driver.isEnabled(HowDoYouConnectController::kWiFiButton));
    ASSERT_TRUE(harness.press(HowDoYouConnectController::kNoInternetButton));
    // The answer is queued before Continue is pressed, because the warning is modal and needs its
    // reply while it is up.
    harness.driver.answerNextModal("Try Again");
    ASSERT_TRUE(harness.press(testing_support::PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::KeepButtonsDisabled);
    EXPECT_TRUE(net->warned.load());
    // The choice is stored although the pane stays, so the warning holds back the move forward and
    // not the record.
    EXPECT_EQ(net->userChoice(), std::optional<std::string>("no"));
}

}  // namespace

// The storage-services offer in the real setup window: what it offers and
// pre-selects from the cloud state's storage entries, when Continue opens
// the storage-upgrade sheet, what the sheet's cancel and purchase do, and
// what the choice records; and its flow item's decision.

#include "cloudaccount/storage/CirrantStorageFlowItem.h"
#include "cloudaccount/storage/CirrantStorageServicesUpsellViewController.h"

#include "cloudaccount/CirrantManager.h"
#include "cloudaccount/infosheets/CirrantInfoSheetController.h"
#include "cloudaccount/infosheets/CorvaneIDInfoSheetController.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "flow/state/HXPerUserState.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "platform/onlineservices/StorageWebController.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/TextField.h"
#include "app/window/PelwickWindow.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::Value;
using platform::onlineservices::StorageWebController;
using testing_support::PaneHarness;
using Pane = CirrantStorageServicesUpsellViewController;
using Action = PelwickWindowControllerFlowCompletionAction;

// A decimal gigabyte, so two services of 15 * kGB add up to 30,000,000,000 bytes, which the pane
// words as "30 GB". The 64-bit type matters because these sums do not fit in 32 bits.
constexpr std::int64_t kGB = 1000LL * 1000 * 1000;

// Builds one element of the array that storage() makes the agent report. Size and offer are
// independent, so a row can offer a service that holds zero bytes.
Value entry(const char* service, std::int64_t size, bool offered) {
    return Value::dictionary({{"kHXCirrantStorageBasedServiceKey", Value(service)},
                              {"kHXCirrantStorageBasedServiceSize", Value(size)},
                              {"kHXCirrantStorageBasedServiceShouldBeOfferedKey", Value(offered)}});
}

// The real item behind a rule that lets it run, so the pane is shown.
class ShownStorageItem : public HXFlowItem {
public:
    // Shares the real item rather than copying it, so the pane and the completion that the tests
    // see are the real item's own. Whatever is not forwarded here falls back to HXFlowItem's own
    // answers.
    explicit ShownStorageItem(std::shared_ptr<HXFlowItem> item) : item_(std::move(item)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return item_->viewController(); }
    // The reply is moved on, so the real item is the one to answer it and the wrapper may not use
    // it afterwards.
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        item_->flowItemCompleted(type, std::move(reply));
    }

private:
    std::shared_ptr<HXFlowItem> item_;
};

// One row of the parameterized test. Documents is offered in each row, so desktopOffered alone
// decides whether both are offered.
struct OfferCase {
    const char* name;
    bool desktopOffered;
    std::int64_t size;  // of each service
    std::int64_t available;
    // Stands for three expectations at once: both services pre-selected and the checkbox shown.
    bool checked;
    const char* sizeSentence;  // nothing: the description is not built or has no size
    // Expected when twice the size is greater than the available space; equal amounts still fit.
    bool sheetOnContinue;
};

// GetParam() works only in the TEST_P body. The TEST_F tests share this set-up without a parameter
// and call storage() with their own entries.
class CirrantStorageServicesUpsellTest : public ::testing::TestWithParam<OfferCase> {
protected:
    // Everything the pane reads while it is being built has to be in place before show(), so the
    // common answers and the factory are set here and each test adds its storage entries.
    CirrantStorageServicesUpsellTest() {
        // The per-user state is reached through a static call and outlives a fixture, so it is
        // reset at both ends; the purchase test, for one, leaves a last-seen version in it.
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // copy_file creates no folders and throws if the target exists, so this relies on the
        // harness having made the strings folder without this table in it.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        platform::cloudaccounts::CloudAccountServices::setBackEnd(backEnd);
        // The only plan on sale. Its name comes back in the sheet's choice "200 GB of storage" and
        // in the recorded purchase call, so all three have to change together.
        backEnd->answers.set("storagePlans", platform::Array{Value::dictionary({{"Name", Value("200 GB")}})});
        // The address that the purchase is recorded for in the back end's calls.
        harness.neighbours.userAgent->answers.set("getLoggedInCirrantUserInfo",
                                                  std::optional<std::string>("ada@cloud.example"));
        // The inner lambda reads the cirrant member when the factory is called, not now. A test
        // may therefore replace the manager as long as it does so before the window is shown.
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return cirrant; };
        };
    }
    // Runs before the members are destroyed, so the static back end is unhooked while the fake
    // still exists and the next test starts without it.
    ~CirrantStorageServicesUpsellTest() override {
        platform::cloudaccounts::CloudAccountServices::setBackEnd(nullptr);
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    // The cloud state's storage entries and the account's free space, as the agent reports them.
    void storage(platform::Array services, std::int64_t available) {
        // Both answers are set before loginSuccessful below, which is what makes the manager go
        // and read them.
        harness.neighbours.userAgent->answers.set("getCirrantStorageBasedServicesInfo",
                                                  std::optional<Value>(Value(std::move(services))));
        // The free space is a second answer under the same call name, told apart by the " usage"
        // suffix.
        harness.neighbours.userAgent->answers.set(
            "getCirrantStorageBasedServicesInfo usage",
            std::optional<Value>(Value::dictionary({{"KHXTotalAvailableCloudStorage", Value(available)}})));
        cirrant->loginSuccessful(harness.neighbours.userAgent);
        // The answers arrive asynchronously; usage being a dictionary is the sign that they are
        // in. A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_TRUE(harness.pumpUntil([&] { return cirrant->storageUsage().isDictionary(); }));
    }
    // Returns null if the window does not show, the pane does not become idle or it is of another
    // type, so callers assert the result before using it. Call storage() first, since the pane is
    // not idle while the determination is open.
    std::shared_ptr<Pane> show() {
        HXFlowItemDescriptor shown = CirrantStorageFlowItem::descriptor();
        // Asks for a fresh descriptor to make the real item. Calling shown.make here would call
        // this lambda again without end.
        shown.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
            return std::make_shared<ShownStorageItem>(CirrantStorageFlowItem::descriptor().make(state));
        };
        if (!harness.show(shown, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) ||
            !harness.waitForIdlePane(Pane::kIdentifier))
            return nullptr;
        return std::dynamic_pointer_cast<Pane>(harness.pane());
    }
    // The sheet's plans are up (its Buy button can be pressed).
    bool plansShown() {
        // Polled while the sheet is still loading, so existence is tested first and the && keeps
        // isEnabled from asking about a button that is not there yet.
        return harness.driver.exists(StorageWebController::kBuyIdentifier) &&
               harness.driver.isEnabled(StorageWebController::kBuyIdentifier);
    }
    // Only the named topics get a page in the temporary root; the account sheet test depends on
    // the other topics having none. Naming a topic twice would make copy_file throw.
    void copyHelpPages(std::initializer_list<const char*> topics) {
        std::filesystem::create_directories(harness.root.path() / "resources/help");
        for (const char* topic : topics)
            std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/help" / (std::string(topic) + ".html"),
                                       harness.root.path() / "resources/help" / (std::string(topic) + ".html"));
    }
    // Looks for a part of any text captured so far, so a false answer means that nothing matching
    // has been logged up to this point.
    bool logHas(const std::string& part) const {
        for (const auto& text : harness.capture.texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }
    bool analytics(const std::string& line) { return harness.neighbours.analytics->calls.contains(line); }
    // Returns the details of the first storage record, or an empty string if there is none. The
    // prefix is 44 characters long including its final space, so substr(44) leaves for example
    // "Purchased Storage"; change the prefix and the number together.
    std::string storageOutcome() {
        for (const auto& line : harness.neighbours.analytics->calls.lines())
            if (line.rfind("optedInToFeatureWithDetails cirrant_storage ", 0) == 0) return line.substr(44);
        return {};
    }

    std::shared_ptr<fakes::FakeCloudAccountBackEnd> backEnd = std::make_shared<fakes::FakeCloudAccountBackEnd>();
    std::shared_ptr<CirrantManager> cirrant = CirrantManager::make(CirrantManagerServices{});
    // Declared last and so destroyed first: the window and its pane go while the manager and the
    // back end they use are still alive.
    PaneHarness harness;
};

// Checks the pane in two steps: what it offers as soon as it is shown, then whether Continue
// completes the item or is held back by the sheet.
TEST_P(CirrantStorageServicesUpsellTest, TheOfferAndContinueFollowTheServicesAndTheFreeSpace) {
    const OfferCase& c = GetParam();
    storage({entry(CirrantService::kDocuments, c.size, true), entry(CirrantService::kDesktop, c.size, c.desktopOffered)},
            c.available);
    auto pane = show();
    ASSERT_TRUE(pane);
    // With Documents alone on offer neither service is selected, so the pane does not pre-select
    // Documents by itself.
    EXPECT_EQ(pane->syncDocuments.get(), c.checked);
    EXPECT_EQ(pane->syncDesktop(), c.checked);
    EXPECT_EQ(pane->templateView()->title.get(), "Store Files from Desktop and Documents in the Cloud Drive");
    EXPECT_EQ(harness.driver.isShown(Pane::kCheckboxIdentifier), c.checked) << "the option is offered with both only";
    if (c.checked) {
        const std::string description = harness.driver.text(Pane::kDescriptionIdentifier);
        // A null sentence has to be kept out of the string addition below, and it also selects the
        // opposite check: a total of zero bytes leaves the "take up" wording out altogether.
        if (c.sizeSentence) {
            EXPECT_NE(description.find(std::string("take up ") + c.sizeSentence), std::string::npos) << description;
        } else {
            EXPECT_EQ(description.find("take up"), std::string::npos) << description;
        }
    }
    // The upgrade text and the sheet depend on the same comparison, so one expected value serves
    // both.
    EXPECT_EQ(pane->showUpgradeText(), c.sheetOnContinue);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    if (c.sheetOnContinue) {
        EXPECT_TRUE(harness.pumpUntil([&] { return pane->webContentViewController() != nullptr; }));
        // Runs whatever is still queued, so that a completion sent alongside the sheet would be
        // counted on the next line.
        harness.drain();
        EXPECT_EQ(harness.completions(), 0u);
    } else {
        EXPECT_TRUE(harness.waitForCompletions(1));
        EXPECT_EQ(pane->webContentViewController(), nullptr);
    }
}

// Two services of 15 GB need 30 GB: with 1 GB free the sheet opens, with exactly 30 GB free it
// does not. Zero bytes against zero free space also passes without a sheet. The names become part
// of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Offers, CirrantStorageServicesUpsellTest,
    ::testing::Values(OfferCase{"BothOfferedTooBig", true, 15 * kGB, 1 * kGB, true, "30 GB", true},
                      OfferCase{"OnlyDocumentsOffered", false, 15 * kGB, 1 * kGB, false, nullptr, false},
                      OfferCase{"BothOfferedZeroBytes", true, 0, 0, true, nullptr, false},
                      OfferCase{"BothOfferedExactlyTheFreeSpace", true, 15 * kGB, 30 * kGB, true, "30 GB", false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// While the storage determination is open the pane waits off the main
// thread, its buttons held; the determination's end brings the offer.
TEST_F(CirrantStorageServicesUpsellTest, ThePaneWaitsForTheDeterminationWithoutBlocking) {
    harness.neighbours.userAgent->answers.set("readUserDebugValue", std::optional<Value>(Value(true)));
    // Replaces the fixture's manager before the window is shown, so the factory hands this one to
    // the pane. The semaphore checked next shows that its determination is still open.
    cirrant = CirrantManager::initWithUserAgent(CirrantManagerServices{}, harness.neighbours.userAgent);
    ASSERT_TRUE(cirrant->storageDeterminationSemaphore());
    // show() cannot be used here because it waits for an idle pane, and this test has to look at
    // the pane while it is still waiting.
    HXFlowItemDescriptor shown = CirrantStorageFlowItem::descriptor();
    shown.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<ShownStorageItem>(CirrantStorageFlowItem::descriptor().make(state));
    };
    ASSERT_TRUE(harness.show(shown, {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}));
    auto pane = std::dynamic_pointer_cast<Pane>(harness.pane());
    ASSERT_TRUE(pane);
    harness.drain();
    EXPECT_FALSE(pane->bothOffered());
    std::vector<bool> answers;
    // The answer is compared straight after the call, so the handler has to be called before it
    // returns. Comparing the whole vector also proves that it was called once.
    pane->forwardFromSecondPartyWithHandler([&](ViewNavigating&, bool proceed) { answers.push_back(proceed); });
    EXPECT_EQ(answers, std::vector<bool>{false}) << "Continue stays while the determination is open";

    // Logs the manager in, which ends the determination. The two services need 2 GB of the 10 GB
    // free, so Continue completes without a sheet.
    storage({entry(CirrantService::kDocuments, kGB, true), entry(CirrantService::kDesktop, kGB, true)}, 10 * kGB);
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->bothOffered(); }));
    EXPECT_TRUE(pane->syncDocuments.get());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    EXPECT_TRUE(harness.waitForCompletions(1));
}

// Cancel in the sheet closes it and sends no dismissal: nothing is bought,
// the pane stays, and Continue offers the sheet again.
TEST_F(CirrantStorageServicesUpsellTest, CancelInTheSheetRecordsNoPurchase) {
    // 30 GB against 1 GB free, so Continue has to open the sheet.
    storage({entry(CirrantService::kDocuments, 15 * kGB, true), entry(CirrantService::kDesktop, 15 * kGB, true)}, kGB);
    auto pane = show();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // The controller exists before its content does, so the test waits for the plans before it
    // presses Cancel.
    ASSERT_TRUE(harness.pumpUntil([&] { return plansShown(); }));
    ASSERT_TRUE(harness.press(StorageWebController::kCancelIdentifier));
    harness.settle();
    EXPECT_EQ(pane->webContentViewController(), nullptr);
    EXPECT_FALSE(pane->purchasedStorage());
    EXPECT_EQ(harness.completions(), 0u);
    // Only one plan and one account exist here, so a purchase would have left exactly this line.
    EXPECT_FALSE(backEnd->calls.contains("purchaseStorage 200 GB ada@cloud.example"));
    EXPECT_TRUE(logHas("Storage web sheet: did cancel"));
    EXPECT_FALSE(logHas("Storage web sheet: did dismiss"));

    // Unchecked, Continue goes on; the services are removed and no purchase is recorded.
    ASSERT_TRUE(harness.press(Pane::kCheckboxIdentifier));
    EXPECT_FALSE(pane->syncDocuments.get());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(storageOutcome(), "Opted out of storage-based services");
    EXPECT_TRUE(analytics("optedInToFeature 0 cirrant_documents"));
    EXPECT_FALSE(cirrant->cirrantServicesToEnable().count(CirrantService::kDocuments));
    EXPECT_FALSE(harness.neighbours.userAgent->calls.contains("cirrantSetServiceEnabled kHXCirrantDocuments 1"));
}

// A purchase sends success then dismissal: the pane moves on by itself,
// records the purchase and turns the documents service on.
TEST_F(CirrantStorageServicesUpsellTest, APurchaseMovesOnAndTurnsTheDocumentsOn) {
    // Added beforehand so that its absence after the purchase proves a removal; without this line
    // the last photos check would pass for nothing.
    cirrant->addCirrantServiceToEnable(CirrantService::kCirrantPhotos);
    storage({entry(CirrantService::kDocuments, 15 * kGB, true), entry(CirrantService::kDesktop, 15 * kGB, true)}, kGB);
    auto pane = show();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return plansShown(); }));
    // Holds its own reference, so the sheet can be examined whatever the pane does with its
    // pointer.
    auto sheet = pane->webContentViewController();
    ASSERT_TRUE(sheet);
    // The sheet is given the sum of both services, 15 + 15 = 30 GB, not the size of one.
    EXPECT_EQ(sheet->librarySize(), 30 * kGB);
    // Desktop comes first although the entries listed Documents first, so the order is not that of
    // the agent's array.
    EXPECT_EQ(sheet->storageServices(), (std::vector<std::string>{CirrantService::kDesktop, CirrantService::kDocuments}));
    ASSERT_TRUE(harness.choose(StorageWebController::kPlansIdentifier, "200 GB of storage"));
    ASSERT_TRUE(harness.press(StorageWebController::kBuyIdentifier));
    // Continue is not pressed again after Buy; this one completion comes from the sheet's own
    // messages.
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(pane->purchasedStorage());
    EXPECT_TRUE(backEnd->calls.contains("purchaseStorage 200 GB ada@cloud.example"));
    EXPECT_EQ(storageOutcome(), "Purchased Storage");
    EXPECT_TRUE(analytics("optedInToFeature 1 cirrant_desktop"));
    EXPECT_TRUE(cirrant->cirrantServicesToEnable().count(CirrantService::kDocuments));
    EXPECT_TRUE(cirrant->cirrantServicesToEnable().count(CirrantService::kDesktop));
    EXPECT_FALSE(cirrant->cirrantServicesToEnable().count(CirrantService::kCirrantPhotos)) << "photos always go";
    EXPECT_TRUE(harness.neighbours.userAgent->calls.contains("cirrantSetServiceEnabled kHXCirrantDocuments 1"));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().lastSeenStorageServicesProductVersion());
}

TEST_F(CirrantStorageServicesUpsellTest, TheInfoLinkOpensTheCloudSheetWithOurHelpPage) {
    // Both pages are needed: the first for the sheet as it opens, the second for its privacy
    // button.
    copyHelpPages({"cirrant", "cirrantprivacy"});
    storage({entry(CirrantService::kDocuments, kGB, true), entry(CirrantService::kDesktop, kGB, true)}, 10 * kGB);
    auto pane = show();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(harness.press(Pane::kInfoLinkIdentifier));
    // The sheet pointer is null until the link has been handled, hence the test before didLoad is
    // read.
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->infoSheet() && pane->infoSheet()->didLoad.get(); }));
    EXPECT_NE(harness.driver.text("HelpPageText").find("About the Cloud"), std::string::npos);

    // The privacy page replaces the help page for good; its button goes.
    ASSERT_TRUE(harness.press(CirrantInfoSheetController::kPrivacyIdentifier));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.text("HelpPageText").find("Your Privacy") != std::string::npos; }));
    EXPECT_FALSE(harness.driver.isShown(CirrantInfoSheetController::kPrivacyIdentifier));
    // Escape closes it, as OK does.
    EXPECT_TRUE(harness.driver.sendKey(platform::ui::Key::Escape));
    harness.settle();
    // The pane still holds the sheet after it has closed, which is why it can be dereferenced
    // here.
    EXPECT_FALSE(PelwickSheetController::isShown(*pane->infoSheet()));
}

// The account sheet shows its page when the topic has one, else its own
// explanation; a topic without a page asks for nothing.
TEST_F(CirrantStorageServicesUpsellTest, TheAccountSheetFallsBackWithoutAPage) {
    copyHelpPages({"corvaneid"});
    // No services at all: the pane is shown merely to have a setup window for the sheets to attach
    // to.
    storage({}, 0);
    ASSERT_TRUE(show());
    // One topic with a page, one without, and one whose path leads out of the help folder, which
    // has to be treated as having no page.
    for (const char* topic : {"corvaneid", "nosuchtopic", "../corvaneid"}) {
        SCOPED_TRACE(topic);
        const bool page = std::string(topic) == "corvaneid";
        int ended = 0;
        auto sheet = std::make_shared<CorvaneIDInfoSheetController>([&](CirrantHelpSheetBase&) { ++ended; }, topic);
        sheet->showForWindow(*harness.controller->setupWindow());
        harness.settle();
        EXPECT_EQ(sheet->webViewVC() != nullptr, page);
        // Page and fallback are exact opposites: one of the two is hidden in each round.
        EXPECT_EQ(sheet->contentView()->hidden.get(), !page);
        EXPECT_EQ(sheet->fallbackCorvaneIDView()->hidden.get(), page);
        EXPECT_EQ(sheet->didLoad.get(), page);
        // The log is not cleared between rounds. The opening quote before the topic keeps the line
        // for '../corvaneid' from matching a search for 'corvaneid.
        EXPECT_EQ(logHas(std::string("could not create url request for '") + topic), !page);
        sheet->okClicked();
        harness.settle();
        // The counter starts at zero in each round, so this proves that OK ends the sheet once and
        // not twice.
        EXPECT_EQ(ended, 1);
    }
}

}  // namespace

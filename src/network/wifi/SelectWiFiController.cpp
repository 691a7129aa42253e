/*
 * Shows the Wi-Fi networks in a table and keeps it in step with the Wi-Fi manager's list. Rows
 * holds a locked copy of that list; reloadRows replaces the copy when the manager announces a
 * change and restores the selection by network name. Polling runs from willBecomeVisible to
 * willBecomeInvisible, and forwardPaneWithHandler gives the selected entry to the manager before
 * the flow moves on. The sheets and the mandatory update check stand apart from this path; the
 * check waits on a global queue and finishes on the main queue.
 */
#include "network/wifi/SelectWiFiController.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "app/panes/HXLogManager.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "network/NetworkingManagerInterface.h"
#include "network/wifi/WiFiManagerInterface.h"
#include "network/wifi/WiFiListKeys.h"
#include "network/wifi/WiFiTransformers.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <mutex>

namespace network {

namespace ui = platform::ui;
using platform::Value;

namespace {

constexpr double kTableWidth = 450;
constexpr double kTableHeight = 240;
constexpr double kNameWidth = 390;
// The update manager never waits longer for its check.
constexpr double kMandatoryUpdateCheckSeconds = 30.0;

std::shared_ptr<ui::View> networkCell(const Value& entry, bool wapi) {
    auto cell = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    cell->spacing.set(8);
    auto name = ui::TextField::label(WiFiNameTransformer().transformedValue(entry));
    // The label gets 390 - 60 = 330 of the table's 450, which leaves 120 for the lock, the signal
    // bars and the gaps of 8 between them.
    name->widthAnchor().equalTo(kNameWidth - 60)->setActive(true);
    cell->addArrangedSubview(name);
    // Lock and bars are added only when their transformers yield something, so a row may consist
    // of the name alone.
    if (auto lock = WiFiLockTransformer().transformedValue(entry)) {
        auto lockView = std::make_shared<ui::ImageView>(*lock);
        lockView->accessibilityLabel.set(PelwickStrings::localized("SELECT_WIFI_SECURED"));
        cell->addArrangedSubview(lockView);
    }
    if (auto signal = WiFiBarAndSShowTransformer().transformedValue(entry, wapi)) {
        auto bars = std::make_shared<ui::ImageView>(signal->image);
        bars->accessibilityLabel.set(signal->accessibilityDescription);
        cell->addArrangedSubview(bars);
    }
    return cell;
}

std::string nameOf(const Value& entry) { return WiFiNameTransformer().transformedValue(entry); }

}  // namespace

// The table's rows: the pane's copy of the model's list.
class SelectWiFiController::Rows : public ui::TableDataSource, public ui::TableDelegate {
public:
    explicit Rows(SelectWiFiController& pane) : pane_(pane) {}

    long numberOfRows(ui::TableView&) override { return static_cast<long>(entries().size()); }
    Value objectValue(ui::TableView&, const ui::TableColumn*, long row) override { return nameOf(at(row)); }
    std::shared_ptr<ui::View> viewFor(ui::TableView&, const ui::TableColumn*, long row) override {
        return networkCell(at(row), wapi);
    }
    bool shouldSelectRow(ui::TableView&, long row) override {
        if (pane_.lockTableViewSelection()) return false;
        // Separators and the scanning placeholder sit in the list like networks do, so they must
        // be refused here or they could be handed on as the chosen network.
        return !pane_.isSeparatorRowAtIndex(row) && !pane_.isScanningRowAtIndex(row);
    }
    void selectionDidChange(ui::TableView& table) override {
        // windowLevelApplicationUIString and reloadRows read this flag, so it has to follow each
        // selection change.
        pane_.hasSelection_ = table.selectedRow() >= 0;
        if (table.selectedRow() >= 0) table.scrollRowToVisible(table.selectedRow());
    }

    // Returns a copy, so a caller can walk the entries without holding the lock while set replaces
    // the list.
    platform::Array entries() const {
        std::lock_guard lock(mutex);
        return list;
    }
    Value at(long row) const {
        std::lock_guard lock(mutex);
        // A row outside the list gives an empty Value: -1, or row 5 after the list has shrunk to 3
        // entries, is harmless to look up.
        return row >= 0 && row < static_cast<long>(list.size()) ? list[static_cast<std::size_t>(row)] : Value();
    }
    void set(platform::Array entries) {
        std::lock_guard lock(mutex);
        list = std::move(entries);
    }

    // Affects how networkCell draws the signal; cells already on screen change only after a
    // reloadData.
    bool wapi = false;

private:
    // A plain reference, because the pane holds the rows through a shared pointer and one pointing
    // back would form a cycle.
    SelectWiFiController& pane_;
    mutable std::mutex mutex;
    platform::Array list;
};

SelectWiFiController::SelectWiFiController(std::shared_ptr<WiFiManagerInterface> wifiManager,
                                           std::shared_ptr<NetworkingManagerInterface> networkManager)
    : PelwickViewController(kInterfaceName),
      wifiManager_(std::move(wifiManager)),
      networkManager_(std::move(networkManager)) {
    setIdentifier(kIdentifier);
    setLogicalSection("Networking");
    // Created here rather than in loadView, so numberOfNetworksShown works before the view exists.
    rows_ = std::make_shared<Rows>(*this);
}

SelectWiFiController::~SelectWiFiController() = default;

std::shared_ptr<SelectWiFiController> SelectWiFiController::make(
    std::shared_ptr<WiFiManagerInterface> wifiManager, std::shared_ptr<NetworkingManagerInterface> networkManager) {
    auto pane = std::make_shared<SelectWiFiController>(std::move(wifiManager), std::move(networkManager));
    auto layout = std::make_shared<ui::OnboardingTemplateView>(
        PelwickStrings::localized(isWAPI() ? "SELECT_WLAN_TITLE" : "SELECT_WIFI_TITLE"), "");
    layout->setIconSymbol("wifi");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(pane->sharedView());
    pane->setTemplateView(layout);
    return pane;
}

std::shared_ptr<ui::View> SelectWiFiController::loadView() {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, kTableWidth, kTableHeight});
    table_ = std::make_shared<ui::TableView>();
    table_->accessibilityIdentifier.set(kNetworkTable);
    table_->accessibilityLabel.set(PelwickStrings::localized("SELECT_WIFI_NETWORK_LIST"));
    table_->allowsEmptySelection.set(true);
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
    scroll_ = std::make_shared<ui::ScrollView>();
    scroll_->setDocumentView(table_);
    view->addSubview(scroll_);
    ui::LayoutConstraint::activate({
        scroll_->widthAnchor().equalTo(kTableWidth),
        scroll_->heightAnchor().equalTo(kTableHeight),
        scroll_->leadingAnchor().equalTo(view->leadingAnchor()),
        scroll_->topAnchor().equalTo(view->topAnchor()),
        scroll_->bottomAnchor().equalTo(view->bottomAnchor()),
    });
    // shared_from_this needs a shared pointer that already owns the pane, so the view cannot be
    // loaded from the constructor. The weak copy keeps the observer from prolonging the pane's
    // life.
    std::weak_ptr<SelectWiFiController> weak = std::static_pointer_cast<SelectWiFiController>(shared_from_this());
    listChanges_ = wifiManager_->observeNetworkList([weak] {
        if (auto self = weak.lock()) self->reloadRows();
    });
    // Fills the table from the current list at once instead of waiting for the first change.
    reloadRows();
    return view;
}

void SelectWiFiController::reloadRows() {
    const Value list = wifiManager_->networkList();
    platform::Array entries = list.arrayValue() ? *list.arrayValue() : platform::Array{};
    // When the entries are equal and the table counts as many rows, nothing is reloaded, so a
    // repeated announcement leaves the selection and scroll position alone.
    if (entries == rows_->entries() && table_->numberOfRows() == static_cast<long>(entries.size())) return;
    // The name must be taken before the rows are replaced, because selectedNetwork looks the
    // table's row index up in the current list. If Home moves from row 2 to row 0, index 2 would
    // afterwards name another network.
    const std::string selected = hasSelection_ ? nameOf(selectedNetwork()) : std::string();
    rows_->wapi = isWAPI();
    rows_->set(std::move(entries));
    table_->reloadData();
    // The person's choice stays chosen wherever the sorted list put it.
    long row = -1;
    const auto now = rows_->entries();
    // The last match wins: with Cafe, Home, Home and Home selected, row ends as 2. An empty name
    // skips the loop, which leaves row at -1 and clears the selection below.
    for (std::size_t i = 0; i < now.size() && !selected.empty(); ++i)
        if (nameOf(now[i]) == selected && !isScanningRowAtIndex(static_cast<long>(i))) row = static_cast<long>(i);
    if (row >= 0) table_->selectRow(row);
    else table_->deselectAll();
}

Value SelectWiFiController::selectedNetwork() const {
    // The table exists only after loadView; until then the answer is an empty Value.
    if (!table_) return {};
    const auto rows = table_->selectedRows.get();
    return rows.empty() ? Value() : rows_->at(rows.back());
}

bool SelectWiFiController::isSeparatorRowAtIndex(long index) const {
    return entryFlag(rows_->at(index), kKeyWirelessIsSeparator);
}

bool SelectWiFiController::isScanningRowAtIndex(long index) const {
    return entryFlag(rows_->at(index), kKeyWirelessScanningPlaceholder);
}

bool SelectWiFiController::selectedNetworkRequiresPassword() const {
    return entryFlag(selectedNetwork(), kKeyPasswordProtected);
}

bool SelectWiFiController::selectedNetworkIsEnterprise() const { return entryFlag(selectedNetwork(), kKeyIsEnterprise); }

long SelectWiFiController::numberOfNetworksShown() const { return static_cast<long>(rows_->entries().size()); }

void SelectWiFiController::viewWillAppear() {
    // Read again at each appearance, since the value may differ from the one make saw. The title
    // is set every time, but the cells are redrawn only on a change.
    const bool wapi = isWAPI();
    if (auto layout = templateView())
        layout->title.set(PelwickStrings::localized(wapi ? "SELECT_WLAN_TITLE" : "SELECT_WIFI_TITLE"));
    if (rows_->wapi != wapi) {
        rows_->wapi = wapi;
        if (table_) table_->reloadData();
    }
}

void SelectWiFiController::willBecomeVisible() {
    view();
    viewWillAppear();
    lockTableViewSelection_ = false;
    auto window = windowController();
    onSideTrip_ = window && window->sidetripDestination().has_value();
    // Polling starts ahead of the side-trip return, so the list stays live on a side trip too;
    // only the alternate button is left out there.
    wifiManager_->startPollingForNetworks();
    if (onSideTrip_) return;
    std::weak_ptr<SelectWiFiController> weak = std::static_pointer_cast<SelectWiFiController>(shared_from_this());
    // After the window has set up its buttons for this pass.
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->setUpAlternateButton();
    });
}

void SelectWiFiController::setUpAlternateButton() {
    auto item = alternateNavigateItem();
    if (!item) return;
    item->setTitle(PelwickStrings::localized("SELECT_WIFI_OTHER_OPTIONS"));
    item->setEnabled(true);
    item->setHidden(false);
}

void SelectWiFiController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(table_.get());
}

void SelectWiFiController::willBecomeInvisible() { wifiManager_->stopPollingForNetworks(); }

void SelectWiFiController::didBecomeInvisible() {
    if (table_) table_->deselectAll();
    // Cleared directly as well, so the flag is right even when no table was loaded.
    hasSelection_ = false;
}

void SelectWiFiController::forwardPaneWithHandler(NavigationHandler handler) {
    // The manager must have the network before the handler lets the flow continue, and
    // didBecomeInvisible later clears the selection. With nothing selected, an empty Value is
    // passed.
    wifiManager_->setUserSelectedNetwork(selectedNetwork());
    handler(*this, true);
}

std::optional<std::string> SelectWiFiController::windowLevelApplicationUIString() const {
    if (!hasSelection_) return std::nullopt;
    return PelwickStrings::localized("CONNECTING_TO_NETWORK");
}

std::optional<bool> SelectWiFiController::allowsApplySettingsErrorAlertToSkipPane() const {
    return !networkManager_->isNetworkConnectionRequired();
}

void SelectWiFiController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    if (auto window = windowController())
        window->showErrorWithDictionary(std::move(dictionary), *allowsApplySettingsErrorAlertToSkipPane());
}

// MARK: Operations the flow does not call.

void SelectWiFiController::setUpdateCheck(UpdateCheck check) { updateCheck_ = std::move(check); }

namespace {

// The pane's window for a sheet; null when the pane is not in one.
ui::Window* sheetParent(const PelwickViewController& pane) {
    auto controller = pane.windowController();
    return controller ? controller->window() : nullptr;
}

}  // namespace

void SelectWiFiController::showEmptySelectionNagWithCompletion(std::function<void(bool)> completion) {
    ui::Window* window = sheetParent(*this);
    // Without a window no sheet can be shown, and the caller still gets its answer, the same false
    // as for going back.
    if (!window) return completion(false);
    const bool wapi = isWAPI();
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    // Button order matters: the completion reports true for the first button, so Continue has to
    // be added before Go Back.
    alert->addButton(PelwickStrings::localized("CONTINUE_BUTTON"));
    alert->addButton(PelwickStrings::localized("GO_BACK_BUTTON"));
    alert->setMessageText(PelwickStrings::localized(wapi ? "SELECT_WLAN_CONFIRM_SKIP_TITLE" : "SELECT_WIFI_CONFIRM_SKIP_TITLE"));
    alert->setInformativeText(
        PelwickStrings::localized(wapi ? "SELECT_WLAN_CONFIRM_SKIP_MESSAGE" : "SELECT_WIFI_CONFIRM_SKIP_MESSAGE"));
    alert->beginSheetModal(*window, [completion = std::move(completion)](long response) {
        completion(response == ui::ModalResponse::AlertFirstButton);
    });
}

void SelectWiFiController::showUnableToContinue() {
    ui::Window* window = sheetParent(*this);
    if (!window) return;
    const PelwickErrorAlertDictionary texts = networkManager_->reachabilityErrorDictionary();
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    // A missing list and an empty one are treated alike, so the sheet has at least one button to
    // close it.
    if (texts.buttons && !texts.buttons->empty()) {
        for (const auto& title : *texts.buttons) alert->addButton(title);
    } else {
        alert->addButton(PelwickStrings::localized("TRY_AGAIN_BUTTON"));
    }
    alert->setMessageText(texts.title.value_or(""));
    alert->setInformativeText(texts.body.value_or(""));
    // The response is ignored; the sheet only informs, and the person stays on the pane.
    alert->beginSheetModal(*window, [](long) {});
}

void SelectWiFiController::startMandatoryUpdateCheck() {
    // Other primary types have nothing to wait for and count as complete straight away, without
    // touching a queue.
    if (updateCheck_.primaryType != HXPrimaryType::Pelwick) {
        completedMandatoryUpdateCheck_ = true;
        return;
    }
    // A check started again is not finished until its answer is in.
    completedMandatoryUpdateCheck_ = false;
    std::weak_ptr<SelectWiFiController> weak = std::static_pointer_cast<SelectWiFiController>(shared_from_this());
    // The manager blocks its caller while its check runs, so never on the main thread.
    platform::DispatchQueue::global()->async([weak, manager = updateCheck_.softwareUpdateManager] {
        // The result only decides whether a line is logged; the finishing step is queued either
        // way, so a check that requires no update also completes.
        if (HXNeighbourDefaults::requiresUpdateBlockingUntilInterval(manager.get(), kMandatoryUpdateCheckSeconds))
            HXLog("started mandatory update check");
        platform::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->finishMandatoryUpdateCheck();
        });
    });
}

void SelectWiFiController::finishMandatoryUpdateCheck() {
    // Set before moving on, so whatever goToNextPane triggers already sees the check as complete.
    completedMandatoryUpdateCheck_ = true;
    if (shouldGoToNextPaneAfterMandatoryUpdateCheck_) goToNextPane();
}

}  // namespace network

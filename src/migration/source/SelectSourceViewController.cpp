#include "migration/source/SelectSourceViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/source/AuthenticatedMountWindowController.h"
#include "migration/source/ConnectOtherServerSheet.h"
#include "migration/source/MigrationWiFiController.h"
#include "migration/source/SourceDetailTransformers.h"
#include "migration/source/SourceStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>

namespace ui = platform::ui;

namespace {
constexpr const char* kFunction = "-[SelectSourceViewController]";
constexpr double kMinimumDetailWidth = 286;
constexpr double kWidestDetailRow = 600;
constexpr double kInterCellSpacing = 3;
constexpr double kLegacyScrollerWidth = 15;
}  // namespace

// One grid item: the source's name, read by a screen reader with its state.
class SourceGridItemView : public ui::View {
public:
    explicit SourceGridItemView(SourceSystemPtr source) : source_(std::move(source)) {
        // The item is what a screen reader reads: its name and its state.
        accessibilityElement.set(true);
        label_ = ui::TextField::wrappingLabel(source_->displayName);
        label_->alignment.set(ui::TextAlignment::Center);
        addSubview(label_);
    }
    // The name sits in the middle of the item, as wide as the item. Placed
    // here rather than by rules: the grid places its items itself.
    void layout() override {
        const ui::Rect area = bounds();
        const double height = std::min(area.height(), label_->sizeThatFits({area.width(), 0}).height);
        label_->frame.set({area.minX(), area.minY() + (area.height() - height) / 2, area.width(), height});
    }
    std::string accessibilityName() const override {
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem(source_));
        if (!state || state->text.empty()) return source_->displayName;
        return SourceStrings::formatted("ICON_NARREX_DESC_FORMAT", {source_->displayName, state->text});
    }
    std::string kindName() const override { return "SelectSourceViewItem"; }

private:
    SourceSystemPtr source_;
    std::shared_ptr<ui::TextField> label_;
};

// The grid notes whether a selection came from the mouse.
class SourceGridView : public ui::CollectionView {
public:
    bool mouseDown(const ui::Event& event) override {
        inMouseDown = true;
        const bool handled = CollectionView::mouseDown(event);
        inMouseDown = false;
        return handled;
    }
    bool inMouseDown = false;
};

class SourceGridDataSource : public ui::CollectionDataSource, public ui::CollectionDelegate {
public:
    explicit SourceGridDataSource(std::weak_ptr<SelectSourceViewController> owner) : owner_(std::move(owner)) {}
    long numberOfItems(ui::CollectionView&, long) override { return static_cast<long>(systems.size()); }
    std::shared_ptr<ui::View> itemView(ui::CollectionView&, ui::IndexPath path) override {
        return std::make_shared<SourceGridItemView>(systems.at(static_cast<std::size_t>(path.item)));
    }
    void didSelect(ui::CollectionView& grid, const std::set<ui::IndexPath>&) override {
        const bool byMouse = static_cast<SourceGridView&>(grid).inMouseDown;
        if (auto owner = owner_.lock()) owner->gridSelectionChanged(byMouse);
    }
    std::vector<SourceSystemPtr> systems;

private:
    std::weak_ptr<SelectSourceViewController> owner_;
};

class SourceDetailDataSource : public ui::TableDataSource, public ui::TableDelegate {
public:
    explicit SourceDetailDataSource(std::weak_ptr<SelectSourceViewController> owner) : owner_(std::move(owner)) {}
    long numberOfRows(ui::TableView&) override { return static_cast<long>(items.size()); }
    platform::Value objectValue(ui::TableView&, const ui::TableColumn*, long row) override {
        const SourceDetailItem item(items.at(static_cast<std::size_t>(row)));
        auto name = SelectSourceDetailDisplayNameTransformer::transformedValue(item);
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(item);
        std::string text = name ? name->text : std::string();
        if (state && !state->text.empty()) text += ", " + state->text;
        return platform::Value(text);
    }
    void selectionDidChange(ui::TableView&) override {
        if (auto owner = owner_.lock()) owner->announceSelectActionAvailable();
    }
    std::vector<SourceSystemPtr> items;

private:
    std::weak_ptr<SelectSourceViewController> owner_;
};

std::shared_ptr<SelectSourceViewController> SelectSourceViewController::make(std::shared_ptr<SourceScanner> scanner,
                                                                             SpinnerHandler spinnerHandler,
                                                                             SourceSelectionChecks checks) {
    auto picker =
        std::make_shared<SelectSourceViewController>(Token{}, std::move(scanner), std::move(spinnerHandler), std::move(checks));
    picker->buildView();
    if (picker->scanner_) {
        picker->scanner_->addListener(picker->weak_from_this());
        picker->scanner_->advertiseToNearbyDevices();
    }
    picker->reloadGrid();
    return picker;
}

SelectSourceViewController::SelectSourceViewController(Token, std::shared_ptr<SourceScanner> scanner,
                                                       SpinnerHandler spinnerHandler, SourceSelectionChecks checks)
    : scanner_(std::move(scanner)),
      spinnerHandler_(std::move(spinnerHandler)),
      checks_(std::move(checks)),
      authMountWindowController_(std::make_shared<AuthenticatedMountWindowController>()) {}

SelectSourceViewController::~SelectSourceViewController() {
    if (scanner_) scanner_->removeListener(this);
}

// --- Hosting

namespace {
constexpr double kGridHeight = 190;
}  // namespace

void SelectSourceViewController::buildView() {
    std::weak_ptr<SelectSourceViewController> weak = weak_from_this();
    // The lists take the pane's width: a centred column would give them
    // none of their own, and they would draw nothing.
    view_ = std::make_shared<ui::StackView>();
    view_->spacing.set(12);
    view_->alignment.set(ui::StackAlignment::Fill);
    instructions_ = ui::TextField::wrappingLabel({});
    instructions_->alignment.set(ui::TextAlignment::Center);
    instructions_->accessibilityIdentifier.set(kInstructions);
    grid_ = std::make_shared<SourceGridView>();
    grid_->accessibilityIdentifier.set(kGrid);
    grid_->accessibilityLabel.set(SourceStrings::localized("SELECT_SOURCE_GRID_LABEL"));
    grid_->selectable.set(true);
    grid_->itemSize.set(ui::Size{120, 90});
    // A grid has no size of its own: it takes two rows of sources and
    // scrolls through the rest.
    grid_->heightAnchor().equalTo(kGridHeight)->setActive(true);
    gridSource_ = std::make_shared<SourceGridDataSource>(weak);
    grid_->setDataSource(gridSource_);
    grid_->setDelegate(gridSource_);
    detailTable_ = std::make_shared<ui::TableView>();
    detailTable_->accessibilityIdentifier.set(kDetailList);
    detailSource_ = std::make_shared<SourceDetailDataSource>(weak);
    detailTable_->setDataSource(detailSource_);
    detailTable_->setDelegate(detailSource_);
    connectOtherButton_ = std::make_shared<ui::Button>(SourceStrings::localized("CONNECT_OTHER_SERVER_BUTTON"),
                                                       [weak](ui::Control&) {
                                                           if (auto self = weak.lock()) self->pressedConnectOther();
                                                       });
    connectOtherButton_->accessibilityIdentifier.set(kConnectOtherButton);
    connectOtherRow_ = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    connectOtherRow_->addView(connectOtherButton_, ui::StackGravity::Center);
    statusLabel_ = ui::TextField::wrappingLabel({});
    statusLabel_->alignment.set(ui::TextAlignment::Center);
    statusLabel_->accessibilityIdentifier.set(kStatusLabel);
    // The Wi-Fi network the sources are looked for on, and a way to change it.
    wirelessLabel_ = ui::TextField::label({});
    wirelessLabel_->accessibilityIdentifier.set(kWirelessNetworkLabel);
    auto editWifi = std::make_shared<ui::Button>(SourceStrings::localized("SELECT_SOURCE_EDIT_WIFI_BUTTON"),
                                                 [weak](ui::Control&) {
                                                     if (auto self = weak.lock()) self->pressedEditWifi();
                                                 });
    editWifi->accessibilityIdentifier.set(kEditWifiButton);
    wirelessRow_ = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    wirelessRow_->spacing.set(8);
    wirelessRow_->addArrangedSubview(wirelessLabel_);
    wirelessRow_->addArrangedSubview(editWifi);
    wirelessRow_->hidden.set(true);
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{instructions_, grid_, detailTable_,
                                                                      connectOtherRow_, statusLabel_, wirelessRow_})
        view_->addArrangedSubview(view);
}

std::shared_ptr<ui::View> SelectSourceViewController::view() { return view_; }

void SelectSourceViewController::installSelectViewInSuperview(const std::shared_ptr<ui::View>& superview) {
    superview->addSubview(view_);
    ui::LayoutConstraint::activate(ui::edgesPinned(view_, superview));
}

void SelectSourceViewController::viewWillAppear() {
    allowLowerLeftTextUpdates_ = true;
    shouldShowStatus();
    // The grid has the keyboard: the arrows move through the sources.
    if (auto* base = window()) base->makeFirstResponder(grid_.get());
}

void SelectSourceViewController::viewWillDisappear() {
    allowLowerLeftTextUpdates_ = false;
    if (spinnerHandler_) spinnerHandler_(std::nullopt, false);
}

ui::Window* SelectSourceViewController::window() const { return view_ ? view_->window() : nullptr; }

void SelectSourceViewController::bindWirelessNetwork(const std::shared_ptr<MigrationWiFiController>& controller) {
    wirelessNetworkBinding_.reset();
    if (!controller) return;
    wirelessNetworkBinding_ = controller->observe(
        [weak = weak_from_this()](const std::string& networkName, const std::string& bssName) {
            auto self = weak.lock();
            if (!self) return;
            self->currentWirelessNetworkName_ = networkName;
            self->currentWirelessBSSName_ = bssName;
            self->wirelessLabel_->stringValue.set(
                SourceStrings::formatted("SELECT_SOURCE_WIFI_NETWORK_FORMAT", {networkName}));
            self->wirelessRow_->hidden.set(!self->shouldShowWirelessNetworkName());
        });
}

void SelectSourceViewController::setMigrateMode(std::uint64_t mode) {
    migrateMode_ = mode;
    if (scanner_)
        scanner_->setDisplayFilter(mode == 4 ? SourceDisplayFilter::WindowsOnly : SourceDisplayFilter::ExcludingWindows);
    reloadGrid();
    stateChanged();
}

void SelectSourceViewController::reloadGrid() {
    auto selected = selectedSystem();
    gridSystems_ = scanner_ ? scanner_->displaySystems() : std::vector<SourceSystemPtr>{};
    gridSource_->systems = gridSystems_;
    updatingSelection_ = true;
    grid_->reloadData();
    grid_->deselectAll();
    if (selected)
        for (std::size_t i = 0; i < gridSystems_.size(); ++i)
            if (gridSystems_[i] == selected) grid_->selectItems({ui::IndexPath{0, static_cast<long>(i)}});
    updatingSelection_ = false;
}

std::vector<SourceSystemPtr> SelectSourceViewController::detailItems() {
    SourceSystemPtr container;
    switch (detailViewTabIndex()) {
        case SourceTabShares:
            container = selectShareSystem();
            break;
        case SourceTabBackups:
            container = selectBackupsSystem();
            break;
        case SourceTabVolumes:
            container = selectVolumeSystem();
            break;
        case SourceTabSnapshots:
            container = selectSnapshotSystem_.lock();
            break;
        default:
            return {};
    }
    return container ? container->children : std::vector<SourceSystemPtr>{};
}

void SelectSourceViewController::reloadDetailList() {
    auto items = detailItems();
    if (items == detailSource_->items) {
        detailTable_->reloadData();
        return;
    }
    detailSource_->items = std::move(items);
    detailTable_->reloadData();
    detailTable_->deselectAll();
}

// --- Derived state

int SelectSourceViewController::detailViewTabIndex() {
    if (auto highlighted = highlightedSystem(); highlighted && highlighted->isNetworkKind()) {
        if (highlighted->nearbyHint) return SourceTabGrid;
        if (highlighted->sourceKnowsPasscode && !waitingForNetworkSourceConnection_) return SourceTabPasscode;
    }
    int tab = -1;
    if (!selectSnapshotSystem_.expired())
        tab = SourceTabSnapshots;
    else if (!selectVolumeSystem_.expired())
        tab = SourceTabVolumes;
    else if (!selectBackupsSystem_.expired())
        tab = SourceTabBackups;
    else if (!selectShareSystem_.expired())
        tab = SourceTabShares;
    if (tab >= 0) {
        if (tab == SourceTabShares || tab == SourceTabVolumes) recalculateDetailTableViewForTab(tab);
        return tab;
    }
    return migrateMode_ == 4 ? SourceTabWindowsPairing : SourceTabGrid;
}

std::string SelectSourceViewController::headingText() {
    switch (detailViewTabIndex()) {
        case SourceTabWindowsPairing:
            return SourceStrings::localized("SELECT_SOURCE_WINDOWS_HEADER");
        case SourceTabShares:
            return SourceStrings::localized("SELECT_SOURCE_SHARE_HEADER");
        case SourceTabBackups:
            return SourceStrings::localized("SELECT_SOURCE_BACKUP_HEADER");
        case SourceTabVolumes:
            return SourceStrings::localized("SELECT_SOURCE_VOLUME_HEADER");
        case SourceTabPasscode: {
            auto highlighted = highlightedSystem();
            return SourceStrings::localized(highlighted && highlighted->kind == 11 ? "SELECT_SOURCE_WINDOWS_HEADER"
                                                                                   : "SELECT_SOURCE_GENERIC_HEADER");
        }
        case SourceTabSnapshots:
            return SourceStrings::localized("SELECT_SOURCE_SNAPSHOT_HEADER");
        default:
            return SourceStrings::localized("SELECT_SOURCE_GENERIC_HEADER");
    }
}

std::string SelectSourceViewController::instructionsText() {
    switch (detailViewTabIndex()) {
        case SourceTabGrid:
            return SourceStrings::localized("SOURCE_SELECTION_KIVO_INSTRUCTIONS_WITH_SW_NOTIFICATION");
        case SourceTabWindowsPairing: {
            std::string product = checks_.productName ? checks_.productName() : std::string();
            if (product.empty()) product = SourceStrings::localized("DEFAULT_PRODUCT_VERSION_DESCRIPTION");
            return SourceStrings::formatted("PAIRING_INSTRUCTIONS", {product});
        }
        default:
            return {};
    }
}

bool SelectSourceViewController::otherActionAvailable() { return detailViewTabIndex() == SourceTabGrid; }

bool SelectSourceViewController::atLeastOneSource() const { return !gridSystems_.empty(); }

bool SelectSourceViewController::selectActionAvailable() {
    const int tab = detailViewTabIndex();
    auto selected = selectedSystem();
    if (gridSystems_.size() == 1 && !selected) return tab == SourceTabGrid || tab == SourceTabWindowsPairing;
    if (!selected || settingUpCustomize_) return false;
    switch (tab) {
        case SourceTabGrid:
        case SourceTabWindowsPairing: {
            auto highlighted = highlightedSystem();
            return !(highlighted && highlighted->isNetworkKind() && waitingForNetworkSourceConnection_ &&
                     !highlighted->sourceKnowsPasscode);
        }
        case SourceTabShares:
            return selectedShareSystem() != nullptr;
        case SourceTabBackups: {
            auto backup = selectedBackupSystem();
            if (!backup) return false;
            if (backup->bundle) {
                // A dated backup can be derived from an image unless it is still mounting.
                if (backup->state == SourceStateConnecting || backup->state == SourceStateMounting) return false;
                return (backup->encrypted && backup->foundSystems == 0) || !backup->children.empty();
            }
            switch (backup->state) {
                case SourceStateConnecting:
                case SourceStateMounting:
                case SourceStateFailed:
                    return false;
                case SourceStateConnected:
                    return !backup->children.empty() || backup->kind == 5;
                default:
                    return true;
            }
        }
        case SourceTabVolumes: {
            auto volume = selectedVolumeSystem();
            return volume && volume->state != SourceStateConnecting && volume->state != SourceStateMounting;
        }
        case SourceTabPasscode:
        case 6:
            return false;
        case SourceTabSnapshots: {
            auto snapshot = selectSnapshotSystem_.lock();
            return detailTable_->selectedRow() >= 0 && snapshot && snapshot->state != SourceStateConnecting &&
                   snapshot->state != SourceStateFailed;
        }
        default:
            return true;
    }
}

bool SelectSourceViewController::shouldShowStatus() {
    auto highlighted = highlightedSystem();
    const bool show = gridSystems_.empty() || settingUpCustomize_ || waitingForNetworkSourceConnection_ ||
                      (highlighted && highlighted->isNetworkKind() && waitingForBenchmarking_);
    updateLowerLeftTextIfNeeded(statusText(), show);
    return show;
}

std::optional<std::string> SelectSourceViewController::statusText() {
    if (gridSystems_.empty()) return SourceStrings::localized("SELECT_SOURCE_DEFAULT_SPINNER_DESCRIPTION");
    if (shouldShowPreparingSource_ || settingUpCustomize_ || waitingForNetworkSourceConnection_)
        return SourceStrings::localized("SELECT_SOURCE_PREPARING_SELECTION");
    if (waitingForBenchmarking_) {
        auto highlighted = highlightedSystem();
        return SourceStrings::formatted("SELECT_SOURCE_NETWORK_BENCHMARKING",
                                        {highlighted ? highlighted->displayName : std::string()});
    }
    return std::nullopt;
}

void SelectSourceViewController::updateLowerLeftTextIfNeeded(std::optional<std::string> message, bool show) {
    statusLabel_->stringValue.set(show && message ? *message : std::string());
    if (allowLowerLeftTextUpdates_ && spinnerHandler_) spinnerHandler_(std::move(message), show);
}

void SelectSourceViewController::stateChanged() {
    const int tab = detailViewTabIndex();
    reloadDetailList();
    detailTable_->hidden.set(tab != SourceTabShares && tab != SourceTabBackups && tab != SourceTabVolumes &&
                             tab != SourceTabSnapshots);
    grid_->hidden.set(!detailTable_->hidden());
    instructions_->stringValue.set(instructionsText());
    connectOtherButton_->hidden.set(!otherActionAvailable());
    connectOtherRow_->hidden.set(connectOtherButton_->hidden());
    shouldShowStatus();
    // The heading is the page's body text: the page shows it, not the picker.
    if (auto heading = headingText(); lastHeading_ != heading) {
        lastHeading_ = std::move(heading);
        announce("headingText");
    }
    if (const bool other = otherActionAvailable(); lastOtherActionAvailable_ != other) {
        lastOtherActionAvailable_ = other;
        announce("otherActionAvailable");
    }
    if (const bool available = selectActionAvailable(); lastSelectActionAvailable_ != available) {
        lastSelectActionAvailable_ = available;
        announce("selectActionAvailable");
    }
}

void SelectSourceViewController::announceSelectActionAvailable() {
    stateChanged();
    lastSelectActionAvailable_ = selectActionAvailable();
    announce("selectActionAvailable");
}

void SelectSourceViewController::announce(const std::string& key) {
    if (observer_) observer_(key);
}

// --- Selections

SourceSystemPtr SelectSourceViewController::selectedSystem() const {
    const auto& selection = grid_->selection();
    if (selection.empty()) return nullptr;
    const auto index = static_cast<std::size_t>(selection.begin()->item);
    return index < gridSystems_.size() ? gridSystems_[index] : nullptr;
}

namespace {
SourceSystemPtr selectedDetail(const ui::TableView& table, const std::vector<SourceSystemPtr>& items) {
    const long row = table.selectedRow();
    return row >= 0 && static_cast<std::size_t>(row) < items.size() ? items[static_cast<std::size_t>(row)] : nullptr;
}
}  // namespace

SourceSystemPtr SelectSourceViewController::selectedShareSystem() const {
    return selectShareSystem_.expired() ? nullptr : selectedDetail(*detailTable_, detailSource_->items);
}

SourceSystemPtr SelectSourceViewController::selectedBackupSystem() const {
    return selectBackupsSystem_.expired() ? nullptr : selectedDetail(*detailTable_, detailSource_->items);
}

SourceSystemPtr SelectSourceViewController::selectedVolumeSystem() const {
    return selectVolumeSystem_.expired() ? nullptr : selectedDetail(*detailTable_, detailSource_->items);
}

void SelectSourceViewController::selectInGrid(const SourceSystemPtr& source, bool byMouse) {
    for (std::size_t i = 0; i < gridSystems_.size(); ++i) {
        if (gridSystems_[i] != source) continue;
        grid_->selectItems({ui::IndexPath{0, static_cast<long>(i)}});
        gridSelectionChanged(byMouse);
        return;
    }
}

void SelectSourceViewController::selectInDetailList(const SourceSystemPtr& source) {
    const auto& items = detailSource_->items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == source) detailTable_->selectRow(static_cast<long>(i));
}

void SelectSourceViewController::gridSelectionChanged(bool byMouse) {
    if (updatingSelection_) return;
    // A source chosen by a click or a screen reader gives the grid the
    // keyboard, so that the arrows go on from it.
    if (auto* base = window(); base && base->firstResponder() != grid_.get()) base->makeFirstResponder(grid_.get());
    announceSelectActionAvailable();
    if (!byMouse) return;
    if (auto selected = selectedSystem(); selected && (selected->kind == 9 || selected->kind == 12))
        presentBadSystemAlertAndClear(true);
}

void SelectSourceViewController::setHighlighted(const SourceSystemPtr& source) {
    if (highlightedSystem() == source) return;
    highlightedSystem_ = source;
    stateChanged();
}

// --- Detail table width

double SelectSourceViewController::detailTableWidth(const std::vector<double>& rowWidths, double interCellSpacing,
                                                    double scrollerWidth) {
    double width = kMinimumDetailWidth;
    for (double row : rowWidths)
        if (row < kWidestDetailRow && row > width) width = row;
    return width + 2 * interCellSpacing + scrollerWidth;
}

bool SelectSourceViewController::recalculateDetailTableViewForTab(int tab) {
    if (tab == SourceTabBackups) return true;
    if (tab != SourceTabShares && tab != SourceTabVolumes) {
        HXLOGF_AT(kFunction, "Unable to recalculate detail table view for tab: {}", tab);
        return false;
    }
    auto container = tab == SourceTabShares ? selectShareSystem() : selectVolumeSystem();
    std::vector<double> widths;
    if (container)
        for (const auto& child : container->children) {
            auto name = SelectSourceDetailDisplayNameTransformer::transformedValue(SourceDetailItem(child));
            widths.push_back(name ? 8.0 * static_cast<double>(name->text.size()) : 0.0);
        }
    detailTableWidthConstant_ = detailTableWidth(widths, kInterCellSpacing, kLegacyScrollerWidth);
    return true;
}

// --- Actions

void SelectSourceViewController::resetForNewSelection(bool full) {
    if (full) {
        highlightedSystem_.reset();
        grid_->deselectAll();
        selectShareSystem_.reset();
        selectBackupsSystem_.reset();
        selectVolumeSystem_.reset();
        selectSnapshotSystem_.reset();
        reloadGrid();
    }
    shouldShowPreparingSource_ = false;
    settingUpCustomize_ = false;
    waitingForNetworkSourceConnection_ = false;
    finalSelectedSystem_.reset();
    stateChanged();
}

bool SelectSourceViewController::pressedBackButton() {
    HXLOG_AT(kFunction, "Action: back button pressed");
    if (!selectVolumeSystem_.expired()) {
        selectVolumeSystem_.reset();
        if (selectBackupsSystem_.expired()) highlightedSystem_.reset();
    } else if (!selectSnapshotSystem_.expired()) {
        selectSnapshotSystem_.reset();
    } else if (!selectBackupsSystem_.expired()) {
        selectBackupsSystem_.reset();
        if (selectShareSystem_.expired()) highlightedSystem_.reset();
    } else if (!selectShareSystem_.expired()) {
        selectShareSystem_.reset();
        highlightedSystem_.reset();
    } else if (highlightedSystem_.expired()) {
        return true;
    } else {
        waitingForNetworkSourceConnection_ = false;
        waitingForBenchmarking_ = false;
        auto highlighted = highlightedSystem();
        if (highlighted->isNetworkKind() && highlighted->state != SourceStateNotConnected &&
            highlighted->state != SourceStateFailed && scanner_)
            scanner_->unmount(highlighted);
        highlightedSystem_.reset();
    }
    stateChanged();
    return false;
}

ConnectOtherServerSheet& SelectSourceViewController::connectOtherServerSheet() {
    if (!connectOtherServerSheet_) connectOtherServerSheet_ = std::make_shared<ConnectOtherServerSheet>(weak_from_this());
    return *connectOtherServerSheet_;
}

void SelectSourceViewController::pressedConnectOther() {
    onNextTurn([](SelectSourceViewController& picker) { picker.connectOtherServerSheet().open(picker.window()); });
}

void SelectSourceViewController::pressedEditWifi() {
    if (editWifiHandler_) editWifiHandler_();
}

void SelectSourceViewController::onNextTurn(std::function<void(SelectSourceViewController&)> work) {
    platform::DispatchQueue::main()->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void SelectSourceViewController::presentAlert(std::shared_ptr<ui::Alert> alert, std::function<void(long)> handler) {
    alert->setAlertStyle(ui::AlertStyle::Critical);
    shownAlert_ = alert;
    auto* base = window();
    if (!base) {
        HXLOGF_AT(kFunction, "No window to show the alert \"{}\" on", alert->messageText());
        return;
    }
    alert->beginSheetModal(*base, [weak = weak_from_this(), handler = std::move(handler)](long response) {
        auto self = weak.lock();
        if (!self) return;
        self->shownAlert_.reset();
        handler(response);
    });
}

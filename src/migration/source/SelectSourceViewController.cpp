/*
 * Runs a picker for source systems: a grid of sources, a list that opens for shares, backups,
 * volumes or snapshots, and a picture of the chosen item lifted out of the grid. What is on show
 * is derived rather than stored: weak references to the open containers give a tab number, and
 * stateChanged() works out lists, visibility, texts and available actions from it. Code that
 * changes one of those references calls stateChanged() afterwards, or the view stays at the
 * earlier step. Grid and table report selections through data sources that hold the controller
 * weakly, and these reports end in stateChanged() too. Animations run in stages and look at the
 * current highlight again before each later stage.
 */
#include "migration/source/SelectSourceViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/source/AuthenticatedMountWindowController.h"
#include "migration/source/ConnectOtherServerSheet.h"
#include "migration/source/MigrationWiFiController.h"
#include "migration/source/SourceDetailTransformers.h"
#include "migration/source/SourceStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/Application.h"
#include "platform/ui/RenderingService.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>

namespace ui = platform::ui;

namespace {
constexpr const char* kFunction = "-[SelectSourceViewController]";
// The width the measurement starts from; a row has to be wider than this to change it.
constexpr double kMinimumDetailWidth = 286;
// Rows this wide or wider are left out of the measurement, so one very long name does not stretch
// the list: 599 still counts, 600 does not.
constexpr double kWidestDetailRow = 600;
constexpr double kInterCellSpacing = 3;
constexpr double kLegacyScrollerWidth = 15;
}  // namespace

// One grid item: the source's name, read by a screen reader with its state.
class SourceGridItemView : public ui::View {
public:
    // The source must not be null, as its name is read right here. The label gets the name once,
    // while accessibilityName() reads it afresh, so a changed name needs a grid reload to be seen.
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
        // The text is measured at the item's width with no height offered, then capped at the
        // item's height. In an item 90 high, text 30 high starts 30 below the top; text higher
        // than 90 starts at the top edge.
        const double height = std::min(area.height(), label_->sizeThatFits({area.width(), 0}).height);
        label_->frame.set({area.minX(), area.minY() + (area.height() - height) / 2, area.width(), height});
    }
    std::string accessibilityName() const override { return spokenName(source_); }
    // A source as a screen reader reads it: its name, then its state.
    static std::string spokenName(const SourceSystemPtr& source) {
        // Uses the transformer that also fills the detail list's rows, so a source's state has the
        // same wording in both places. Without a state text the plain name is returned, which
        // keeps the format from ending in a gap.
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(SourceDetailItem(source));
        if (!state || state->text.empty()) return source->displayName;
        return SourceStrings::formatted("ICON_NARREX_DESC_FORMAT", {source->displayName, state->text});
    }
    std::string kindName() const override { return "SelectSourceViewItem"; }
    // While the item is lifted out of the grid its place shows no selection.
    void setHideSelectedState(bool hide) { hideSelectedState_ = hide; }
    bool hideSelectedState() const { return hideSelectedState_; }

private:
    SourceSystemPtr source_;
    bool hideSelectedState_ = false;
    std::shared_ptr<ui::TextField> label_;
};

// The grid notes whether a selection came from the mouse.
class SourceGridView : public ui::CollectionView {
public:
    // The flag is up just while the base class handles the click, and didSelect() reads it from
    // inside that call. A selection that arrives outside it, from the keyboard or from code,
    // therefore counts as not made by the mouse.
    bool mouseDown(const ui::Event& event) override {
        inMouseDown = true;
        const bool handled = CollectionView::mouseDown(event);
        inMouseDown = false;
        return handled;
    }
    bool inMouseDown = false;
};

// Feeds the grid and passes its selections on to the picker. reloadGrid() sets systems to the same
// list as gridSystems_ right before it reloads, so an item's index means the same source in both.
class SourceGridDataSource : public ui::CollectionDataSource, public ui::CollectionDelegate {
public:
    explicit SourceGridDataSource(std::weak_ptr<SelectSourceViewController> owner) : owner_(std::move(owner)) {}
    // The section is ignored: the picker uses one section, and its index paths are built with
    // section 0.
    long numberOfItems(ui::CollectionView&, long) override { return static_cast<long>(systems.size()); }
    std::shared_ptr<ui::View> itemView(ui::CollectionView&, ui::IndexPath path) override {
        return std::make_shared<SourceGridItemView>(systems.at(static_cast<std::size_t>(path.item)));
    }
    void didSelect(ui::CollectionView& grid, const std::set<ui::IndexPath>&) override {
        // The cast is unchecked. It holds because buildInterface() sets this delegate on a
        // SourceGridView; a plain collection view must not be given it.
        const bool byMouse = static_cast<SourceGridView&>(grid).inMouseDown;
        if (auto owner = owner_.lock()) owner->gridSelectionChanged(byMouse);
    }
    std::vector<SourceSystemPtr> systems;

private:
    // Weak because the picker owns this object through gridSource_; a strong reference back would
    // keep both alive for good.
    std::weak_ptr<SelectSourceViewController> owner_;
};

namespace {
// Strips spaces at both ends, but not tabs or line breaks. In "  ab " the first letter is at 2 and
// the last at 3, so 3 - 2 + 1 = 2 characters are kept. Text made of spaces alone gives an empty
// string.
std::string trimmedText(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
}  // namespace

// The picker's view: its column of controls, with the lifted item above
// them. It is as big as its column needs, and as wide as it is offered.
class SelectSourceView : public ui::View {
public:
    explicit SelectSourceView(std::shared_ptr<ui::StackView> column) : column_(std::move(column)) { addSubview(column_); }
    ui::Size intrinsicContentSize() const override { return column_->intrinsicContentSize(); }
    ui::Size sizeThatFits(ui::Size proposal) const override { return column_->sizeThatFits(proposal); }
    std::string kindName() const override { return "SelectSourceView"; }

private:
    std::shared_ptr<ui::StackView> column_;
};

// Holds the detail list, centred at the width its rows need (the shares and
// volumes lists), or across the whole area (the backups and snapshots lists).
class SourceDetailArea : public ui::View {
public:
    explicit SourceDetailArea(std::shared_ptr<ui::TableView> table) : table_(std::move(table)) { addSubview(table_); }
    // No value means the whole width. An unchanged width returns early, so the repeated calls from
    // stateChanged() do not ask for a new layout.
    void setTableWidth(std::optional<double> width) {
        if (width_ == width) return;
        width_ = width;
        setNeedsLayout();
    }
    std::optional<double> tableWidth() const { return width_; }
    void layout() override {
        const ui::Rect area = bounds();
        // The set width is an upper limit, so a narrow area still holds the list. With an area of
        // 800 and a width of 500, the list starts 150 from the left edge.
        const double width = width_ ? std::min(area.width(), *width_) : area.width();
        table_->frame.set({area.minX() + (area.width() - width) / 2, area.minY(), width, area.height()});
    }
    ui::Size intrinsicContentSize() const override {
        return {ui::kNoIntrinsicMetric, table_->intrinsicContentSize().height};
    }
    // Without a width offered: the width its rule gives the list, else its widest row's.
    ui::Size sizeThatFits(ui::Size proposal) const override {
        // The rows are measured last, when no width was offered and none is set, because
        // widestRow() walks through the whole table. The present frame width is then the lower
        // limit.
        return {proposal.width > 0 ? proposal.width : width_ ? *width_ : std::max(frame().width(), widestRow()),
                table_->intrinsicContentSize().height};
    }
    std::string kindName() const override { return "SourceDetailArea"; }

private:
    // Rows without a cell view are passed over, so a table with no cells gives 0.
    double widestRow() const {
        double widest = 0;
        for (long row = 0; row < table_->numberOfRows(); ++row)
            if (auto* cell = table_->viewAt(row, 0)) widest = std::max(widest, cell->sizeThatFits({}).width);
        return widest;
    }

public:

private:
    std::shared_ptr<ui::TableView> table_;
    std::optional<double> width_;
};

// Feeds the detail list from items, which is also what the controller reads to turn a selected row
// back into an item by its index. The items and the table therefore have to change together, as
// reloadDetailList() does it.
class SourceDetailDataSource : public ui::TableDataSource, public ui::TableDelegate {
public:
    explicit SourceDetailDataSource(std::weak_ptr<SelectSourceViewController> owner) : owner_(std::move(owner)) {}
    long numberOfRows(ui::TableView&) override { return static_cast<long>(items.size()); }
    platform::Value objectValue(ui::TableView&, const ui::TableColumn*, long row) override {
        return platform::Value(rowText(items.at(static_cast<std::size_t>(row))));
    }
    void selectionDidChange(ui::TableView&) override {
        if (auto owner = owner_.lock()) owner->announceSelectActionAvailable();
    }
    // A row as it reads: its name line, then its state line.
    static std::string rowText(const SourceDetailItem& item) {
        // Name and state are joined by a comma only if both have text: "Disk" and "Ready" give
        // "Disk, Ready", a missing name gives "Ready", and with neither the row is empty.
        auto name = SelectSourceDetailDisplayNameTransformer::transformedValue(item);
        auto state = SelectSourceDetailDisplayStateTransformer::transformedValue(item);
        std::string text = trimmedText(name ? name->text : std::string());
        if (std::string line = trimmedText(state ? state->text : std::string()); !line.empty())
            text += text.empty() ? line : ", " + line;
        return text;
    }
    std::vector<SourceDetailItem> items;

private:
    std::weak_ptr<SelectSourceViewController> owner_;
};

// Pickers are set up here and not in the constructor, because building the view and adding the
// listener both need weakSelf(), which works only once a shared pointer owns the object. The
// scanner may be null; the grid then stays empty.
std::shared_ptr<SelectSourceViewController> SelectSourceViewController::make(std::shared_ptr<SourceScanner> scanner,
                                                                             SpinnerHandler spinnerHandler,
                                                                             SourceSelectionChecks checks) {
    auto picker =
        std::make_shared<SelectSourceViewController>(Token{}, std::move(scanner), std::move(spinnerHandler), std::move(checks));
    // Loads the interface (the registered builder, else the picker's own).
    picker->sharedView();
    if (picker->scanner_) {
        picker->scanner_->addListener(picker->weakSelf());
        picker->scanner_->advertiseToNearbyDevices();
    }
    // Needs the view to be loaded by now: reloadGrid() uses grid_ and gridSource_ without a null
    // check. It picks up the sources the scanner already has.
    picker->reloadGrid();
    return picker;
}

SelectSourceViewController::SelectSourceViewController(Token, std::shared_ptr<SourceScanner> scanner,
                                                       SpinnerHandler spinnerHandler, SourceSelectionChecks checks)
    : platform::ui::ViewController(kInterfaceName),
      scanner_(std::move(scanner)),
      spinnerHandler_(std::move(spinnerHandler)),
      checks_(std::move(checks)),
      authMountWindowController_(std::make_shared<AuthenticatedMountWindowController>()) {}

// The listener is taken out by its plain pointer, since weak references to this object have
// already expired while it is being destroyed.
SelectSourceViewController::~SelectSourceViewController() {
    if (scanner_) scanner_->removeListener(this);
}

// --- Hosting

namespace {
// Two rows of the 90 high items set in buildInterface(), with 10 left over. A change of the item
// height needs a change here.
constexpr double kGridHeight = 190;
}  // namespace

// Calls for an object that a shared pointer already owns; in the constructor shared_from_this()
// would throw.
std::weak_ptr<SelectSourceViewController> SelectSourceViewController::weakSelf() {
    return std::static_pointer_cast<SelectSourceViewController>(shared_from_this());
}

// An owner of another controller type fails the cast and gets a null view.
std::shared_ptr<ui::View> SelectSourceViewController::buildView(ui::ViewController& owner) {
    auto* picker = dynamic_cast<SelectSourceViewController*>(&owner);
    return picker ? picker->buildInterface() : nullptr;
}

// Builds the views once and returns the same ones on later calls, so references held to them stay
// good. Much of the class uses these members without a null check, so nothing that touches the
// grid, the table or the status label may run before this.
std::shared_ptr<ui::View> SelectSourceViewController::buildInterface() {
    if (view_) return view_;
    // Button handlers and data sources get this weak reference, since the picker owns the views
    // that own them and strong ones would form a cycle.
    std::weak_ptr<SelectSourceViewController> weak = weakSelf();
    // The lists take the pane's width: a centred column would give them
    // none of their own, and they would draw nothing.
    column_ = std::make_shared<ui::StackView>();
    column_->spacing.set(12);
    column_->alignment.set(ui::StackAlignment::Fill);
    view_ = std::make_shared<SelectSourceView>(column_);
    ui::LayoutConstraint::activate(ui::edgesPinned(column_, view_));
    view_->accessibilityIdentifier.set("Select Source View");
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
    // Data source and delegate are one object, and the picker keeps it because reloadGrid() goes
    // on writing the sources into it.
    gridSource_ = std::make_shared<SourceGridDataSource>(weak);
    grid_->setDataSource(gridSource_);
    grid_->setDelegate(gridSource_);
    detailTable_ = std::make_shared<ui::TableView>();
    detailTable_->accessibilityIdentifier.set(kDetailList);
    detailSource_ = std::make_shared<SourceDetailDataSource>(weak);
    detailTable_->setDataSource(detailSource_);
    detailTable_->setDelegate(detailSource_);
    detailArea_ = std::make_shared<SourceDetailArea>(detailTable_);
    connectOtherButton_ = std::make_shared<ui::Button>(SourceStrings::localized("CONNECT_OTHER_SERVER_BUTTON"),
                                                       [weak](ui::Control&) {
                                                           if (auto self = weak.lock()) self->pressedConnectOther();
                                                       });
    connectOtherButton_->accessibilityIdentifier.set(kConnectOtherButton);
    // The column stretches what it holds to its full width. Inside a row of its own the button
    // sits in the middle instead of being stretched.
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
    // Stays hidden until the binding made in bindWirelessNetwork() reports a network and decides
    // whether to show it.
    wirelessRow_->hidden.set(true);
    // The order here is the order from top to bottom.
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>>{instructions_, grid_, detailArea_,
                                                                      connectOtherRow_, statusLabel_, wirelessRow_})
        column_->addArrangedSubview(view);
    // Comes after the column was put into the view, so that the lifted picture lies above the grid
    // and the lists.
    buildHighlightingView();
    return view_;
}


// The view has to be built already. It is added before the constraints are activated, because they
// tie it to its superview.
void SelectSourceViewController::installSelectViewInSuperview(const std::shared_ptr<ui::View>& superview) {
    superview->addSubview(view_);
    ui::LayoutConstraint::activate(ui::edgesPinned(view_, superview));
}

void SelectSourceViewController::viewWillAppear() {
    // Set before shouldShowStatus(), which would otherwise update the label but leave the spinner
    // handler out.
    allowLowerLeftTextUpdates_ = true;
    shouldShowStatus();
    // The grid has the keyboard: the arrows move through the sources.
    if (auto* base = window()) base->makeFirstResponder(grid_.get());
}

void SelectSourceViewController::viewWillDisappear() {
    // From here on state changes no longer reach the spinner handler. The handler is called
    // directly below, as the usual path through updateLowerLeftTextIfNeeded() is now closed.
    allowLowerLeftTextUpdates_ = false;
    if (spinnerHandler_) spinnerHandler_(std::nullopt, false);
}

ui::Window* SelectSourceViewController::window() const { return view_ ? view_->window() : nullptr; }

// The earlier binding is dropped before the new one is made, so passing null simply ends the
// binding. The names last reported stay as they are.
void SelectSourceViewController::bindWirelessNetwork(const std::shared_ptr<MigrationWiFiController>& controller) {
    wirelessNetworkBinding_.reset();
    if (!controller) return;
    wirelessNetworkBinding_ = controller->observe(
        [weak = weakSelf()](const std::string& networkName, const std::string& bssName) {
            auto self = weak.lock();
            if (!self) return;
            self->currentWirelessNetworkName_ = networkName;
            self->currentWirelessBSSName_ = bssName;
            self->wirelessLabel_->stringValue.set(
                SourceStrings::formatted("SELECT_SOURCE_WIFI_NETWORK_FORMAT", {networkName}));
            self->wirelessRow_->hidden.set(!self->shouldShowWirelessNetworkName());
        });
}

// Mode 4 shows Windows sources and any other value the rest. The filter is set before the reload,
// which takes the scanner's display list. stateChanged() must follow, since the mode also decides
// between the grid and the Windows pairing tab.
void SelectSourceViewController::setMigrateMode(std::uint64_t mode) {
    migrateMode_ = mode;
    if (scanner_)
        scanner_->setDisplayFilter(mode == 4 ? SourceDisplayFilter::WindowsOnly : SourceDisplayFilter::ExcludingWindows);
    reloadGrid();
    stateChanged();
}

void SelectSourceViewController::reloadGrid() {
    // Read before gridSystems_ is replaced, because the grid knows its selection only as an index
    // into that list. If the source moves from index 2 to index 0, item 0 is selected afterwards;
    // if it is gone, nothing is.
    auto selected = selectedSystem();
    gridSystems_ = scanner_ ? scanner_->displaySystems() : std::vector<SourceSystemPtr>{};
    gridSource_->systems = gridSystems_;
    // Mutes gridSelectionChanged() while the selection is cleared and put back, as the user has
    // chosen nothing new. Callers that need the derived state refreshed call stateChanged()
    // themselves.
    updatingSelection_ = true;
    grid_->reloadData();
    grid_->deselectAll();
    if (selected)
        for (std::size_t i = 0; i < gridSystems_.size(); ++i)
            if (gridSystems_[i] == selected) grid_->selectItems({ui::IndexPath{0, static_cast<long>(i)}});
    updatingSelection_ = false;
}

// Lists the children of the container open on the current tab, and on the backups tab each child's
// dated backups after it: child A with two records and child B with none give four rows, A,
// record, record, B. Tabs without a list and containers that no longer exist give no rows.
std::vector<SourceDetailItem> SelectSourceViewController::detailItems() {
    SourceSystemPtr container;
    const int tab = detailViewTabIndex();
    switch (tab) {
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
    std::vector<SourceDetailItem> items;
    if (!container) return items;
    for (const auto& child : container->children) {
        items.emplace_back(child);
        // A backed-up system's dated backups follow it, newest first.
        if (tab == SourceTabBackups)
            for (const auto& record : child->datedBackups) items.emplace_back(record);
    }
    return items;
}

void SelectSourceViewController::reloadDetailList() {
    auto items = detailItems();
    // With the same items the rows are drawn again, since a source's state may have changed behind
    // the same pointer, but the selection stays. This matters because a selection report itself
    // leads here through announceSelectActionAvailable() and would otherwise wipe out the row just
    // chosen.
    if (items == detailSource_->items) {
        detailTable_->reloadData();
        return;
    }
    // Stored before the reload, since the table reads its rows through the data source. The old
    // row number may now mean another item, so the selection is cleared; if that is reported back,
    // the items already match and the call ends in the branch above.
    detailSource_->items = std::move(items);
    detailTable_->reloadData();
    detailTable_->deselectAll();
}

// --- Derived state

int SelectSourceViewController::detailViewTabIndex() {
    // A highlighted network source is looked at before any open container. One with nearbyHint set
    // keeps the grid on show, and one that knows a passcode gets the passcode tab, until its
    // connection is being waited for.
    if (auto highlighted = highlightedSystem(); highlighted && highlighted->isNetworkKind()) {
        if (highlighted->nearbyHint) return SourceTabGrid;
        if (highlighted->sourceKnowsPasscode && !waitingForNetworkSourceConnection_) return SourceTabPasscode;
    }
    // References to earlier steps stay set while later ones open, so the check runs from the
    // latest step back: with a share and a backup container both open, the answer is the backups
    // tab. As the references are weak, a container that is destroyed drops out and the step before
    // it shows again.
    int tab = -1;
    if (!selectSnapshotSystem_.expired())
        tab = SourceTabSnapshots;
    else if (!selectVolumeSystem_.expired())
        tab = SourceTabVolumes;
    else if (!selectBackupsSystem_.expired())
        tab = SourceTabBackups;
    else if (!selectShareSystem_.expired())
        tab = SourceTabShares;
    // Asking for the tab also measures the list for shares and volumes. stateChanged() relies on
    // this when it reads detailTableWidthConstant_, and it means that a call goes through all rows
    // of these lists.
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
            // The tab number does not tell which kind of source the passcode is for, so the
            // highlight is looked up again; without one the generic heading is used.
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
            // The product name comes from an optional callback. A missing callback and an empty
            // answer both lead to the default text, so the instructions have no gap.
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
    // A lone source need not be selected first. This has to stand before the next check, which
    // refuses whenever nothing is selected.
    if (gridSystems_.size() == 1 && !selected) return tab == SourceTabGrid || tab == SourceTabWindowsPairing;
    if (!selected || settingUpCustomize_) return false;
    switch (tab) {
        case SourceTabGrid:
        case SourceTabWindowsPairing: {
            // While a network connection is being waited for, the action is refused, unless the
            // source knows a passcode. Without a highlight, or with one that is not a network
            // source, it stays available.
            auto highlighted = highlightedSystem();
            return !(highlighted && highlighted->isNetworkKind() && waitingForNetworkSourceConnection_ &&
                     !highlighted->sourceKnowsPasscode);
        }
        case SourceTabShares:
            return selectedShareSystem() != nullptr;
        case SourceTabBackups: {
            // Dated backups are rows that hold a record and not a source, so
            // selectedBackupSystem() gives null for them. They are therefore judged first: an
            // encrypted system is enough, otherwise the record has to be complete.
            if (auto dated = getUserSelectedDatedBackupInfo())
                return dated->encryptedSystem != nullptr || isCompleteDatedBackup(dated->record);
            auto backup = selectedBackupSystem();
            if (!backup) return false;
            if (backup->bundle) {
                // A dated backup can be derived from an image unless it is still mounting.
                if (backup->state == SourceStateConnecting || backup->state == SourceStateMounting) return false;
                // An encrypted image in which no systems were found can be chosen although it has
                // no children. An unencrypted one without children cannot.
                return (backup->encrypted && backup->foundSystems == 0) || !backup->children.empty();
            }
            // A connected backup has to have something inside, except for kind 5. States not named
            // here, such as not connected, leave the action available.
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
            // A row must be selected, but the state tested is that of the open container, not of
            // the row.
            auto snapshot = selectSnapshotSystem_.lock();
            return detailTable_->selectedRow() >= 0 && snapshot && snapshot->state != SourceStateConnecting &&
                   snapshot->state != SourceStateFailed;
        }
        default:
            return true;
    }
}

// Besides answering, this pushes the status text to the label and the spinner handler. Several
// callers want just that effect and drop the result.
bool SelectSourceViewController::shouldShowStatus() {
    auto highlighted = highlightedSystem();
    // Whether to show and what to say are worked out apart. With shouldShowPreparingSource_ as the
    // only flag set, for example, statusText() has a text but show is false, and the label stays
    // empty.
    const bool show = gridSystems_.empty() || settingUpCustomize_ || waitingForNetworkSourceConnection_ ||
                      (highlighted && highlighted->isNetworkKind() && waitingForBenchmarking_);
    updateLowerLeftTextIfNeeded(statusText(), show);
    return show;
}

std::optional<std::string> SelectSourceViewController::statusText() {
    // The first match wins: an empty grid comes before preparing, and preparing before
    // benchmarking.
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

// The label is updated whether or not the page is on screen; the handler is called only between
// viewWillAppear() and viewWillDisappear(). The label comes first because the message is moved
// into the handler's call.
void SelectSourceViewController::updateLowerLeftTextIfNeeded(std::optional<std::string> message, bool show) {
    statusLabel_->stringValue.set(show && message ? *message : std::string());
    if (allowLowerLeftTextUpdates_ && spinnerHandler_) spinnerHandler_(std::move(message), show);
}

// Brings the whole view in line with the current state, and can be called at any time after the
// view is built. The tab comes first, as finding it also measures the list; then the list is
// filled and shown, the highlight follows, and last come the announcements, sent only for answers
// that differ from the last ones.
void SelectSourceViewController::stateChanged() {
    const int tab = detailViewTabIndex();
    reloadDetailList();
    detailArea_->hidden.set(tab != SourceTabShares && tab != SourceTabBackups && tab != SourceTabVolumes &&
                            tab != SourceTabSnapshots);
    // The shares and volumes lists are as wide as their rows need; the others take the width.
    detailArea_->setTableWidth(tab == SourceTabShares || tab == SourceTabVolumes
                                   ? std::optional<double>(detailTableWidthConstant_)
                                   : std::nullopt);
    // Lifted before the grid gives way to a list, while its items stand where they are drawn.
    followHighlight();
    // The grid gives way at once to a list. With no list open it is hidden through gridLifted_,
    // which is set only when the fade has ended, so the fade can be seen.
    grid_->hidden.set(!detailArea_->hidden() || gridLifted_);
    instructions_->stringValue.set(instructionsText());
    connectOtherButton_->hidden.set(!otherActionAvailable());
    connectOtherRow_->hidden.set(connectOtherButton_->hidden());
    shouldShowStatus();
    // The heading is the page's body text: the page shows it, not the picker.
    if (auto heading = headingText(); lastHeading_ != heading) {
        // Stored before it is announced: an observer that causes another stateChanged() from its
        // callback then finds nothing new, and the calls come to an end. The two answers below
        // follow the same order.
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

// Announces even if the answer is the same as before, since a new selection can leave the action
// available for a different source. If the answer did change, stateChanged() has announced it
// already, so observers have to cope with hearing it twice.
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
    // Only the first selected item counts. The index is checked against gridSystems_, so one that
    // no longer fits the list gives null.
    const auto& selection = grid_->selection();
    if (selection.empty()) return nullptr;
    const auto index = static_cast<std::size_t>(selection.begin()->item);
    return index < gridSystems_.size() ? gridSystems_[index] : nullptr;
}

SourceDetailItem SelectSourceViewController::selectedDetailItem() const {
    // The row is negative without a selection. That, or a row past the end, gives a default item,
    // which sourceIn() turns into null.
    const long row = detailTable_->selectedRow();
    const auto& items = detailSource_->items;
    return row >= 0 && static_cast<std::size_t>(row) < items.size() ? items[static_cast<std::size_t>(row)]
                                                                    : SourceDetailItem();
}

const std::vector<SourceDetailItem>& SelectSourceViewController::detailListItems() const { return detailSource_->items; }

namespace {
// Gives null for a row that holds a dated backup record instead of a source.
SourceSystemPtr sourceIn(const SourceDetailItem& item) {
    const auto* source = std::get_if<SourceSystemPtr>(&item);
    return source ? *source : nullptr;
}
}  // namespace

// The row is read from whatever the detail list shows now, and the reference only tells that a
// share was opened. Ask the getter that belongs to the current tab, as selectActionAvailable()
// does; the two getters below work in the same way.
SourceSystemPtr SelectSourceViewController::selectedShareSystem() const {
    return selectShareSystem_.expired() ? nullptr : sourceIn(selectedDetailItem());
}

SourceSystemPtr SelectSourceViewController::selectedBackupSystem() const {
    return selectBackupsSystem_.expired() ? nullptr : sourceIn(selectedDetailItem());
}

SourceSystemPtr SelectSourceViewController::selectedVolumeSystem() const {
    return selectVolumeSystem_.expired() ? nullptr : sourceIn(selectedDetailItem());
}

// Reports the selection itself, because only the caller knows whether it stands for a mouse click.
// A source that is not in the grid changes nothing.
void SelectSourceViewController::selectInGrid(const SourceSystemPtr& source, bool byMouse) {
    for (std::size_t i = 0; i < gridSystems_.size(); ++i) {
        if (gridSystems_[i] != source) continue;
        grid_->selectItems({ui::IndexPath{0, static_cast<long>(i)}});
        gridSelectionChanged(byMouse);
        return;
    }
}

// The source should not be null: rows with a dated record also give null from sourceIn() and would
// match it.
void SelectSourceViewController::selectInDetailList(const SourceSystemPtr& source) {
    const auto& items = detailSource_->items;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (sourceIn(items[i]) == source) detailTable_->selectRow(static_cast<long>(i));
}

// Records are found by the text of their volume_info entry. Rows that hold a source are passed
// over, and so are records where the entry is missing or is not text.
void SelectSourceViewController::selectDatedBackupInDetailList(const std::string& volumeInfo) {
    const auto& items = detailSource_->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* record = std::get_if<platform::Value>(&items[i]);
        const platform::Value* volume = record ? record->find("volume_info") : nullptr;
        if (volume && volume->stringValue() && *volume->stringValue() == volumeInfo)
            detailTable_->selectRow(static_cast<long>(i));
    }
}

void SelectSourceViewController::gridSelectionChanged(bool byMouse) {
    // Skips the changes that reloadGrid() makes while it puts the selection back.
    if (updatingSelection_) return;
    // A source chosen by a click or a screen reader gives the grid the
    // keyboard, so that the arrows go on from it.
    if (auto* base = window(); base && base->firstResponder() != grid_.get()) base->makeFirstResponder(grid_.get());
    announceSelectActionAvailable();
    // Moving over a source of kind 9 or 12 with the arrow keys just selects it; the alert is for
    // clicks. The state is announced before that, so it is up to date when the alert opens.
    if (!byMouse) return;
    if (auto selected = selectedSystem(); selected && (selected->kind == 9 || selected->kind == 12))
        presentBadSystemAlertAndClear(true);
}

// Null takes the highlight away. The same source again returns early; otherwise stateChanged()
// starts the animation through followHighlight().
void SelectSourceViewController::setHighlighted(const SourceSystemPtr& source) {
    if (highlightedSystem() == source) return;
    highlightedSystem_ = source;
    stateChanged();
}

// --- The highlight: the chosen item lifted out of the grid

namespace {
// Just a starting value: highlight() sets the item's real size before the picture is shown.
constexpr double kHighlightInitialSize = 50;
// The gap between the lifted item and the lists. An item 120 wide moves the column's left edge in
// by 132.
constexpr double kLiftedGap = 12;
const platform::Duration kFadeDuration = std::chrono::milliseconds(250);
const platform::Duration kSlideDuration = std::chrono::milliseconds(500);
}  // namespace

// Places the picture by constraints measured from the picker's top left corner, so that a slide
// only has to animate the constant of the x constraint. It starts both hidden and transparent;
// highlight() takes the hidden flag as the sign that no lift is under way.
void SelectSourceViewController::buildHighlightingView() {
    highlightingView_ = std::make_shared<ui::ImageView>();
    highlightingView_->imageScaling.set(ui::ImageScaling::None);
    highlightingView_->hidden.set(true);
    highlightingView_->alpha.set(0);
    view_->addSubview(highlightingView_);
    highlightingViewXPosConstraint_ = highlightingView_->leftAnchor().equalTo(view_->leftAnchor());
    highlightingViewYPosConstraint_ = highlightingView_->topAnchor().equalTo(view_->topAnchor());
    highlightingViewWidthConstraint_ = highlightingView_->widthAnchor().equalTo(kHighlightInitialSize);
    highlightingViewHeightConstraint_ = highlightingView_->heightAnchor().equalTo(kHighlightInitialSize);
    ui::LayoutConstraint::activate({highlightingViewXPosConstraint_, highlightingViewYPosConstraint_,
                                    highlightingViewWidthConstraint_, highlightingViewHeightConstraint_});
}

// Null without a selection, or when the grid gives no item view of this type for it. Callers have
// to handle both.
SourceGridItemView* SelectSourceViewController::selectedGridItem() const {
    const auto& selection = grid_->selection();
    if (selection.empty()) return nullptr;
    return dynamic_cast<SourceGridItemView*>(grid_->itemView(*selection.begin()));
}

// Runs on each stateChanged(), so it compares with shownHighlight_ and starts an animation only
// when the highlight is a different one.
void SelectSourceViewController::followHighlight() {
    auto highlighted = highlightedSystem();
    // The lifted item is read as the grid's item is, with its state as it stands.
    if (highlighted && !highlightingView_->hidden())
        highlightingView_->accessibilityLabel.set(SourceGridItemView::spokenName(highlighted));
    if (highlighted == shownHighlight_.lock()) return;
    // Set before the animation starts, because its later stages read this to find out whether they
    // are still wanted.
    shownHighlight_ = highlighted;
    if (highlighted)
        highlight();
    else
        unhighlight();
}

void SelectSourceViewController::fadeGrid(ui::AnimationGroup& group, double to) {
    group.fade(*grid_, to);
    for (const auto& subview : grid_->subviews()) group.fade(*subview, to);
}

void SelectSourceViewController::highlight() {
    // The picture stays visible until the way back has ended, so this also keeps a second lift
    // from starting over one that is running.
    if (!highlightingView_->hidden()) return;
    // The frames read below must be those of the current layout, not of one that is still pending.
    if (auto* base = window()) base->layoutIfNeeded();
    auto* item = selectedGridItem();
    if (!item) return;
    const ui::Rect inWindow = item->frameInWindow();
    // Also the measure for the size check below: in a picker 800 wide an item of up to 400 can be
    // lifted, and a wider one stays where it is.
    const ui::Rect picker = view_->frameInWindow();
    // An item not laid out yet has no place to be lifted from.
    if (inWindow.width() <= 0 || inWindow.height() <= 0 || inWindow.width() > picker.width() / 2) return;
    item->setHideSelectedState(true);
    // Window coordinates become the picker's own by taking off its origin: an item at 340 in a
    // picker that starts at 200 is at 140. The frame is kept because unhighlight() slides back to
    // it.
    liftedFrame_ = ui::Rect{inWindow.minX() - picker.minX(), inWindow.minY() - picker.minY(), inWindow.width(),
                            inWindow.height()};
    // Taken while the item is still drawn. The picture is cut out of a snapshot of the window, so
    // after the fade there would be nothing to copy.
    highlightingView_->image.set(itemPicture(inWindow));
    // While the grid is hidden, the lifted item is what a screen reader finds.
    highlightingView_->accessibilityLabel.set(SourceGridItemView::spokenName(highlightedSystem()));
    // Taken as a move of its own, so that an earlier slide still under way stops.
    ui::AnimationGroup place(platform::Duration::zero());
    place.move(highlightingViewXPosConstraint_, liftedFrame_.minX());
    place.commit();
    // No slide touches these three, so their constants can be set directly.
    highlightingViewYPosConstraint_->setConstant(liftedFrame_.minY());
    highlightingViewWidthConstraint_->setConstant(liftedFrame_.width());
    highlightingViewHeightConstraint_->setConstant(liftedFrame_.height());
    // Made transparent before it is shown, so the picture does not flash up at full strength
    // before the fade.
    highlightingView_->alpha.set(0);
    highlightingView_->hidden.set(false);
    // The lists open beside the lifted item.
    column_->edgeInsets.set({0, liftedFrame_.width() + kLiftedGap, 0, 0});
    std::weak_ptr<SelectSourceViewController> weak = weakSelf();
    ui::AnimationGroup fade(kFadeDuration);
    fade.setTiming(ui::AnimationTiming::EaseInEaseOut);
    fade.fade(*highlightingView_, 1);
    fadeGrid(fade, 0);
    // The picture fades in over the grid first, and the slide to the left edge starts only when
    // that is done. If the highlight was taken away in the meantime, the second stage is left out
    // and the grid is not hidden.
    fade.commit([weak] {
        auto self = weak.lock();
        if (!self || self->shownHighlight_.expired()) return;
        self->gridLifted_ = true;
        self->grid_->hidden.set(true);
        ui::AnimationGroup slide(kSlideDuration);
        slide.setTiming(ui::AnimationTiming::EaseInEaseOut).move(self->highlightingViewXPosConstraint_, 0);
        slide.commit();
    });
}

void SelectSourceViewController::unhighlight() {
    if (highlightingView_->hidden()) return;
    // The column gets its full width back at once, without waiting for the slide.
    column_->edgeInsets.set({});
    auto* item = selectedGridItem();
    // The path resetForNewSelection(true) takes: it clears the grid's selection before the
    // highlight is followed, so there is no item to slide back to.
    if (!item) {
        // Nothing to return to: everything is put back at once.
        highlightingView_->hidden.set(true);
        ui::AnimationGroup back(platform::Duration::zero());
        back.fade(*highlightingView_, 0);
        fadeGrid(back, 1);
        back.commit();
        gridLifted_ = false;
        grid_->hidden.set(!detailArea_->hidden());
        return;
    }
    item->setHideSelectedState(false);
    std::weak_ptr<SelectSourceViewController> weak = weakSelf();
    ui::AnimationGroup slide(kSlideDuration);
    slide.setTiming(ui::AnimationTiming::EaseInEaseOut).move(highlightingViewXPosConstraint_, liftedFrame_.minX());
    // The reverse of highlight(): slide back for 500 ms, then let the grid appear again and
    // cross-fade for 250 ms. A new highlight may come within those 750 ms, so both completions go
    // on only if there is still none; the picture is hidden at the very end.
    slide.commit([weak] {
        auto self = weak.lock();
        if (!self || !self->shownHighlight_.expired()) return;
        self->gridLifted_ = false;
        self->grid_->hidden.set(!self->detailArea_->hidden());
        ui::AnimationGroup fade(kFadeDuration);
        fade.setTiming(ui::AnimationTiming::EaseInEaseOut);
        fade.fade(*self->highlightingView_, 0);
        self->fadeGrid(fade, 1);
        fade.commit([weak] {
            auto picker = weak.lock();
            if (picker && picker->shownHighlight_.expired()) picker->highlightingView_->hidden.set(true);
        });
    });
}

// Cuts the item out of a snapshot of the whole window. Gives an empty image when there is no
// window or application, when the snapshot is empty, or when nothing of the item lies inside it.
ui::Image SelectSourceViewController::itemPicture(const ui::Rect& inWindow) const {
    auto* base = window();
    auto* app = ui::Application::current();
    if (!base || !app || inWindow.width() <= 0 || inWindow.height() <= 0) return {};
    const ui::Bitmap shot = app->rendering().snapshot(*base);
    const ui::Rect windowFrame = base->frame();
    if (shot.isEmpty() || windowFrame.width() <= 0) return {};
    // The snapshot may be drawn at a finer scale than the window's points.
    const double scale = shot.width / windowFrame.width();
    // One scale, taken from the widths, serves both directions. A window 800 wide with a snapshot
    // of 1600 has scale 2, so an item at 140 with width 120 becomes 240 pixels from column 280.
    const int left = static_cast<int>(inWindow.minX() * scale), top = static_cast<int>(inWindow.minY() * scale);
    // Cut off at the snapshot's right and bottom edges. With the check below for negative values,
    // this keeps the copying loop inside the snapshot.
    const int width = std::min(static_cast<int>(inWindow.width() * scale), shot.width - left);
    const int height = std::min(static_cast<int>(inWindow.height() * scale), shot.height - top);
    if (left < 0 || top < 0 || width <= 0 || height <= 0) return {};
    ui::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                shot.at(left + x, top + y);
    return ui::Image::fromBitmap(std::move(picture), "SelectSourceHighlight");
}

// --- Detail table width

double SelectSourceViewController::detailTableWidth(const std::vector<double>& rowWidths, double interCellSpacing,
                                                    double scrollerWidth) {
    // Takes the widest row that lies between the two limits and adds spacing on both sides and the
    // scroller. Rows of 300, 480 and 650 give 480, and with a spacing of 3 and a scroller of 15
    // the list is 480 + 6 + 15 = 501 wide. With no rows it is 286 + 6 + 15 = 307.
    double width = kMinimumDetailWidth;
    for (double row : rowWidths)
        if (row < kWidestDetailRow && row > width) width = row;
    return width + 2 * interCellSpacing + scrollerWidth;
}

// Leaves the result in detailTableWidthConstant_ for stateChanged() to hand on. The backups list
// takes the full width, so it succeeds without measuring; other tabs are logged and refused, and
// the old width stays.
bool SelectSourceViewController::recalculateDetailTableViewForTab(int tab) {
    if (tab == SourceTabBackups) return true;
    if (tab != SourceTabShares && tab != SourceTabVolumes) {
        HXLOGF_AT(kFunction, "Unable to recalculate detail table view for tab: {}", tab);
        return false;
    }
    auto container = tab == SourceTabShares ? selectShareSystem() : selectVolumeSystem();
    std::vector<double> widths;
    if (container)
        for (const auto& child : container->children) widths.push_back(detailRowWidth(SourceDetailItem(child)));
    detailTableWidthConstant_ = detailTableWidth(widths, kInterCellSpacing, scrollerWidth());
    return true;
}

// Uses the same rowText() that the table is filled from, so the text measured is the text shown.
double SelectSourceViewController::detailRowWidth(const SourceDetailItem& item) {
    // The row's text as its cell draws it, at the cell's font.
    return ui::TextField::label(SourceDetailDataSource::rowText(item))->intrinsicContentSize().width;
}

// Overlay scrollers take no room. Without a callback to ask, the list reserves space for a legacy
// scroller.
double SelectSourceViewController::scrollerWidth() const {
    return checks_.prefersOverlayScrollers && checks_.prefersOverlayScrollers() ? 0 : kLegacyScrollerWidth;
}

// The width after layout, which is below the calculated one when the area is narrower. A hidden
// list gives 0.
double SelectSourceViewController::detailTableWidthShown() const {
    return detailArea_->hidden() ? 0 : detailTable_->frame().width();
}

// --- Actions

void SelectSourceViewController::resetForNewSelection(bool full) {
    // A full reset also leaves the open containers, the highlight and the grid selection.
    // Otherwise only the waiting flags and the final choice are cleared, and the user stays at the
    // same step.
    if (full) {
        highlightedSystem_.reset();
        // Has to come before reloadGrid(), which would select the same source again.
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

// Goes back one step for each press, the latest first. True means that no step was open here and
// nothing was changed, so going back is up to the caller.
bool SelectSourceViewController::pressedBackButton() {
    HXLOG_AT(kFunction, "Action: back button pressed");
    if (!selectVolumeSystem_.expired()) {
        selectVolumeSystem_.reset();
        // The lifted item stays as long as the backups list is still open underneath. It returns
        // to the grid when the volumes were the last open list.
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
        // Not checked for null, since the branch above has just found the highlight alive.
        auto highlighted = highlightedSystem();
        // A network source that is connected or on its way is let go of when the user leaves it.
        // One that is not connected or has failed has nothing to unmount.
        if (highlighted->isNetworkKind() && highlighted->state != SourceStateNotConnected &&
            highlighted->state != SourceStateFailed && scanner_)
            scanner_->unmount(highlighted);
        highlightedSystem_.reset();
    }
    stateChanged();
    return false;
}

// Made on first use and then kept, so later calls get the same sheet. It is given a weak reference
// to the picker that owns it.
ConnectOtherServerSheet& SelectSourceViewController::connectOtherServerSheet() {
    if (!connectOtherServerSheet_) connectOtherServerSheet_ = std::make_shared<ConnectOtherServerSheet>(weakSelf());
    return *connectOtherServerSheet_;
}

// The sheet opens on the main queue's next turn, after the button's handler has returned.
void SelectSourceViewController::pressedConnectOther() {
    onNextTurn([](SelectSourceViewController& picker) { picker.connectOtherServerSheet().open(picker.window()); });
}

void SelectSourceViewController::pressedEditWifi() {
    if (editWifiHandler_) editWifiHandler_();
}

// The work is dropped if the picker is gone by the time its turn comes. It gets the picker as an
// argument so that callers need not capture it, which could keep it alive or leave a dangling
// pointer.
void SelectSourceViewController::onNextTurn(std::function<void(SelectSourceViewController&)> work) {
    platform::DispatchQueue::main()->async([weak = weakSelf(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// Shows the alert as a sheet and passes the response to the handler. Without a window the alert is
// only logged and the handler is not called, so callers cannot count on it for cleaning up.
void SelectSourceViewController::presentAlert(std::shared_ptr<ui::Alert> alert, std::function<void(long)> handler) {
    alert->setAlertStyle(ui::AlertStyle::Critical);
    shownAlert_ = alert;
    auto* base = window();
    if (!base) {
        HXLOGF_AT(kFunction, "No window to show the alert \"{}\" on", alert->messageText());
        return;
    }
    alert->beginSheetModal(*base, [weak = weakSelf(), handler = std::move(handler)](long response) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the handler runs, so that a handler which presents another alert does not
        // have the new one wiped out here.
        self->shownAlert_.reset();
        handler(response);
    });
}

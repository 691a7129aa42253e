// The customization page's interface: three views, one shown at a time by
// the view-mode index (preparing, the full list with its summary, the two
// password lists), each control named for the accessibility bus.

#include "migration/customize/CustomizeOutlineView.h"
#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/CustomizeTreeDataSource.h"
#include "migration/customize/MigrationCustomizePasswordCollectTableDelegate.h"
#include "migration/customize/MigrationCustomizeViewController.h"
#include "migration/customize/SizeTransformer.h"
#include "migration/customize/TreeViewDelegate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/migration/MigrationResources.h"
#include "platform/ui/Application.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

using namespace platform;

namespace {

// Used for both password tables; the outline on the list page sets its own height and shares only
// the width.
constexpr double kListHeight = 150;
constexpr double kListWidth = 560;

// Counts the node itself and all its descendants by recursion: a root with two children that have
// one child each gives 5, a bare root 1. refreshView compares the result with the last count to
// notice that items were added.
std::size_t countNodes(const migration::CustomizationNode& node) {
    std::size_t count = 1;
    for (const auto& child : node.children()) count += countNodes(*child);
    return count;
}

}  // namespace

// Controls are built on the first request, so until then window() is null and refreshView does
// nothing.
std::shared_ptr<ui::View> MigrationCustomizeViewController::view() {
    if (!view_) buildView();
    return view_;
}

// Null until the view exists and has been placed in a window, so callers that show a sheet or move
// the focus check it first.
ui::Window* MigrationCustomizeViewController::window() const { return view_ ? view_->window() : nullptr; }

// Creates the controls of all three views at once and puts them on the same page; refreshView then
// only hides and shows them. It runs once, from view(), and leaves the texts that depend on the
// tree or on the users empty.
void MigrationCustomizeViewController::buildView() {
    auto page = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    page->accessibilityIdentifier.set("Customize View");
    page->spacing.set(8);

    auto preparing = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    auto spinner = std::make_shared<ui::ProgressIndicator>();
    spinner->animating.set(true);
    preparing->addArrangedSubview(spinner);
    preparingLabel_ = ui::TextField::wrappingLabel(CustomizeStrings::localized("CALCULATING"));
    preparingLabel_->accessibilityIdentifier.set(kPreparingLabel);
    preparing->addArrangedSubview(preparingLabel_);
    preparingView_ = preparing;
    page->addArrangedSubview(preparing);

    auto list = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    list->spacing.set(6);
    // From the source towards this computer, pointing the reading way.
    auto* application = ui::Application::current();
    // Without an application object the left-to-right arrow is used, and a missing picture leaves
    // an empty image rather than stopping the build.
    const bool rightToLeft = application && application->layoutDirection() == ui::LayoutDirection::RightToLeft;
    arrow_ = std::make_shared<ui::ImageView>(
        migration::MigrationResources::imageNamed(rightToLeft ? migration::MigrationResources::kTransferArrowRightToLeft
                                                              : migration::MigrationResources::kTransferArrow)
            .value_or(ui::Image()));
    arrow_->accessibilityIdentifier.set(kTransferArrow);
    list->addArrangedSubview(arrow_);
    outline_ = std::make_shared<CustomizeOutlineView>();
    // The page owns the outline and the outline keeps this closure, so a shared pointer here would
    // form a cycle and the page would never be released.
    std::weak_ptr<MigrationCustomizeViewController> weakPage = weak_from_this();
    outline_->setToggle([weakPage](ui::OutlineItem item) {
        auto self = weakPage.lock();
        // There is no data source until a tree has been shown. An item without a node is harmless,
        // since toggleNode ignores null.
        if (self && self->dataSource_) self->toggleNode(self->dataSource_->nodeForItem(item));
    });
    outline_->accessibilityIdentifier.set(kOutline);
    outline_->accessibilityLabel.set(CustomizeStrings::localized("CUSTOMIZE_ITEMS"));
    outline_->heightAnchor().equalTo(260)->setActive(true);
    outline_->widthAnchor().equalTo(kListWidth)->setActive(true);
    list->addArrangedSubview(outline_);
    auto sizes = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    selectedSize_ = ui::TextField::wrappingLabel({});
    selectedSize_->accessibilityIdentifier.set(kSelectedSizeLabel);
    freeSpace_ = ui::TextField::wrappingLabel({});
    freeSpace_->accessibilityIdentifier.set(kFreeSpaceLabel);
    sizes->addArrangedSubview(selectedSize_);
    sizes->addArrangedSubview(freeSpace_);
    list->addArrangedSubview(sizes);
    summary_ = ui::TextField::wrappingLabel({});
    summary_->accessibilityIdentifier.set(kSummaryLabel);
    list->addArrangedSubview(summary_);
    listView_ = list;
    page->addArrangedSubview(list);

    auto passwords = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    passwords->spacing.set(6);
    // The row objects belong to the page and get it back as a weak pointer, for the same reason as
    // the outline's closure.
    std::weak_ptr<MigrationCustomizeActions> actions = weak_from_this();
    // Builds one password table and stores its row object through the reference, so adminRows_ or
    // standardRows_ keeps it for later setBackingData calls. One object serves as both data source
    // and delegate. Capturing by reference is fine only because the lambda is not used after this
    // function returns.
    auto makeTable = [&](const char* identifier, const char* labelKey,
                         std::shared_ptr<MigrationCustomizePasswordCollectTableDelegate>& rows) {
        rows = std::make_shared<MigrationCustomizePasswordCollectTableDelegate>();
        rows->setController(actions);
        auto table = std::make_shared<ui::TableView>();
        table->accessibilityIdentifier.set(identifier);
        table->accessibilityLabel.set(CustomizeStrings::localized(labelKey));
        table->rowHeight.set(32);
        table->heightAnchor().equalTo(kListHeight)->setActive(true);
        table->widthAnchor().equalTo(kListWidth)->setActive(true);
        table->setDataSource(rows);
        table->setDelegate(rows);
        return table;
    };
    adminInstructionsLabel_ = ui::TextField::wrappingLabel({});
    adminInstructionsLabel_->accessibilityIdentifier.set(kAdminInstructions);
    passwords->addArrangedSubview(adminInstructionsLabel_);
    adminTable_ = makeTable(kAdminTable, "PASSWORDCOLLECT_ADMINUSERS_LIST", adminRows_);
    passwords->addArrangedSubview(adminTable_);
    standardInstructionsLabel_ = ui::TextField::wrappingLabel({});
    standardInstructionsLabel_->accessibilityIdentifier.set(kStandardInstructions);
    passwords->addArrangedSubview(standardInstructionsLabel_);
    standardTable_ = makeTable(kStandardTable, "PASSWORDCOLLECT_STANDARDUSERS_LIST", standardRows_);
    passwords->addArrangedSubview(standardTable_);
    passwordView_ = passwords;
    page->addArrangedSubview(passwords);

    // Must come before refreshView, which returns at once while view_ is null; in the other order
    // the three views would all start visible.
    view_ = page;
    refreshView();
}

// Gathers several requests into one refresh on the main queue. exchange returns the former value,
// so of three calls made before the queue runs, the first queues the block and the other two
// return.
void MigrationCustomizeViewController::scheduleRefresh() {
    if (refreshQueued_.exchange(true)) return;
    std::weak_ptr<MigrationCustomizeViewController> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            // Cleared before refreshing, so a change reported while the refresh is running queues
            // another one instead of being lost.
            self->refreshQueued_ = false;
            self->refreshView();
        }
    });
}

// Brings every control in line with the page's current state and can be repeated at will. It
// touches controls directly, so other threads go through scheduleRefresh.
void MigrationCustomizeViewController::refreshView() {
    if (!view_) return;
    const int mode = viewModeTabIndex();
    preparingView_->hidden.set(mode != kViewModePreparing);
    listView_->hidden.set(mode != kViewModeFullList);
    passwordView_->hidden.set(mode != kViewModePasswords);

    if (customizeTree_) {
        // The outline is given the tree again when sizing has added its items.
        const std::size_t nodes = countNodes(*customizeTree_->root());
        // Rebuilds in three cases: nothing was shown yet, the outline has no rows, or the node
        // count changed, say from 12 to 15. Otherwise the outline is left alone, because a reload
        // on every refresh would be wasted work.
        if (!dataSource_ || outline_->numberOfRows() == 0 || nodes != outlineNodeCount_) {
            outlineNodeCount_ = nodes;
            dataSource_ = std::make_shared<CustomizeTreeDataSource>(customizeTree_->root());
            treeDelegate_ = std::make_shared<TreeViewDelegate>(dataSource_);
            treeDelegate_->setShouldDoManagedMigration(isManaged());
            outline_->setOutlineDataSource(dataSource_);
            outline_->setOutlineDelegate(treeDelegate_);
            outline_->reloadData();
            // A Windows source shows every item open.
            if (customizeClient_ && customizeClient_->systemType() == kKindWindows)
                for (long row = 0; row < outline_->numberOfRows(); ++row)
                    outline_->expandItem(outline_->itemAtRow(row), true);
        }
    }
    // Only done for the list, because spaceSummaryTextAdvanced also sends a status message to the
    // host's spinner as it picks the text.
    if (mode == kViewModeFullList) {
        summary_->stringValue.set(spaceSummaryTextAdvanced());
        summary_->textColor.set(summaryIsShort() ? std::optional<ui::Color>(SizeTransformer::systemRed())
                                                 : std::nullopt);
        selectedSize_->stringValue.set(descriptiveTotalSize());
        freeSpace_->stringValue.set(descriptiveNetSpace());
    }
    if (mode == kViewModePasswords) {
        // Each group's instructions and table are hidden together when it has no users: with two
        // administrators and no standard users, only the administrators' half shows.
        const bool admins = !adminUserPasswordList_.empty();
        const bool standards = !standardUserPasswordList_.empty();
        // The rows are handed over before reloadData, so that the tables reload from the current
        // lists.
        adminRows_->setBackingData(adminUserPasswordList_);
        standardRows_->setBackingData(standardUserPasswordList_);
        adminTable_->reloadData();
        standardTable_->reloadData();
        adminInstructionsLabel_->stringValue.set(adminUserInstructions_);
        standardInstructionsLabel_->stringValue.set(standardUserInstructions_);
        adminInstructionsLabel_->hidden.set(!admins);
        adminTable_->hidden.set(!admins);
        standardInstructionsLabel_->hidden.set(!standards);
        standardTable_->hidden.set(!standards);
    }
}

// Changes the selection in the tree only; nothing is redrawn here. Disabled nodes keep their
// state.
void MigrationCustomizeViewController::toggleNode(const Node& node) {
    if (!node || !node->enabled()) return;
    node->setUserSelected(!node->userSelected());
}

void MigrationCustomizeViewController::focusList() {
    // Takes the keyboard only when the page is showing its list and no sheet is open.
    // viewDidAppear calls this last, after it has set visible_ and possibly raised a sheet.
    auto* shownOn = window();
    if (!shownOn || !visible_ || viewModeTabIndex() != kViewModeFullList || shownOn->attachedSheet()) return;
    shownOn->makeFirstResponder(outline_.get());
}

/*
 * Builds a read-only table from the records the manager holds at construction and refuses to go
 * back from it. The constructor asks the manager first and copies its list into records_, the
 * table delegate reads that vector by reference, and loadView gives the table that one object as
 * both data source and delegate. Navigation is answered at once through the handler: true
 * forwards, false backwards.
 */
#include "migration/incompatible/IncompatibleSoftwareController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "migration/incompatible/IncompatibleSoftwareStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

using namespace platform::ui;

namespace {

constexpr double kContentWidth = 560;
constexpr double kTableHeight = 260;
constexpr double kRowHeight = 56;

}  // namespace

// Shows the pane's records and refuses every selection: the list is only read.
class IncompatibleAppsTableViewDelegate : public TableDataSource, public TableDelegate {
public:
    explicit IncompatibleAppsTableViewDelegate(const std::vector<IncompatibleSoftwareRecord>& records)
        : records_(records) {}

    long numberOfRows(TableView&) override { return static_cast<long>(records_.size()); }
    std::shared_ptr<View> viewFor(TableView&, const TableColumn*, long row) override {
        // at() throws for a row outside the list, so the table must ask only for rows below
        // numberOfRows.
        const auto& record = records_.at(static_cast<std::size_t>(row));
        auto cell = std::make_shared<View>(Rect{0, 0, kContentWidth, kRowHeight});
        auto name = TextField::label(record.name);
        name->font.set(Font::bold());
        name->frame.set(Rect{8, 4, kContentWidth - 16, 18});
        auto blurb = TextField::wrappingLabel(record.blurb);
        // With a row of 56 the text gets 56 - 28 = 28 in height, from 24 to 52, which leaves 4
        // below it. A change of kRowHeight alters only this height; the name keeps its fixed 18.
        blurb->frame.set(Rect{8, 24, kContentWidth - 16, kRowHeight - 28});
        blurb->preferredMaxLayoutWidth.set(kContentWidth - 16);
        cell->addSubview(name);
        cell->addSubview(blurb);
        return cell;
    }
    double heightOfRow(TableView&, long) override { return kRowHeight; }
    bool shouldSelectRow(TableView&, long) override { return false; }

private:
    // A reference to the controller's vector, not a copy: the vector must outlive this object, and
    // a later change to it would need a table reload.
    const std::vector<IncompatibleSoftwareRecord>& records_;
};

IncompatibleSoftwareController::IncompatibleSoftwareController(
    const std::shared_ptr<IncompatibleSoftwareManagerProtocol>& manager, const std::shared_ptr<HXUAProtocol>& useragent)
    : PelwickViewController(kInterfaceName), incompatibleSoftwareManager_(manager) {
    setIdentifier(kIdentifier);
    // The question comes before the list is read below because asking it is what makes the manager
    // collect; in the reverse order a manager not asked before would hand back no records.
    if (manager && manager->hasIncompatibleSoftware(useragent)) {
        HXLog(fmt::format("found incompatible software. Moved: {}", manager->movedSoftware() ? 1 : 0));
    }
    // A missing manager and a list never collected both end as an empty table, not as an error.
    if (manager) records_ = manager->incompatibleSoftwareInfo().value_or(std::vector<IncompatibleSoftwareRecord>{});
    tableDelegate_ = std::make_shared<IncompatibleAppsTableViewDelegate>(records_);

    auto layout = std::make_shared<OnboardingTemplateView>(IncompatibleSoftwareStrings::localized("Incompatible Software"),
                                                           IncompatibleSoftwareStrings::localized("Incompatible Software Header"));
    layout->contentLayoutStyle.set(1);
    setTemplateView(std::move(layout));
}

IncompatibleSoftwareController::~IncompatibleSoftwareController() = default;

std::shared_ptr<View> IncompatibleSoftwareController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, kContentWidth, kTableHeight});
    table_ = std::make_shared<TableView>();
    table_->accessibilityIdentifier.set(kTableIdentifier);
    table_->accessibilityLabel.set(IncompatibleSoftwareStrings::localized("Incompatible Software List"));
    table_->allowsEmptySelection.set(true);
    table_->setDataSource(tableDelegate_);
    table_->setDelegate(tableDelegate_);
    auto scroll = std::make_shared<ScrollView>();
    scroll->setDocumentView(table_);
    content->addSubview(scroll);
    scroll->widthAnchor().equalTo(content->widthAnchor())->setActive(true);
    scroll->leadingAnchor().equalTo(content->leadingAnchor())->setActive(true);
    scroll->topAnchor().equalTo(content->topAnchor())->setActive(true);
    scroll->heightAnchor().equalTo(kTableHeight)->setActive(true);
    // Comes after the data source and delegate are set, so the rows are read from the finished
    // list.
    table_->reloadData();
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

void IncompatibleSoftwareController::willBecomeVisible() {
    view();
    // The window sets its buttons up as the pane appears; Back follows on the next turn.
    std::weak_ptr<IncompatibleSoftwareController> weak =
        std::static_pointer_cast<IncompatibleSoftwareController>(shared_from_this());
    // The weak pointer lets the pane go away before this turn; the block then does nothing.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto back = self->backwardNavigateItem()) back->setEnabled(false);
    });
}

void IncompatibleSoftwareController::forwardPaneWithHandler(NavigationHandler handler) { handler(*this, true); }

void IncompatibleSoftwareController::backwardPaneWithHandler(NavigationHandler handler) { handler(*this, false); }

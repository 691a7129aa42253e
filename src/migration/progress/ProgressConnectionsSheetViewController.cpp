/*
 * Shows the links between two computers as a sheet with a read-only table, a recommendation line
 * and a Done button. Rows come in at construction or through an update and are kept in one list,
 * which the table reads back through its data source and delegate calls. The window and its
 * controls exist only once the sheet has been built, so the setters store their value first and
 * touch a control only if it is there. Done, Escape and a forced close all end in the same closing
 * step, which must run on the main thread.
 */
#include "migration/progress/ProgressConnectionsSheetViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/dispatch/Assert.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>

namespace ui = platform::ui;

namespace {

// The margin is taken off both sides, so the content and the table column are 460 - 2 * 20 = 420
// points wide.
constexpr double kWidth = 460;
constexpr double kMargin = 20;
// A row holds a title over its speed: two lines of text.
constexpr double kRowHeight = 40;
constexpr const char* kSetupFunction = "-[ProgressConnectionsSheetViewController initWithConnectionDisplayModels:]";
constexpr const char* kUpdateFunction = "-[ProgressConnectionsSheetViewController updateConnectionDisplayModels:]";
constexpr const char* kDoneFunction = "-[ProgressConnectionsSheetViewController donePressed:]";

// With no current queue this answers false, so such a caller counts as off the main thread.
bool onMainThread() {
    auto current = platform::DispatchQueue::current();
    return current && current->isMain();
}

// The sheet's content: Escape closes it wherever the focus is.
class ConnectionsSheetContent final : public ui::View {
public:
    explicit ConnectionsSheetContent(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // Answers true even when no callback was given.
    bool cancelOperation() override {
        if (cancel_) cancel_();
        return true;
    }

private:
    std::function<void()> cancel_;
};

}  // namespace

// An empty list leaves the store empty and logs nothing; the sheet can still be built and then has
// no rows.
ProgressConnectionsSheetViewController::ProgressConnectionsSheetViewController(Rows rows)
    : PelwickSheetController(kInterfaceName) {
    if (rows.empty()) return;
    dataStore_ = std::move(rows);
    logRows("Progress Pane: Connection Details setup:\n");
}

// An owner of another kind gives a null window rather than a bad cast.
std::shared_ptr<ui::Window> ProgressConnectionsSheetViewController::buildWindow(ui::WindowController& owner) {
    auto* controller = dynamic_cast<ProgressConnectionsSheetViewController*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> ProgressConnectionsSheetViewController::loadWindow() { return buildWindow(*this); }

std::shared_ptr<ui::Window> ProgressConnectionsSheetViewController::buildSheet() {
    const std::string title = ProgressStrings::localized("CONN_DETS_SHEET_TITLE");
    // The controller keeps the Done button, and the button keeps this closure. A strong pointer
    // here would close that circle and the controller would never be freed.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto done = [weak] {
        if (auto me = std::static_pointer_cast<ProgressConnectionsSheetViewController>(weak.lock()))
            me->donePressed(true);
    };
    // The height is provisional; it is replaced once the filled column has been measured.
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, 2 * kMargin}, ui::Titled);
    window->accessibilityLabel.set(title);
    // Escape anywhere in the sheet is Done.
    auto content = std::make_shared<ConnectionsSheetContent>(done);
    content->accessibilityRole.set(ui::AccessibilityRole::Dialog);
    content->accessibilityLabel.set(title);
    window->setContentView(content);
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->alignment.set(ui::StackAlignment::Fill);
    column->spacing.set(10);
    content->addSubview(column);
    ui::LayoutConstraint::activate(ui::edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    column->addArrangedSubview(ui::TextField::label(title));
    tableView_ = std::make_shared<ui::TableView>();
    tableView_->accessibilityIdentifier.set(kTable);
    tableView_->accessibilityLabel.set(title);
    tableView_->addColumn({"StandardCell", title, kWidth - 2 * kMargin});
    tableView_->allowsEmptySelection.set(true);
    tableView_->rowHeight.set(kRowHeight);
    column->addArrangedSubview(tableView_);
    // Starts from the stored text, so a recommendation set before the window existed still shows.
    recommendationLabel_ = ui::TextField::wrappingLabel(recommendation());
    recommendationLabel_->accessibilityIdentifier.set(kRecommendation);
    column->addArrangedSubview(recommendationLabel_);
    doneButton_ = std::make_shared<ui::Button>(ProgressStrings::localized("DONE_BUTTON"), [done](ui::Control&) { done(); });
    doneButton_->accessibilityIdentifier.set(kDoneButton);
    // Makes Return press Done.
    doneButton_->keyEquivalent.set("\r");
    auto row = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    row->distribution.set(ui::StackDistribution::GravityAreas);
    row->insertView(doneButton_, 0, ui::StackGravity::Trailing);
    column->addArrangedSubview(row);
    // The controller must already be owned by a shared_ptr, or shared_from_this throws.
    auto self = std::static_pointer_cast<ProgressConnectionsSheetViewController>(shared_from_this());
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    // Filled before the measuring below, so that the height is worked out with the rows loaded.
    tableView_->reloadData();
    // The column is measured at its inner width and both margins are added back: a fitting height
    // of 200 gives a window of 460 by 240.
    const ui::Size fit = column->sizeThatFits({kWidth - 2 * kMargin, 0});
    ui::Rect frame = window->frame.get();
    frame.size = {kWidth, fit.height + 2 * kMargin};
    window->frame.set(frame);
    return window;
}

std::string ProgressConnectionsSheetViewController::recommendation() const {
    std::lock_guard lock(recommendationMutex_);
    return recommendation_;
}

// The text is kept even when there is no label yet, for the build to pick up. The lock covers only
// the stored string and is released before the label changes, so it is not held while interface
// code runs.
void ProgressConnectionsSheetViewController::setRecommendation(std::string text) {
    {
        std::lock_guard lock(recommendationMutex_);
        recommendation_ = text;
    }
    if (recommendationLabel_) recommendationLabel_->stringValue.set(text);
}

// Writes one line per row, with the speed to six decimals: 12.5 on a row that is not the fastest
// reads 12.500000 and (Aux). Setup and update share it, and the heading tells them apart.
void ProgressConnectionsSheetViewController::logRows(const char* heading) const {
    std::string rows;
    for (const auto& row : dataStore_)
        rows += fmt::format("{}\t|\t{:f}\t{}\n", row->titleString(), row->speedRaw(),
                            row->fastest() ? "(Current active)" : "(Aux)");
    HXLOG_AT(kSetupFunction, std::string(heading) + rows);
}

void ProgressConnectionsSheetViewController::updateConnectionDisplayModels(Rows rows) {
    if (!onMainThread()) platform::detail::dispatchAssertionFailed("Trying to update Connection Details sheet from non-main.");
    // An empty list is logged and dropped, so the rows already on show stay.
    if (rows.empty()) {
        HXLOG_AT(kUpdateFunction, "Progress Pane: Connection Details: ERROR nil list");
        return;
    }
    // The store changes before the reload, because the reload takes its row count and cells from
    // it.
    dataStore_ = std::move(rows);
    if (tableView_) tableView_->reloadData();
    logRows("Progress Pane: Connection Details updated:\n");
}

// The flag changes only the log text; closing is the same either way.
void ProgressConnectionsSheetViewController::donePressed(bool byPerson) {
    if (!onMainThread()) platform::detail::dispatchAssertionFailed("Trying to close Connection Details sheet from non-main.");
    HXLOG_AT(kDoneFunction, byPerson ? "Progress Pane: User dismissed 'Connection Details'"
                                     : "Progress Pane: Force dismissed 'Connection Details'");
    // A second call, or one for a sheet that is not up, ends nothing.
    if (isShown(*this)) endSheet();
}

bool ProgressConnectionsSheetViewController::isVisible() const { return isShown(*this); }

// Can be called off the main thread, since the work is queued there, as donePressed demands.
// Visibility is tested when the block runs, not when it is queued, and the weak pointer lets the
// controller go away in between.
void ProgressConnectionsSheetViewController::closeSheetIfIsVisible() {
    auto weak = std::weak_ptr<ui::Responder>(weak_from_this());
    platform::DispatchQueue::main()->async([weak] {
        auto me = std::static_pointer_cast<ProgressConnectionsSheetViewController>(weak.lock());
        if (me && me->isVisible()) me->donePressed(false);
    });
}

// The remote end comes first: remote Ethernet on a computer named Studio gives "Studio" Ethernet,
// the arrow, then the localized description of the local interface.
std::string ProgressConnectionsSheetViewController::titleForRemoteInterfaceName(const std::string& remote,
                                                                                const std::string& local,
                                                                                const std::string& remoteName) {
    return fmt::format("\"{}\" {} \u2192 {}", remoteName, remote,
                       ProgressStrings::formatted("LOCAL_INTERFACE_DESCRIPTION", {local}));
}

long ProgressConnectionsSheetViewController::numberOfRows(ui::TableView&) {
    return static_cast<long>(dataStore_.size());
}

std::shared_ptr<ui::View> ProgressConnectionsSheetViewController::viewFor(ui::TableView&, const ui::TableColumn*,
                                                                         long row) {
    // Tested before the cast to an unsigned index, where a negative row would turn into a huge
    // one.
    if (row < 0 || row >= static_cast<long>(dataStore_.size())) return nullptr;
    const auto& model = *dataStore_[static_cast<std::size_t>(row)];
    auto cell = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    cell->spacing.set(6);
    auto icon = std::make_shared<ui::ImageView>();
    icon->image.set(model.connectionIcon());
    // The row number ends the identifier, so the same part in two rows can be told apart.
    icon->accessibilityIdentifier.set(fmt::format("{}{}", kRowIcon, row));
    icon->accessibilityLabel.set(model.connectionIcon().name());
    cell->addArrangedSubview(icon);
    auto texts = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    // One known interface type is enough for the composed title; the model's own title is used
    // only when both are empty.
    const bool named = !model.remoteType().empty() || !model.localType().empty();
    auto title = ui::TextField::label(named ? titleForRemoteInterfaceName(model.remoteType(), model.localType(),
                                                                          model.sourceName())
                                            : model.titleString());
    title->accessibilityIdentifier.set(fmt::format("{}{}", kRowTitle, row));
    texts->addArrangedSubview(title);
    auto subtitle = ui::TextField::label(model.subTitleString());
    subtitle->accessibilityIdentifier.set(fmt::format("{}{}", kRowSubtitle, row));
    // An empty subtitle centres the title alone.
    subtitle->hidden.set(model.subTitleString().empty());
    texts->addArrangedSubview(subtitle);
    cell->addArrangedSubview(texts);
    auto fastest = ui::TextField::label(ProgressStrings::localized("CONN_DETS_SHEET_ACTIVE"));
    fastest->accessibilityIdentifier.set(fmt::format("{}{}", kRowFastest, row));
    // The label is added to every row and merely hidden on those that are not the fastest.
    fastest->hidden.set(!model.fastest());
    cell->addArrangedSubview(fastest);
    return cell;
}

// Refuses every row, so the table is for reading only.
bool ProgressConnectionsSheetViewController::shouldSelectRow(ui::TableView&, long) { return false; }

/*
 * Builds the summary pane as an outline of findings taken from the hub. The first call to view()
 * loads it: the alerts, warnings and incompatible applications become trees of SummaryNode in
 * contentNodes_, and then the outline is given this object as data source and delegate. The
 * outline's items are raw pointers to those nodes, so contentNodes_ must keep them alive and
 * unchanged while the outline shows them. The trees are built once; what the hub collects later
 * does not appear.
 */
#include "migration/progress/SummaryViewController.h"

#include "app/panes/HXLogManager.h"
#include "migration/progress/PaneAppearanceView.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

namespace {

constexpr const char* kRecoveryOptionsKey = "NSLocalizedRecoveryOptions";
constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
constexpr const char* kApplicationName = "Application Name";

// The three text styles of the outline: group titles, findings, explanation lines.
ui::TextAttributes sized(double points) {
    ui::TextAttributes attributes;
    attributes.fontSize = points;
    return attributes;
}
const ui::TextAttributes kTitleAttributes = sized(15.0);
const ui::TextAttributes kSubTitleAttributes = sized(13.0);
const ui::TextAttributes kDescriptionAttributes = sized(12.0);

// Without children the node is a leaf for good, because SummaryNode fixes this when it is made;
// the children must therefore be complete before their parent is built.
std::shared_ptr<SummaryNode> node(const std::string& text, const ui::TextAttributes& attributes,
                                  std::vector<std::shared_ptr<SummaryNode>> children = {}) {
    ui::StyledText value;
    value.append(text, attributes);
    return std::make_shared<SummaryNode>(std::move(value), std::move(children));
}

std::string headed(const std::string& text) { return text + "\n"; }

// The names of incompatible applications, from their own string table.
std::string standardApplicationName(const std::string& name) {
    return platform::StringTable("IncompatibleAppsList").localizedString(name, name);
}

// An underlying error, kept in a user information as a dictionary.
std::optional<platform::Error> underlyingOf(const platform::Value& userInfo) {
    const platform::Value* underlying = userInfo.find(kUnderlyingErrorKey);
    // Only a missing or non-dictionary underlying error ends the chain. A missing domain or code
    // gets a default instead, as getDescriptionForError reads nothing but the user info.
    if (!underlying || !underlying->dictionaryValue()) return std::nullopt;
    const platform::Value* domain = underlying->find("Domain");
    const platform::Value* code = underlying->find("Code");
    const platform::Value* info = underlying->find("UserInfo");
    return platform::Error(domain && domain->stringValue() ? *domain->stringValue() : std::string(),
                           code && code->integerValue() ? *code->integerValue() : 0, info ? *info : platform::Value());
}

}  // namespace

std::shared_ptr<SummaryViewController> SummaryViewController::make(const MigrationPaneCreation& creation,
                                                                   ApplicationNameLookup lookup) {
    // An empty lookup is replaced by the string table's, so lookup_ can be called later without a
    // test.
    return std::make_shared<SummaryViewController>(Token{}, creation.parent,
                                                   lookup ? std::move(lookup) : standardApplicationName);
}

SummaryViewController::SummaryViewController(Token, std::shared_ptr<MigrationPaneParent> parent,
                                             ApplicationNameLookup lookup)
    : parent_(std::move(parent)), lookup_(std::move(lookup)) {}

std::shared_ptr<ui::View> SummaryViewController::view() {
    // The view is made on first request and then reused, so the trees are generated only once.
    if (!view_) loadView();
    return view_;
}

void SummaryViewController::loadView() {
    view_ = std::make_shared<PaneAppearanceView>();
    view_->accessibilityIdentifier.set("Summary View");
    auto stack = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    stack->alignment.set(ui::StackAlignment::Fill);
    stack->spacing.set(12);
    outlineView_ = std::make_shared<ui::OutlineView>();
    outlineView_->accessibilityIdentifier.set(kOutline);
    outlineView_->accessibilityLabel.set(ProgressStrings::localized("SUMMARY_OUTLINE"));
    outlineView_->addColumn({"Summary", ProgressStrings::localized("SUMMARY_OUTLINE"), kOutlineWidth});
    outlineView_->widthAnchor().equalTo(kOutlineWidth)->setActive(true);
    outlineView_->heightAnchor().equalTo(kOutlineHeight)->setActive(true);
    relocatedItemsDescription_ = ui::TextField::wrappingLabel(ProgressStrings::localized("SUMMARY_RELOCATED_ITEMS_DESCRIPTION"));
    relocatedItemsDescription_->accessibilityIdentifier.set(kRelocatedItemsDescription);
    stack->addArrangedSubview(outlineView_);
    stack->addArrangedSubview(relocatedItemsDescription_);
    view_->addSubview(stack);
    // The outline and its note fill the pane's view, which the window's template sizes from them.
    ui::LayoutConstraint::activate(ui::edgesPinned(stack, view_, {0, 0, 0, 0}));
    // The order of these calls is the order of the groups on screen, and all three must run before
    // reloadData reads contentNodes_.
    generateAlertsTree();
    generateWarningsTree();
    generateIncompatibleAppsTree();
    // Needs a shared_ptr to own this object already, which make ensures; view() cannot be called
    // from the constructor.
    auto self = shared_from_this();
    outlineView_->setOutlineDataSource(self);
    outlineView_->setOutlineDelegate(self);
    outlineView_->reloadData();
    // Weak because this controller owns view_; a strong capture stored in the view would keep both
    // alive.
    std::weak_ptr<SummaryViewController> weak = weak_from_this();
    view_->appeared = [weak] {
        if (auto me = weak.lock()) {
            me->viewWillAppear();
            me->viewDidAppear();
        }
    };
}

void SummaryViewController::viewWillAppear() {
    HXLOG_AT("-[SummaryViewController viewWillAppear]", "Summary: View appearing");
    // Expanding on each appearance opens the groups again, including any the person had collapsed.
    for (const auto& group : contentNodes_) outlineView_->expandItem(group.get(), true);
}

void SummaryViewController::viewDidAppear() {
    if (parent_) parent_->updateWindowIdentifierWithPaneID(MigrationPaneError);
}

void SummaryViewController::generateAlertsTree() {
    // After a daemon crash the summary holds just this one alert: the collected errors are not
    // listed, and the warnings and incompatible applications are left out by the same test in
    // their own methods.
    if (parent_ && parent_->daemonCrashed()) {
        contentNodes_.push_back(node(headed(ProgressStrings::localized("SUMMARY_ALERTS")), kTitleAttributes,
                                     {node(headed(ProgressStrings::localized("SUMMARY_DAEMON_CRASHED")), kSubTitleAttributes)}));
        return;
    }
    generateErrorsTreeForAlerts(true);
}

void SummaryViewController::generateWarningsTree() {
    if (parent_ && parent_->daemonCrashed()) return;
    generateErrorsTreeForAlerts(false);
}

void SummaryViewController::generateErrorsTreeForAlerts(bool alerts) {
    if (!parent_) return;
    const std::vector<platform::Error> list = alerts ? parent_->errors() : parent_->warnings();
    std::vector<std::shared_ptr<SummaryNode>> findings;
    for (const auto& error : list) {
        const platform::Value* description = error.userInfo.find(platform::kErrorLocalizedDescriptionKey);
        // A finding without a text description has nothing to show and is left out.
        if (!description || !description->stringValue()) continue;
        findings.push_back(node(headed(*description->stringValue()), kSubTitleAttributes, getDescriptionForError(error)));
    }
    // No group title is added when it would have nothing below it.
    if (findings.empty()) return;
    contentNodes_.push_back(node(headed(ProgressStrings::localized(alerts ? "SUMMARY_ALERTS" : "SUMMARY_WARNINGS")),
                                 kTitleAttributes, std::move(findings)));
}

std::vector<std::shared_ptr<SummaryNode>> SummaryViewController::getDescriptionForError(const platform::Error& error) const {
    // Follows the underlying errors inwards and takes recovery options from the last one only. If
    // A wraps B and B wraps C, the lines come from C, even when A has options of its own.
    platform::Error innermost = error;
    // Bounded: a chain longer than this is not followed further.
    for (int depth = 0; depth < 64; ++depth) {
        auto underlying = underlyingOf(innermost.userInfo);
        if (!underlying) break;
        innermost = std::move(*underlying);
    }
    std::vector<std::shared_ptr<SummaryNode>> lines;
    const platform::Value* options = innermost.userInfo.find(kRecoveryOptionsKey);
    // No options gives an empty list, which makes the finding a leaf that cannot be expanded.
    if (!options || !options->arrayValue()) return lines;
    const auto& list = *options->arrayValue();
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (!list[index].stringValue()) continue;
        std::string text = std::string(kBullet) + *list[index].stringValue();
        // The line break after the last option sets the group apart from the next finding: of
        // three options, only the third gets it.
        if (index + 1 == list.size()) text += "\n";
        lines.push_back(node(text, kDescriptionAttributes));
    }
    return lines;
}

void SummaryViewController::generateIncompatibleAppsTree() {
    if (!parent_ || parent_->daemonCrashed()) return;
    if (parent_->incompatibleAppInfo().empty()) return;
    auto findings = extractIncompatibleAppInfo();
    // The hub's list can be non-empty and still give no findings, when each entry lacks a name.
    if (findings.empty()) return;
    contentNodes_.push_back(
        node(headed(ProgressStrings::localized("SUMMARY_INCOMPATIBLE_APPS")), kTitleAttributes, std::move(findings)));
}

std::vector<std::shared_ptr<SummaryNode>> SummaryViewController::extractIncompatibleAppInfo() const {
    std::vector<std::shared_ptr<SummaryNode>> findings;
    // Uses parent_ without a test; generateIncompatibleAppsTree has already checked it.
    for (const platform::Value& application : parent_->incompatibleAppInfo()) {
        const platform::Value* name = application.find(kApplicationName);
        if (!name || !name->stringValue()) {
            HXLOGF_AT("-[SummaryViewController extractIncompatibleAppInfo]", "Summary: Skipping item: {} due to missing info.",
                      application.description());
            continue;
        }
        findings.push_back(node(std::string(kBullet) + lookup_(*name->stringValue()), kSubTitleAttributes));
    }
    return findings;
}

// --- The outline

long SummaryViewController::numberOfChildren(ui::OutlineView&, ui::OutlineItem item) {
    // A null item stands for the invisible root, whose children are the groups.
    if (!item) return static_cast<long>(contentNodes_.size());
    return static_cast<long>(static_cast<const SummaryNode*>(item)->childCount());
}

ui::OutlineItem SummaryViewController::child(ui::OutlineView&, long index, ui::OutlineItem item) {
    const auto& list = item ? static_cast<const SummaryNode*>(item)->children() : contentNodes_;
    // An index out of range gives null instead of reading past the list.
    if (index < 0 || index >= static_cast<long>(list.size())) return nullptr;
    // The outline gets a plain pointer without ownership, which stays valid as long as
    // contentNodes_ holds the tree.
    return list[static_cast<std::size_t>(index)].get();
}

bool SummaryViewController::isExpandable(ui::OutlineView&, ui::OutlineItem item) {
    // The root and the leaves answer false, so only nodes with children can be opened.
    return item && !static_cast<const SummaryNode*>(item)->isLeaf();
}

std::shared_ptr<ui::View> SummaryViewController::viewFor(ui::OutlineView&, const ui::TableColumn*, ui::OutlineItem item) {
    if (!item) return nullptr;
    const auto* summary = static_cast<const SummaryNode*>(item);
    auto field = ui::TextField::wrappingLabel(summary->value().plainText());
    // The styled text is set after the plain one, so the row shows the font size chosen when its
    // node was made.
    field->attributedStringValue.set(summary->value());
    return field;
}

/*
 * Shows the ways to start setup as a radio group and tells the flow item which one is selected.
 * The view is built in code, and templateView() places the pane's view inside an onboarding page
 * with a title and an icon. A row is tied to its Choice only by its position. The flow item reads
 * the selection when the person goes on, and comes back with an alert if the account step fails.
 */
#include "migration/entry/MigrationEntryViewController.h"

#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace {

// The critical style: the alert cannot move the flow on.
constexpr unsigned long kCriticalAlertStyle = 2;

}  // namespace

MigrationEntryViewController::MigrationEntryViewController() : PelwickViewController(kInterfaceName) {
    setIdentifier(kPaneIdentifier);
}

std::shared_ptr<platform::ui::View> MigrationEntryViewController::loadView() { return buildInterface(); }

std::shared_ptr<platform::ui::View> MigrationEntryViewController::buildInterface() {
    using namespace platform::ui;
    auto root = std::make_shared<StackView>(Orientation::Vertical);
    root->spacing.set(8);
    root->alignment.set(StackAlignment::Leading);
    root->accessibilityIdentifier.set(kInterfaceName);

    migrationChoiceText_ = TextField::wrappingLabel(PelwickStrings::localizedOrEmpty("WELCOME_WHAT_IS_YOUR_INTENTION"));
    migrationChoiceText_->accessibilityIdentifier.set("MigrationChoiceText");
    LayoutConstraint::activate({migrationChoiceText_->widthAnchor().equalTo(420)});
    root->addArrangedSubview(migrationChoiceText_);
    root->setCustomSpacing(20.0, *migrationChoiceText_);

    // The order of the rows is a contract: selectedChoice() casts the row index straight to
    // Choice. Index 1, the Windows text, is read as the Choice whose value is 1, so moving a row
    // means moving its enumerator too.
    choices_ = std::make_shared<RadioGroup>(std::vector<std::string>{
        PelwickStrings::localizedOrEmpty("WELCOME_MIGRATE_FROM_KIVO_SOURCES_BUTTON_TITLE"),
        PelwickStrings::localizedOrEmpty("WELCOME_MIGRATE_FROM_WINDOWS_BUTTON_TITLE"),
        PelwickStrings::localizedOrEmpty("WELCOME_SET_UP_WITH_FONIRA"),
        PelwickStrings::localizedOrEmpty("WELCOME_SET_UP_WITHOUT_MIGRATION_BUTTON_TITLE")});
    choices_->accessibilityIdentifier.set(kChoiceIdentifier);
    // The group carries the question as its own label, so assistive technology can read it
    // together with the choices.
    choices_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("WELCOME_WHAT_IS_YOUR_INTENTION"));
    root->addArrangedSubview(choices_);
    return root;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> MigrationEntryViewController::templateView() const {
    if (!template_) {
        template_ = std::make_shared<platform::ui::OnboardingTemplateView>(
            PelwickStrings::localizedOrEmpty("WELCOME_TITLE_PELWICK"),
            PelwickStrings::localizedOrEmpty("WELCOME_DESCRIPTION_PELWICK"));
        template_->setIconSymbol("square.and.arrow.down.on.square.fill");
        template_->contentLayoutStyle.set(1);
        // The cast lets this const getter use the pane as non-const while it fills the cached
        // template on first call.
        template_->setContentView(const_cast<MigrationEntryViewController*>(this)->sharedView());
    }
    return template_;
}

// view() is called for its effect: choices_ is null until buildInterface() has run, and the line
// after it dereferences choices_. Each showing selects FromKivo again, so an earlier selection
// does not survive leaving the pane and returning.
void MigrationEntryViewController::willBecomeVisible() {
    (void)view();
    choices_->selectedIndex.set(static_cast<long>(Choice::FromKivo));
}

MigrationEntryViewController::Choice MigrationEntryViewController::selectedChoice() const {
    // Before the view is built the index is -1, which gives None, as does any index past NotNow.
    // modeForChoice() logs None as a fault and treats it as no migration.
    const long index = choices_ ? choices_->selectedIndex() : -1;
    if (index < 0 || index > static_cast<long>(Choice::NotNow)) return Choice::None;
    return static_cast<Choice>(index);
}

void MigrationEntryViewController::showEntryAlert(PelwickErrorAlertDictionary dictionary) {
    // Without a window controller the alert is dropped; the flow item replies Stay either way.
    if (auto window = windowController()) window->showErrorWithDictionary(std::move(dictionary), false, kCriticalAlertStyle);
}

/*
 * Builds a column of radio buttons from the preset inflections and keeps the picked one until the
 * flow item asks for it. make wraps the pane in its template, viewDidLoad fills the stack through
 * makeButton, and a click runs setValidatedInflectionFromUserSelection, which stores the form,
 * updates the buttons and enables Continue. willBecomeVisible undoes all of that for a reused
 * pane. The mutex covers just the stored inflection; the buttons and navigation items are touched
 * without it.
 */
#include "intl/termsofaddress/TermsOfAddressViewController.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "intl/termsofaddress/TermOfAddressButton.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using platform::locale::GrammaticalInflection;

namespace {

// Null for a gender outside these three; makeButton then leaves the example out of both the title
// and the spoken label.
const char* exemplarKey(std::int64_t gender) {
    switch (gender) {
        case GrammaticalInflection::Masculine: return "EXEMPLAR_WORD_MASCULINE";
        case GrammaticalInflection::Feminine: return "EXEMPLAR_WORD_FEMININE";
        case GrammaticalInflection::Neuter: return "EXEMPLAR_WORD_NEUTER";
        default: return nullptr;
    }
}

}  // namespace

TermsOfAddressViewController::TermsOfAddressViewController(
    std::shared_ptr<const platform::locale::InflectionService> inflections)
    : PelwickViewController(kInterfaceName), inflections_(std::move(inflections)) {
    setIdentifier(kIdentifier);
}

std::shared_ptr<TermsOfAddressViewController> TermsOfAddressViewController::make(
    std::shared_ptr<const platform::locale::InflectionService> inflections) {
    // The buttons cannot be built in the constructor: makeButton calls shared_from_this, which
    // needs a shared_ptr that already owns the pane.
    auto pane = std::make_shared<TermsOfAddressViewController>(std::move(inflections));
    auto layout = std::make_shared<platform::ui::OnboardingTemplateView>(
        PelwickStrings::localized("TERMS_OF_ADDRESS_TITLE"), PelwickStrings::localized("TERMS_OF_ADDRESS_DESCRIPTION"));
    layout->setIconSymbol("globe");
    layout->contentLayoutStyle.set(1);
    layout->setContentView(pane->sharedView());
    pane->setTemplateView(layout);
    return pane;
}

void TermsOfAddressViewController::viewDidLoad() {
    const double fontSize = platform::ui::Font::system().size;
    radioButtonStack_ = std::make_shared<platform::ui::StackView>(platform::ui::Orientation::Vertical);
    radioButtonStack_->alignment.set(platform::ui::StackAlignment::Leading);
    radioButtonStack_->spacing.set(fontSize);
    for (const GrammaticalInflection& inflection : inflections_->presetInflections()) {
        auto button = makeButton(inflection);
        // Kept in preset order, the same as in the stack, for the later on and off updates.
        buttons_.push_back(button);
        radioButtonStack_->addArrangedSubview(button);
    }
    view().addSubview(radioButtonStack_);
    using platform::ui::LayoutConstraint;
    // Top and bottom tie the view's height to the stack's. Sideways just the leading edge is
    // fixed, so these constraints set no width.
    LayoutConstraint::activate({
        view().topAnchor().equalTo(radioButtonStack_->topAnchor()),
        view().bottomAnchor().equalTo(radioButtonStack_->bottomAnchor()),
        radioButtonStack_->leadingAnchor().equalTo(view().leadingAnchor()),
    });
}

std::shared_ptr<TermOfAddressButton> TermsOfAddressViewController::makeButton(const GrammaticalInflection& inflection) {
    const double fontSize = platform::ui::Font::system().size;
    platform::ui::StyledText title;
    // For a description "Feminine" and an exemplar "word", the title has two lines, Feminine in
    // bold above word, and the spoken text becomes "Feminine: word". Without an exemplar the
    // spoken text is the description alone.
    std::string spoken = inflection.shortDescription;
    platform::ui::TextAttributes bold;
    bold.fontSize = fontSize;
    bold.bold = true;
    platform::ui::TextAttributes regular;
    regular.fontSize = fontSize;
    title.append(inflection.shortDescription + "\n", bold);
    if (const char* key = exemplarKey(inflection.gender)) {
        const std::string exemplar = PelwickStrings::localized(key);
        title.append(exemplar, regular);
        spoken += ": " + exemplar;
    }

    auto button = std::make_shared<TermOfAddressButton>();
    // The pane owns the button through buttons_, and the button holds this action; a strong
    // pointer here would close a cycle and neither would be freed.
    std::weak_ptr<TermsOfAddressViewController> weak =
        std::static_pointer_cast<TermsOfAddressViewController>(shared_from_this());
    button->setAction([weak](platform::ui::Control& sender) {
        // The cast is unchecked; it relies on the sender being the TermOfAddressButton this action
        // was set on.
        if (auto self = weak.lock()) self->setValidatedInflectionFromUserSelection(static_cast<TermOfAddressButton&>(sender));
    });
    button->attributedTitle.set(title);
    button->setAssociatedInflection(inflection);
    button->accessibilityIdentifier.set(kButtonIdentifierPrefix + inflection.identifier);
    // Read as one line: the form, then its example.
    button->accessibilityLabel.set(spoken);
    return button;
}

GrammaticalInflection TermsOfAddressViewController::validatedInflection() const {
    std::lock_guard lock(mutex_);
    return validatedInflection_;
}

void TermsOfAddressViewController::setValidatedInflectionFromUserSelection(TermOfAddressButton& sender) {
    {
        std::lock_guard lock(mutex_);
        validatedInflection_ = sender.associatedInflection();
    }
    // Compares addresses, so the clicked button alone ends up on, even if two presets carried
    // equal inflections.
    for (const auto& button : buttons_)
        button->state.set(button.get() == &sender ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
    // Comes after the choice is stored, so a press of Continue finds it in place.
    if (auto item = forwardNavigateItem()) item->setEnabled(true);
}

void TermsOfAddressViewController::willBecomeVisible() {
    std::weak_ptr<TermsOfAddressViewController> weak =
        std::static_pointer_cast<TermsOfAddressViewController>(shared_from_this());
    // After the window has set up its buttons for this pass.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto cancel = self->cancelNavigateItem()) {
            cancel->setTitle(PelwickStrings::localized("SET_UP_LATER_BUTTON_TITLE"));
            cancel->setHidden(false);
            cancel->setEnabled(true);
        }
        // Continue stays off until a click enables it, since the identity form stored by the reset
        // below is not an answer from the person.
        if (auto forward = self->forwardNavigateItem()) forward->setEnabled(false);
    });
    {
        std::lock_guard lock(mutex_);
        // The pane is reused, so a form picked during an earlier showing must not be read as the
        // answer of this one.
        validatedInflection_ = GrammaticalInflection::identity();
    }
    for (const auto& button : buttons_) button->state.set(platform::ui::ControlState::Off);
}

void TermsOfAddressViewController::didBecomeVisible() {
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

void TermsOfAddressViewController::forwardPaneWithHandler(NavigationHandler handler) {
    completedPaneAcceptingChosenInflection(true, handler);
}

void TermsOfAddressViewController::alternatePaneWithHandler(NavigationHandler handler) {
    completedPaneAcceptingChosenInflection(false, handler);
}

void TermsOfAddressViewController::cancelPaneWithHandler(NavigationHandler handler) {
    completedPaneAcceptingChosenInflection(false, handler);
}

// Leaves the stored choice alone; the next willBecomeVisible resets it.
void TermsOfAddressViewController::backwardPaneWithHandler(NavigationHandler handler) { handler(*this, true); }

// The flow item reads the choice when the pane is left; whichever button it
// was, the pane lets the flow move on.
void TermsOfAddressViewController::completedPaneAcceptingChosenInflection(bool, NavigationHandler& handler) {
    handler(*this, true);
}

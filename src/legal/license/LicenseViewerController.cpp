/*
 * Presents the licence list inside the setup window and lets the person pass only after agreeing.
 * Each time the pane appears it clears the earlier agreement, and it reloads the list if that is
 * empty or was made for another country. Forward is first refused and opens a confirmation sheet;
 * agreeing there sets agreedToTerms_ and starts the move again. Cancel either leaves the pane or
 * offers to shut down. The window's controls follow the list: they are on only while there is a
 * document to agree to.
 */
#include "legal/license/LicenseViewerController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/Pelwick_Utils.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "legal/license/LegalStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

LicenseViewerController::LicenseViewerController(HXSecondaryType secondaryType)
    : PelwickViewController("LicenseViewerView"),
      secondaryType_(secondaryType),
      content_(std::make_shared<LicenseContentViewController>()) {
    setIdentifier(kIdentifier);
    if (auto forward = forwardNavigateItem()) forward->setTitle(LegalStrings::localized("AGREE_BUTTON"));
    auto templateView = std::make_shared<platform::ui::OnboardingTemplateView>(
        LegalStrings::localized("LICENCE_AGREE_TITLE"), LegalStrings::localized("LICENCE_AGREE_HEADER"));
    templateView->contentLayoutStyle.set(1);
    templateView->setContentView(sharedView());
    setTemplateView(templateView);
    std::weak_ptr<bool> alive = alive_;
    // Follows each change of the list, including loads started by the flow item before the pane is
    // shown. The weak pointer is tested because the content controller is shared and may outlive
    // this pane.
    licensesObservation_ = content_->licensesChanged.connect([this, alive] {
        if (!alive.expired()) setContainerControlsEnabled(!content_->licensesToPresent().empty());
    });
}

LicenseViewerController::~LicenseViewerController() { *alive_ = false; }

std::shared_ptr<platform::ui::View> LicenseViewerController::loadView() {
    auto view = std::make_shared<platform::ui::View>();
    view->accessibilityIdentifier.set("LicenseViewerView");
    return view;
}

// Gives an empty string when the state, the country manager, the choice or its code is missing.
// willBecomeVisible compares this value, so two missing choices count as the same country.
std::string LicenseViewerController::selectedCountryCode() const {
    auto state = setupStateManager();
    auto country = state ? state->countryManager() : nullptr;
    if (!country) return {};
    const platform::Value chosen = country->userSelectedCountry();
    const platform::Value* code = chosen.find("ISO Country Code");
    return code && code->stringValue() ? *code->stringValue() : std::string();
}

void LicenseViewerController::loadLicensesWithCompletionBlock(std::function<void()> completion) {
    // The country decides which warranty is listed, so it is set before
    // every load, also the one the step starts before the pane is shown.
    content_->setCountryCode(selectedCountryCode());
    // If the state is gone, the managers set by an earlier load stay in place and the load still
    // runs.
    if (auto state = setupStateManager()) {
        content_->setSoftwareUpdateManager(state->softwareUpdateManager());
        content_->setSystemAdministration(state->systemAdministration());
    }
    content_->reloadContentWithCompletionBlock(std::move(completion));
}

std::vector<std::shared_ptr<CollapsibleLicense>> LicenseViewerController::agreedLicenses() const {
    return content_->licensesToPresent();
}

// Does nothing while the pane has no window, as when the documents are loaded before it is shown.
// willBecomeVisible therefore sets the controls again.
void LicenseViewerController::setContainerControlsEnabled(bool enabled) {
    auto window = windowController();
    if (window && window->containerView()) window->containerView()->setControlsEnabled(enabled);
}

void LicenseViewerController::willBecomeVisible() {
    // The pane can appear more than once, but the content view and its constraints must be added a
    // single time.
    if (!contentAdded_) {
        contentAdded_ = true;
        auto contentView = content_->sharedView();
        sharedView()->addSubview(contentView);
        platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(contentView, sharedView()));
    }
    // Coming back to the pane asks for agreement again; an earlier yes does not carry over.
    agreedToTerms_ = false;
    // A list loaded for another country (the person went back and chose
    // again) is loaded anew.
    const bool loadedForThisCountry = content_->countryCode() == selectedCountryCode();

    std::weak_ptr<bool> alive = alive_;
    auto main = platform::DispatchQueue::main();
    // Queued ahead of the block that turns the controls on. The main queue runs blocks in order,
    // so the controls end up enabled when a usable list already exists and stay off during a load.
    main->async([this, alive] {
        if (alive.expired()) return;
        if (auto back = backwardNavigateItem()) {
            back->setHidden(true);
            back->setEnabled(false);
        }
        if (auto cancel = cancelNavigateItem()) {
            cancel->setHidden(false);
            cancel->setTitle(LegalStrings::localized("DISAGREE_BUTTON"));
        }
        setContainerControlsEnabled(false);
    });
    if (!content_->licensesToPresent().empty() && loadedForThisCountry) {
        main->async([this, alive] {
            if (!alive.expired()) setContainerControlsEnabled(true);
        });
    } else {
        loadLicensesWithCompletionBlock([this, alive] {
            if (alive.expired()) return;
            HXLog("Licenses loaded, enabling controls");
            // Without a document there is nothing to agree to: Agree stays off.
            setContainerControlsEnabled(!content_->licensesToPresent().empty());
        });
    }
}

void LicenseViewerController::didBecomeVisible() {
    if (auto window = windowController(); window && window->window()) window->window()->makeFirstResponder(nullptr);
}

// Called for each attempt to go forward. The first answers false and opens the sheet; after Agree,
// agreedToTerms_ is true and the next attempt is let through. Auto-advance counts as agreement,
// since nobody is there to press the button.
void LicenseViewerController::forwardPaneWithHandler(NavigationHandler handler) {
    auto state = setupStateManager();
    if (HXNeighbourDefaults::shouldAutoAdvance(state ? state->autoAdvanceManager().get() : nullptr)) agreedToTerms_ = true;
    if (agreedToTerms_) return handler(*this, true);
    showConfirmationSheet();
    handler(*this, false);
}

void LicenseViewerController::showConfirmationSheet() {
    auto controller = windowController();
    platform::ui::Window* window = controller ? controller->window() : nullptr;
    // Without a window no sheet can be shown; the caller still answers false, so the pane stays.
    if (!window) return;
    confirmation_ = std::make_shared<platform::ui::Alert>();
    auto& alert = confirmation_;
    alert->addButton(LegalStrings::localized("AGREE_BUTTON")).accessibilityIdentifier.set(kConfirmAgreeButton);
    alert->addButton(LegalStrings::localized("DISAGREE_BUTTON")).accessibilityIdentifier.set(kConfirmDisagreeButton);
    // Removes the keyboard shortcuts, so that pressing Return does not agree by accident.
    for (const auto& button : alert->buttons()) button->keyEquivalent.set("");
    alert->setMessageText(LegalStrings::localized("LICENCE_AGREE_AFFIRMATION_MESSAGE"));
    alert->setAlertStyle(platform::ui::AlertStyle::Warning);
    alert->setIcon(Pelwick_Utils::hxSmallSystemLogo());
    std::weak_ptr<bool> alive = alive_;
    alert->beginSheetModal(*window, [this, alive](long response) {
        // Any answer but the first button, Agree, closes the sheet and leaves agreedToTerms_
        // false, so the next Forward asks again.
        if (alive.expired() || response != platform::ui::ModalResponse::AlertFirstButton) return;
        agreedToTerms_ = true;
        // The flag is set before this call because the move passes through forwardPaneWithHandler,
        // which would otherwise open the sheet again.
        goToNextPane();
    });
}

void LicenseViewerController::cancelPaneWithHandler(NavigationHandler handler) { declineTermsWithHandler(std::move(handler)); }

// Three outcomes: true at once in the licence fallback or when the window allows going back, false
// when there is no window controller, and otherwise an alert whose answer decides.
void LicenseViewerController::declineTermsWithHandler(NavigationHandler handler) {
    auto controller = windowController();
    if (secondaryType_ == HXSecondaryType::LicenseFallback || (controller && controller->allowedToNavigateBack()))
        return handler(*this, true);
    if (!controller) return handler(*this, false);
    PelwickErrorAlertDictionary dictionary;
    dictionary.title = LegalStrings::localized("QUIT_RECONFIRMATION_TITLE");
    dictionary.body = LegalStrings::localized("MESSAGE_QUIT_NOT_ALL_DONE");
    dictionary.buttons = std::vector<std::string>{LegalStrings::localized("SHUTDOWN_BUTTON"),
                                                  LegalStrings::localized("CANCEL_BUTTON")};
    auto state = setupStateManager();
    // The state is captured strongly so the shutdown can reach the machine manager even if the
    // pane has lost it. The handler is called only when the alert is dismissed; on shutdown the
    // navigation is left unanswered, as the session is ending.
    dictionary.completionHandler = [this, handler, state](long answer, std::function<void()>) {
        if (answer == platform::ui::ModalResponse::AlertFirstButton) {
            HXLog("Shutting down");
            if (auto drummet = state ? state->drummetManager() : nullptr) {
                // Permission to quit is given before the shutdown is requested, so that the
                // request finds it already set.
                drummet->setOkToQuit(true);
                drummet->shutdown();
            }
            return;
        }
        HXLog("Dismissing alert");
        handler(*this, false);
    };
    controller->showErrorWithDictionary(std::move(dictionary), false);
}

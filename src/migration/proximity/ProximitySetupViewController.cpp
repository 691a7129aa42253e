/*
 * Shows the pane on which a person pairs a phone, and acts as the delegate of the proximity setup
 * manager. Becoming visible ends an earlier session and starts advertising; the manager then calls
 * back on the main thread to show a code, switch to typed entry, hide the code and move on.
 * onScreen_ decides whether arriving settings are used or discarded, and allowedToBroadcast_
 * whether a reset may advertise again. Both must be set before resetProximityView and cleared
 * before a navigation handler runs.
 */
#include "migration/proximity/ProximitySetupViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "migration/proximity/ProximityPairingView.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#define PANELOG(selector, text) HXLOG_AT("-[ProximitySetupViewController " selector "]", (text))

ProximitySetupViewController::ProximitySetupViewController(std::shared_ptr<ProximitySetupManagerProtocol> manager,
                                                           DebugLookup debugValue)
    : PelwickViewController(kInterfaceName), proximityManager_(std::move(manager)), debugValue_(std::move(debugValue)) {
    setIdentifier(kIdentifier);
    // Calling an empty std::function throws, so a missing lookup becomes one that finds nothing,
    // and the debug button stays out.
    if (!debugValue_) debugValue_ = [](std::string_view) { return std::nullopt; };
}

// Needs the pane to be owned by a shared_ptr already, as shared_from_this throws otherwise; it
// therefore cannot be used in the constructor.
std::weak_ptr<ProximitySetupViewController> ProximitySetupViewController::weakSelf() {
    return std::static_pointer_cast<ProximitySetupViewController>(shared_from_this());
}

std::shared_ptr<platform::ui::View> ProximitySetupViewController::loadView() { return initialView(); }

std::shared_ptr<platform::ui::View> ProximitySetupViewController::initialView() {
    using namespace platform::ui;
    // Built once and kept: a reset puts the same stack back after a code was shown, with its
    // spinner already started.
    if (initialView_) return initialView_;
    auto stack = std::make_shared<StackView>(Orientation::Vertical);
    stack->alignment.set(StackAlignment::Center);
    stack->edgeInsets.set(EdgeInsets{20, 0, 0, 0});
    stack->accessibilityIdentifier.set(kSearchingIdentifier);

    auto symbol = std::make_shared<ImageView>(Image::symbol("laptopcomputer.and.iphone", "\U0001F4BB"));
    symbol->imageScaling.set(ImageScaling::ProportionallyUpOrDown);
    symbol->contentTintColor.set(Color::system(SystemColor::ControlAccent));
    LayoutConstraint::activate({symbol->widthAnchor().equalTo(128), symbol->heightAnchor().equalTo(128)});
    stack->addArrangedSubview(symbol);

    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    auto spinner = std::make_shared<ProgressIndicator>(ProgressStyle::Spinning);
    spinner->indeterminate.set(true);
    spinner->startAnimation();
    auto label = TextField::label(PelwickStrings::localizedOrEmpty("PROXIMITY_SETUP_SEARCHING"));
    label->accessibilityIdentifier.set("ProximitySearchingLabel");
    row->addArrangedSubview(spinner);
    row->addArrangedSubview(label);
    // Ties the spinner's height to the label's, so the two match whatever the text size.
    LayoutConstraint::activate({spinner->heightAnchor().equalTo(label->heightAnchor())});
    stack->addArrangedSubview(row);
    initialView_ = stack;
    return initialView_;
}

std::shared_ptr<platform::ui::OnboardingTemplateView> ProximitySetupViewController::templateView() const {
    if (templateView_) return templateView_;
    // The getter is const but builds the view on first use, and initialView and weakSelf are not
    // const, hence the cast.
    auto self = const_cast<ProximitySetupViewController*>(this);
    auto made = std::make_shared<platform::ui::OnboardingTemplateView>(
        PelwickStrings::localizedOrEmpty("PROXIMITY_SETUP_TITLE"), PelwickStrings::localizedOrEmpty("PROXIMITY_SETUP_HEADER"));
    made->contentLayoutStyle.set(1);
    made->setContentView(self->initialView());
    made->setPrivacyLinkIdentifiers({kPrivacyBundle});
    // A debug value of whatever type brings up the button, whereas the manager takes the value as
    // a phone's record only if it is a dictionary.
    if (debugValue_("ProximityDebug")) {
        // The pane keeps the template view, which keeps this handler; a strong pointer here would
        // close a cycle and neither would be freed.
        std::weak_ptr<ProximitySetupViewController> weak = self->weakSelf();
        made->setLinkButton("Debug", [weak](platform::ui::Control&) {
            if (auto pane = weak.lock()) pane->triggerDebug();
        });
        made->linkButton().hidden.set(false);
    }
    templateView_ = made;
    return made;
}

// Does nothing until templateView has built the template, which starts out with the searching view
// anyway.
void ProximitySetupViewController::showContent(std::shared_ptr<platform::ui::View> content) {
    if (templateView_) templateView_->setContentView(std::move(content));
}

void ProximitySetupViewController::setTexts(std::string_view titleKey, std::string_view bodyKey) {
    if (!templateView_) return;
    // An empty key clears the text instead of being looked up; dismissProximityPinCode relies on
    // this.
    templateView_->title.set(titleKey.empty() ? std::string() : PelwickStrings::localizedOrEmpty(titleKey));
    templateView_->bodyText.set(bodyKey.empty() ? std::string() : PelwickStrings::localizedOrEmpty(bodyKey));
}

// MARK: - Appearing and leaving

void ProximitySetupViewController::willBecomeVisible() {
    onScreen_ = true;
    allowedToBroadcast_ = true;
    // A session left from an earlier visit ends, with the settings it brought.
    if (proximityManager_) proximityManager_->endAdvertisingProximitySetup();
    resetProximityView();
}

// Only marks the pane as left. The session is not ended here, so settings can still arrive, and
// goToNextPaneUsingProximityData then discards them.
void ProximitySetupViewController::willBecomeInvisible() { onScreen_ = false; }

void ProximitySetupViewController::resetProximityView() {
    // The manager also calls this when a connection is lost, which can happen after the person has
    // moved on. The forward, alternate and backward handlers clear the flag, so such a call does
    // not start advertising again.
    if (!allowedToBroadcast_) return;
    if (proximityManager_) {
        // Cleared so that going forward without new settings ends the session instead of keeping
        // it for the sign-in.
        proximityManager_->setUsingProximityData(false);
        proximityManager_->beginAdvertisingProximitySetupWithDelegate(weakSelf());
    }
    if (proxPairingView_) proxPairingView_->stop();
    if (templateView_) showContent(initialView());
    debugNumberOfPresses_ = 0;
    std::weak_ptr<ProximitySetupViewController> weak = weakSelf();
    // Runs after the caller's current work on the main thread. It brings back what showing and
    // dismissing a code took away: the privacy link, the texts and the hidden buttons.
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->templateView_) self->templateView_->privacyLinkButton().hidden.set(false);
        self->setTexts("PROXIMITY_SETUP_TITLE", "PROXIMITY_SETUP_HEADER");
        if (auto cancel = self->cancelNavigateItem()) {
            cancel->setTitle(PelwickStrings::localizedOrEmpty("NOT_NOW_BUTTON"));
            cancel->setHidden(false);
            cancel->setEnabled(true);
        }
        if (auto forward = self->forwardNavigateItem()) {
            forward->setTitle(PelwickStrings::localizedOrEmpty("CONTINUE_BUTTON"));
            forward->setHidden(false);
            // Forward is visible but disabled while searching; the pane moves on by itself once
            // settings arrive.
            forward->setEnabled(false);
        }
        if (auto back = self->backwardNavigateItem()) {
            back->setHidden(false);
            back->setEnabled(true);
        }
    });
}

void ProximitySetupViewController::forwardPaneWithHandler(NavigationHandler handler) {
    // With the settings in use the session stays, for the sign-in through the phone.
    if (proximityManager_ && !proximityManager_->usingProximityData()) proximityManager_->endAdvertisingProximitySetup();
    // Cleared before the handler runs, so a lost connection or late settings reported from then on
    // find the pane already left.
    allowedToBroadcast_ = false;
    onScreen_ = false;
    handler(*this, true);
}

// Unlike going forward, this ends the session even when settings are in use, since the person
// chose to go on without the phone.
void ProximitySetupViewController::alternatePaneWithHandler(NavigationHandler handler) {
    if (proximityManager_) proximityManager_->endAdvertisingProximitySetup();
    allowedToBroadcast_ = false;
    onScreen_ = false;
    handler(*this, true);
}

// Ends the session here too; coming back later goes through willBecomeVisible, which starts a new
// one.
void ProximitySetupViewController::backwardPaneWithHandler(NavigationHandler handler) {
    if (proximityManager_) proximityManager_->endAdvertisingProximitySetup();
    allowedToBroadcast_ = false;
    onScreen_ = false;
    handler(*this, true);
}

void ProximitySetupViewController::cancelPaneWithHandler(NavigationHandler handler) {
    // Set before the base class takes over, so settings that arrive from then on are discarded.
    onScreen_ = false;
    PelwickViewController::cancelPaneWithHandler(std::move(handler));
}

// MARK: - The session's events

void ProximitySetupViewController::displayProximityPinCode(const std::string& code, bool visual) {
    // Each code gets a new view, so the previous one is stopped before it is replaced. As used
    // here, display mode 0 is for scanning, 1 for typing the code and 2 for a dismissed code.
    if (proxPairingView_) proxPairingView_->stop();
    proxPairingView_ = std::make_shared<ProximityPairingView>();
    proxPairingView_->setDisplayMode(0);
    if (templateView_) {
        showContent(proxPairingView_);
        // The privacy link stays hidden while a code is up; resetProximityView shows it again.
        templateView_->privacyLinkButton().hidden.set(true);
    }
    proxPairingView_->setPinCode(code);
    if (visual) {
        proxPairingView_->setDisplayMode(0);
        proxPairingView_->start();
        setTexts("PROXIMITY_PAIRING_TITLE", "PROXIMITY_PAIRING_SCAN_HEADER");
    } else {
        proxPairingView_->setDisplayMode(1);
        setTexts("PROXIMITY_PAIRING_TITLE", "PROXIMITY_PAIRING_MANUAL_HEADER");
    }
}

void ProximitySetupViewController::switchToPinCodeEntry() {
    // The view keeps the code it was given and changes only how it presents it. Without a pairing
    // view only the texts change.
    if (proxPairingView_) proxPairingView_->setDisplayMode(1);
    setTexts("PROXIMITY_PAIRING_MANUAL_TITLE", "PROXIMITY_PAIRING_MANUAL_HEADER");
}

void ProximitySetupViewController::dismissProximityPinCode() {
    if (proxPairingView_) proxPairingView_->setDisplayMode(2);
    setTexts("", "");
    // Hidden and disabled so the person cannot leave while the settings are on their way. An item
    // may be null and is skipped.
    for (auto item : {cancelNavigateItem(), alternateNavigateItem(), forwardNavigateItem(), backwardNavigateItem()}) {
        if (!item) continue;
        item->setHidden(true);
        item->setEnabled(false);
    }
}

void ProximitySetupViewController::goToNextPaneUsingProximityData() {
    if (!onScreen_) {
        // The person left without these settings: they are not used later.
        PANELOG("goToNextPaneUsingProximityData", "Ignoring proximity data received after leaving the pane");
        // The manager had already stored the record and set its flag before calling here, so both
        // must be taken back. For example, if Back is pressed just before this call runs, the flag
        // goes from true to false and the getters answer empty.
        if (proximityManager_) proximityManager_->discardReceivedInformation();
        return;
    }
    PANELOG("goToNextPaneUsingProximityData", "Going to next pane");
    // Set again because a reset may have cleared the flag after the manager set it, and the debug
    // button gets here without the manager having set it.
    if (proximityManager_) proximityManager_->setUsingProximityData(true);
    goToNextPane();
}

// Each press plays the next step of a pairing without a phone: the first shows the sample code,
// the second switches to entry, the third dismisses it and the fourth moves on. Further presses do
// nothing until a reset returns the count to 0.
void ProximitySetupViewController::triggerDebug() {
    switch (debugNumberOfPresses_) {
    case 0: displayProximityPinCode(kDebugSampleCode, true); break;
    case 1: switchToPinCodeEntry(); break;
    case 2: dismissProximityPinCode(); break;
    case 3: goToNextPaneUsingProximityData(); break;
    default: break;
    }
    ++debugNumberOfPresses_;
}

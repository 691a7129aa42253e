/*
 * Runs the retail pane's content as a small state machine. Validation and download requests go to
 * the host, and their replies set authenticationSuccess_, firstRetailEnrollment_ and errorStatus_,
 * from which showCodeScreen() derives what is visible. readyForInput_ lets one input through per
 * showing of the code screen. The host is held weakly, and a step that finds it gone does nothing.
 */
#include "management/retail/QuennetConfigurationRemoteViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "management/retail/QuennetConfigurationViewController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace {

constexpr double kFieldWidth = 260;

// Messages start hidden; the screen methods below decide when they appear.
std::shared_ptr<platform::ui::TextField> message(const char* key, const char* identifier) {
    const std::string text = PelwickStrings::localizedOrEmpty(key);
    auto label = platform::ui::TextField::wrappingLabel(text);
    label->accessibilityIdentifier.set(identifier);
    label->accessibilityLabel.set(text);
    label->hidden.set(true);
    return label;
}

}  // namespace

QuennetConfigurationRemoteViewController::QuennetConfigurationRemoteViewController(
    std::weak_ptr<QuennetConfigurationViewController> host)
    : platform::ui::ViewController(kInterfaceName), host_(std::move(host)) {}

std::weak_ptr<QuennetConfigurationRemoteViewController> QuennetConfigurationRemoteViewController::weakSelf() {
    return std::static_pointer_cast<QuennetConfigurationRemoteViewController>(shared_from_this());
}

// An owner of another type gets a plain empty view, since it has no outlets to fill.
std::shared_ptr<platform::ui::View> QuennetConfigurationRemoteViewController::buildView(platform::ui::ViewController& owner) {
    auto* remote = dynamic_cast<QuennetConfigurationRemoteViewController*>(&owner);
    return remote ? remote->buildContent() : std::make_shared<platform::ui::View>();
}

std::shared_ptr<platform::ui::View> QuennetConfigurationRemoteViewController::loadView() { return buildView(*this); }

std::shared_ptr<platform::ui::View> QuennetConfigurationRemoteViewController::buildContent() {
    using namespace platform::ui;
    auto content = std::make_shared<StackView>(Orientation::Vertical);
    content->spacing.set(10);
    content->alignment.set(StackAlignment::Center);
    content->accessibilityIdentifier.set(kInterfaceName);

    spinner_ = std::make_shared<ProgressIndicator>();
    spinner_->style.set(ProgressStyle::Spinning);
    spinner_->indeterminate.set(true);
    spinner_->accessibilityIdentifier.set(kSpinnerIdentifier);
    spinner_->hidden.set(true);
    demoSetup_ = message("DEMO_SETTING_UP", kDemoSetupIdentifier);
    passwordIncorrectMessage_ = message("DEMO_CODE_INCORRECT", kCodeIncorrectIdentifier);
    serverUnreachableMessage_ = message("DEMO_SERVER_UNREACHABLE", kServerUnreachableIdentifier);
    quennetMessage_ = TextField::label(std::string());
    quennetMessage_->hidden.set(true);

    passcodeField_ = std::make_shared<SecureTextField>();
    passcodeField_->accessibilityIdentifier.set(kCodeFieldIdentifier);
    passcodeField_->placeholder.set(PelwickStrings::localizedOrEmpty("DEMO_CODE_PLACEHOLDER"));
    passcodeField_->accessibilityLabel.set(PelwickStrings::localizedOrEmpty("DEMO_CODE_PLACEHOLDER"));
    passcodeField_->hidden.set(true);
    LayoutConstraint::activate({passcodeField_->widthAnchor().equalTo(kFieldWidth)});
    // Return in the field is the field's action: the same as Continue.
    std::weak_ptr<QuennetConfigurationRemoteViewController> weak = weakSelf();
    // The field belongs to this controller, so a strong capture in its action would keep both
    // alive for ever; hence the weak pointer.
    passcodeField_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->processInput();
    });
    // Kept in a member so that the connection lasts as long as the controller.
    codeChanged_ = passcodeField_->textDidChange.connect([weak] {
        if (auto self = weak.lock()) self->codeDidChange();
    });

    // This is also the order in the column. The list names View as its element type because the
    // outlets are of different classes.
    for (const std::shared_ptr<View>& view :
         std::initializer_list<std::shared_ptr<View>>{spinner_, demoSetup_, passcodeField_, passwordIncorrectMessage_,
                                                      serverUnreachableMessage_, quennetMessage_})
        content->addArrangedSubview(view);
    return content;
}

void QuennetConfigurationRemoteViewController::codeDidChange() {
    // controlTextDidChange: Continue exactly when there is a code.
    if (auto host = host_.lock()) host->setContinueEnabled(!passcodeField_->isEmpty());
}

// MARK: - The steps

void QuennetConfigurationRemoteViewController::kickWithRetailEnrollment() {
    showInProgressQuennetScreen();
    // Set before the request, because the reply uses it to tell the automatic attempt from a typed
    // code.
    firstRetailEnrollment_ = true;
    verifyPasscodeAndInstallPackage(platform::Secret());
}

void QuennetConfigurationRemoteViewController::verifyPasscodeAndInstallPackage(const platform::Secret& code) {
    auto host = host_.lock();
    if (!host) return;
    std::weak_ptr<QuennetConfigurationRemoteViewController> weak = weakSelf();
    host->validatePasscode(code, [weak](QuennetConfigurationViewController::Validation validation) {
        auto self = weak.lock();
        if (!self) return;
        // Remembered beyond this reply: after a failed download it makes processInput() skip
        // validation and showCodeScreen() offer a retry.
        self->authenticationSuccess_ = validation.accepted;
        if (validation.accepted) return self->downloadAndInstallPackage();
        if (!validation.answered) {
            // The service did not answer in time: as a server that cannot be reached.
            self->firstRetailEnrollment_ = false;
            self->errorStatus_ = ErrorStatus::ServerUnreachable;
        } else if (self->firstRetailEnrollment_) {
            // Refusing the automatic empty code is not the person's mistake, so no error is shown.
            // For example, the first refusal clears the flag and gives None; a wrong code typed
            // next finds the flag false and gives CodeIncorrect. An unanswered request clears the
            // flag too, so a refusal after it counts as a wrong code.
            self->firstRetailEnrollment_ = false;
            self->errorStatus_ = ErrorStatus::None;
        } else {
            self->errorStatus_ = ErrorStatus::CodeIncorrect;
        }
        self->resetToQuennetActivationScreen();
    });
}

void QuennetConfigurationRemoteViewController::processInput() {
    auto host = host_.lock();
    if (!host) return;
    host->setContinueEnabled(false);
    // Loads the view if needed: passcodeField_ is null until buildContent() has run.
    view();
    passcodeField_->enabled.set(false);
    // Continue and Return both lead here, so a second press can arrive while the first is being
    // handled; it is dropped. The flag starts false and is set only at the end of
    // showCodeScreen(), so input before the first code screen is dropped as well.
    if (!readyForInput_) {
        HXLOG_AT("-[QuennetConfigurationRemoteViewController processInput]",
                 "QuennetConfigurationRemoteViewController: ignoring user input, currently processing previous input");
        return;
    }
    readyForInput_ = false;
    if (authenticationSuccess_) return downloadAndInstallPackage();
    const platform::Secret code = passcodeField_->secret();
    verifyPasscodeAndInstallPackage(code);
}

void QuennetConfigurationRemoteViewController::downloadAndInstallPackage() {
    auto host = host_.lock();
    if (!host) return;
    showInProgressQuennetScreen();
    std::weak_ptr<QuennetConfigurationRemoteViewController> weak = weakSelf();
    // Success needs nothing here: the progress screen stays up while the host creates the users
    // and moves on.
    host->downloadAndInstallQuennetPackage([weak](bool downloaded) {
        auto self = weak.lock();
        if (!self || downloaded) return;
        // An empty code accepted at the start leaves this flag set, so it is cleared here.
        // authenticationSuccess_ stays true, which turns the next code screen into a retry.
        self->firstRetailEnrollment_ = false;
        self->errorStatus_ = ErrorStatus::ServerUnreachable;
        self->resetToQuennetActivationScreen();
    });
}

// MARK: - Screens

void QuennetConfigurationRemoteViewController::showInProgressQuennetScreen() {
    auto host = host_.lock();
    if (!host) return;
    // The outlets below exist only once the view is loaded.
    view();
    host->updateTemplateViewWaitingScreen();
    host->hiddenIcon(true);
    spinner_->hidden.set(false);
    spinner_->startAnimation();
    demoSetup_->hidden.set(false);
    passwordIncorrectMessage_->hidden.set(true);
    serverUnreachableMessage_->hidden.set(true);
    quennetMessage_->hidden.set(true);
    passcodeField_->hidden.set(true);
    // With Continue and Back disabled and the alternate button hidden, the person cannot leave or
    // start another step until showCodeScreen() restores the buttons.
    host->setContinueEnabled(false);
    host->setBackEnabled(false);
    host->setAlternateShown(false);
}

void QuennetConfigurationRemoteViewController::resetToQuennetActivationScreen() {
    std::weak_ptr<QuennetConfigurationRemoteViewController> weak = weakSelf();
    // The screen changes in a later turn of the main queue and reads errorStatus_ and
    // authenticationSuccess_ then, so callers set both before calling.
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->showCodeScreen();
    });
}

void QuennetConfigurationRemoteViewController::showCodeScreen() {
    auto host = host_.lock();
    if (!host) return;
    view();
    host->updateTemplateViewActivationScreen();
    host->hiddenIcon(false);
    spinner_->stopAnimation();
    spinner_->hidden.set(true);
    demoSetup_->hidden.set(true);
    // At most one message shows: CodeIncorrect (1) shows the first, ServerUnreachable (2) the
    // second, and None (3) differs from both, so both stay hidden.
    passwordIncorrectMessage_->hidden.set(errorStatus_ != ErrorStatus::CodeIncorrect);
    serverUnreachableMessage_->hidden.set(errorStatus_ != ErrorStatus::ServerUnreachable);
    quennetMessage_->hidden.set(true);
    // The code was already accepted, so the field stays hidden and Continue is enabled at once.
    if (authenticationSuccess_) {
        passcodeField_->hidden.set(true);
        host->setContinueTitle("Retry");
        host->setContinueEnabled(true);
    } else {
        passcodeField_->hidden.set(false);
        passcodeField_->enabled.set(true);
        passcodeField_->editable.set(true);
        passcodeField_->clear();
        // The view may not be in a window yet; the focus is then left alone.
        if (auto* window = passcodeField_->window()) window->makeFirstResponder(passcodeField_.get());
        // Matches the field just emptied; typing enables Continue again through codeDidChange().
        host->setContinueEnabled(false);
    }
    host->setBackEnabled(true);
    host->setAlternateShown(true);
    // Set last, once the whole screen is ready; this reopens processInput().
    readyForInput_ = true;
}

/*
 * Runs a user name and password sheet from its showing to a single completion. confirm() resolves
 * the name, numbers the attempt and hands the typed password to the delegate; the reply comes back
 * on the main thread to answered(), which ends the sheet or shows the note for another try.
 * completion_ doubles as the state: it is set while the sheet is up, and confirm(), answered() and
 * end() do nothing without it.
 */
#include "platform/localauth/AuthenticationSheet.h"

#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/DialogSheetLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::localauth {
namespace {

constexpr double kWidth = 380;
constexpr int kAccept = 2;

// A full name wins over a short name. An unknown name and an account whose uid is 0 both give 0,
// which confirm() refuses.
std::uint32_t uidOfName(const std::string& name) {
    auto record = directory::UserDatabase::userWithFullName(name);
    if (!record) record = directory::UserDatabase::userWithShortName(name);
    return record ? record->uid : 0;
}

bool isAdministrator(std::uint32_t uid) {
    const auto record = directory::UserDatabase::userWithUID(uid);
    return record && record->administrator;
}

}  // namespace

std::shared_ptr<AuthenticationSheet> AuthenticationSheet::make(Configuration configuration, Delegate delegate) {
    return std::make_shared<AuthenticationSheet>(std::move(configuration), std::move(delegate));
}

AuthenticationSheet::AuthenticationSheet(Configuration configuration, Delegate delegate)
    : configuration_(std::move(configuration)), delegate_(std::move(delegate)) {}

void AuthenticationSheet::build() {
    using namespace platform::ui;
    DialogSheetLayout layout(kWidth, configuration_.title);
    window_ = layout.window();
    StackView& column = layout.column();

    auto title = TextField::wrappingLabel(configuration_.title);
    title->accessibilityIdentifier.set("LocalAuthTitle");
    column.addArrangedSubview(title);

    userName_ = std::make_shared<TextField>(configuration_.userName.value_or(""));
    userName_->editable.set(configuration_.userNameEditable);
    userName_->accessibilityIdentifier.set(kUserNameField);
    userName_->accessibilityLabel.set("User Name");
    column.addArrangedSubview(userName_);

    password_ = std::make_shared<SecureTextField>();
    password_->accessibilityIdentifier.set(kPasswordField);
    password_->accessibilityLabel.set("Password");
    column.addArrangedSubview(password_);

    note_ = layout.addHiddenNote("LocalAuthNote");

    // Weak, so that the buttons do not keep the sheet alive; the lock holds it through the press,
    // even when end() lets go of keepAlive_.
    std::weak_ptr<AuthenticationSheet> weak = weak_from_this();
    layout.addButtons(
        kOKButton,
        [weak] {
            if (auto self = weak.lock()) self->confirm();
        },
        kCancelButton,
        [weak] {
            if (auto self = weak.lock()) self->cancel();
        });
    window_->makeFirstResponder(configuration_.userNameEditable && !configuration_.userName
                                    ? static_cast<Responder*>(userName_.get())
                                    : static_cast<Responder*>(password_.get()));
    layout.fitToContent();
}

// Needs a sheet owned by a shared_ptr, as make() gives, and a non-empty completion, since an empty
// one reads as already ended. The parent is a plain pointer and must live until end().
void AuthenticationSheet::beginSheetModalForWindow(ui::Window& window, Completion completion) {
    assertMainThread("localauth::AuthenticationSheet::beginSheetModalForWindow");
    completion_ = std::move(completion);
    keepAlive_ = shared_from_this();
    parent_ = &window;
    build();
    window.beginSheet(window_, [](long) {});
}

void AuthenticationSheet::confirm() {
    if (!completion_ || checking_) return;
    const std::uint32_t uid = uidOfName(userName_->stringValue());
    const std::uint64_t check = ++checks_;
    // Refused on the spot with the same note as a wrong password: the attempt's number is still
    // current, so answered() takes the 1 as a refusal.
    if (uid == 0 || (configuration_.administratorsOnly && !isAdministrator(uid)) || !delegate_) {
        password_->clear();
        return answered(check, 1);
    }
    setChecking(true);
    // The context carries the typed password only during the delegate's call, so the delegate must
    // read it before returning. The uid goes beside the context and is not set in it here.
    context_.setTyped(password_->secret());
    password_->clear();
    std::weak_ptr<AuthenticationSheet> weak = weak_from_this();
    delegate_(uid, context_, [weak, check](int reply) {
        platform::onMainThread([weak, check, reply] {
            if (auto self = weak.lock()) self->answered(check, reply);
        });
    });
    context_.setTyped(Secret());
}

void AuthenticationSheet::answered(std::uint64_t check, int reply) {
    // After a refusal and a second press checks_ is 2, so a late reply numbered 1 stops here.
    if (check != checks_ || !completion_) return;
    setChecking(false);
    if (reply == kAccept) return end(true);
    note_->stringValue.set("The name or password is not correct.");
    note_->hidden.set(false);
    window_->makeFirstResponder(password_.get());
}

void AuthenticationSheet::setChecking(bool checking) {
    checking_ = checking;
    password_->enabled.set(!checking);
}

// Raising the number makes a running check stale; clearing checking_ lets confirm() work if the
// sheet is shown again.
void AuthenticationSheet::cancel() {
    ++checks_;
    checking_ = false;
    end(false);
}

void AuthenticationSheet::end(bool success) {
    if (!completion_) return;
    // Taken out first, so that a nested or second call returns at the guard above; the explicit
    // nullptr is needed because a moved-from std::function has an unspecified state.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (parent_) parent_->endSheet(*window_, success ? 1 : 0);
    parent_ = nullptr;
    std::optional<Error> error;
    if (!success) error = Error(kErrorDomain, UserCancel);
    // This may be the last reference to the sheet, so the local holds it until the completion has
    // returned.
    auto keep = std::move(keepAlive_);
    completion(success, std::move(error));
}

}  // namespace platform::localauth

#include "platform/localauth/AuthenticationSheet.h"

#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::localauth {
namespace {

constexpr double kWidth = 380;
constexpr double kMargin = 20;
constexpr int kAccept = 2;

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
    window_ = std::make_shared<Window>(Rect{0, 0, kWidth, 200}, Titled);
    window_->accessibilityLabel.set(configuration_.title);
    auto content = window_->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(configuration_.title);

    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    auto title = TextField::wrappingLabel(configuration_.title);
    title->accessibilityIdentifier.set("LocalAuthTitle");
    column->addArrangedSubview(title);

    userName_ = std::make_shared<TextField>(configuration_.userName.value_or(""));
    userName_->editable.set(configuration_.userNameEditable);
    userName_->accessibilityIdentifier.set(kUserNameField);
    userName_->accessibilityLabel.set("User Name");
    column->addArrangedSubview(userName_);

    password_ = std::make_shared<SecureTextField>();
    password_->accessibilityIdentifier.set(kPasswordField);
    password_->accessibilityLabel.set("Password");
    column->addArrangedSubview(password_);

    note_ = TextField::wrappingLabel("");
    note_->accessibilityIdentifier.set("LocalAuthNote");
    note_->hidden.set(true);
    column->addArrangedSubview(note_);

    std::weak_ptr<AuthenticationSheet> weak = weak_from_this();
    auto ok = std::make_shared<Button>("OK", [weak](Control&) {
        if (auto self = weak.lock()) self->confirm();
    });
    ok->keyEquivalent.set("\r");
    ok->accessibilityIdentifier.set(kOKButton);
    auto cancelButton = std::make_shared<Button>("Cancel", [weak](Control&) {
        if (auto self = weak.lock()) self->cancel();
    });
    cancelButton->keyEquivalent.set("\x1b");
    cancelButton->accessibilityIdentifier.set(kCancelButton);
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->spacing.set(8);
    row->distribution.set(StackDistribution::GravityAreas);
    row->insertView(ok, 0, StackGravity::Trailing);
    row->insertView(cancelButton, 0, StackGravity::Trailing);
    column->addArrangedSubview(row);
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    window_->makeFirstResponder(configuration_.userNameEditable && !configuration_.userName
                                    ? static_cast<Responder*>(userName_.get())
                                    : static_cast<Responder*>(password_.get()));
    const Size fit = column->sizeThatFits({kWidth - 2 * kMargin, 0});
    Rect frame = window_->frame();
    frame.size = {kWidth, fit.height + 2 * kMargin};
    window_->frame.set(frame);
}

void AuthenticationSheet::beginSheetModalForWindow(ui::Window& window, Completion completion) {
    assertMainThread("localauth::AuthenticationSheet::beginSheetModalForWindow");
    completion_ = std::move(completion);
    keepAlive_ = shared_from_this();
    parent_ = &window;
    build();
    window.beginSheet(window_, [](long) {});
}

void AuthenticationSheet::confirm() {
    if (!completion_) return;
    const std::uint32_t uid = uidOfName(userName_->stringValue());
    int reply = 1;
    if (uid != 0 && (!configuration_.administratorsOnly || isAdministrator(uid))) {
        context_.setTyped(password_->secret());
        reply = delegate_ ? delegate_(uid, context_) : 1;
        context_.setTyped(Secret());
    }
    password_->clear();
    if (reply == kAccept) return end(true);
    note_->stringValue.set("The name or password is not correct.");
    note_->hidden.set(false);
}

void AuthenticationSheet::cancel() { end(false); }

void AuthenticationSheet::end(bool success) {
    if (!completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (parent_) parent_->endSheet(*window_, success ? 1 : 0);
    parent_ = nullptr;
    std::optional<Error> error;
    if (!success) error = Error(kErrorDomain, UserCancel);
    auto keep = std::move(keepAlive_);
    completion(success, std::move(error));
}

}  // namespace platform::localauth

#include "platform/ui/PasswordPanel.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLevel.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TextField.h"

namespace platform::ui {
namespace {

constexpr double kPanelWidth = 380;
constexpr double kMargin = 20;

}  // namespace

PasswordPanel::PasswordPanel(Texts texts) : texts_(std::move(texts)) {}

PasswordPanel::~PasswordPanel() = default;

void PasswordPanel::build() {
    if (window_) return;
    window_ = std::make_shared<Window>(Rect{0, 0, kPanelWidth, 160}, Titled);
    window_->accessibilityLabel.set(texts_.message);
    window_->level.set(WindowLevel::ModalPanel);
    window_->canBecomeVisibleWithoutLogin.set(true);
    auto content = window_->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(texts_.message);

    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    auto message = TextField::wrappingLabel(texts_.message);
    message->font.set(Font::bold(13));
    message->accessibilityIdentifier.set("Password Panel Message");
    column->addArrangedSubview(message);

    field_ = std::make_shared<SecureTextField>();
    field_->placeholder.set(texts_.placeholder);
    field_->accessibilityLabel.set(texts_.placeholder);
    field_->accessibilityIdentifier.set("Password Panel Field");
    std::weak_ptr<PasswordPanel> weak = weak_from_this();
    field_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->submit();
    });
    column->addArrangedSubview(field_);

    failure_ = TextField::wrappingLabel(texts_.failure);
    failure_->accessibilityIdentifier.set("Password Panel Failure");
    failure_->hidden.set(true);
    column->addArrangedSubview(failure_);

    ok_ = std::make_shared<Button>(texts_.okTitle);
    ok_->accessibilityIdentifier.set("Password Panel OK");
    ok_->keyEquivalent.set("\r");
    ok_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->submit();
    });
    cancel_ = std::make_shared<Button>(texts_.cancelTitle);
    cancel_->accessibilityIdentifier.set("Password Panel Cancel");
    cancel_->keyEquivalent.set("\x1b");
    cancel_->setAction([weak](Control&) {
        if (auto self = weak.lock()) self->cancel();
    });
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->spacing.set(8);
    row->distribution.set(StackDistribution::GravityAreas);
    row->insertView(ok_, 0, StackGravity::Trailing);
    row->insertView(cancel_, 0, StackGravity::Trailing);
    column->addArrangedSubview(row);
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    column_ = column;
    fitToContent();
}

// The panel grows when the failure text appears, so the buttons stay in view.
void PasswordPanel::fitToContent() {
    const Size fit = column_->sizeThatFits({kPanelWidth - 2 * kMargin, 0});
    Rect f = window_->frame();
    f.size = {kPanelWidth, fit.height + 2 * kMargin};
    window_->frame.set(f);
}

void PasswordPanel::beginSheetModal(Window& parent, Answer answer) {
    platform::assertMainThread("ui::PasswordPanel::beginSheetModal");
    build();
    answer_ = std::move(answer);
    parent_ = &parent;
    shown_ = true;
    keepAlive_ = shared_from_this();
    auto self = keepAlive_;
    parent.beginSheet(window_, [self](long) {
        self->shown_ = false;
        self->parent_ = nullptr;
        // The dialog has ended: it lets go of itself after this turn.
        self->answer_ = nullptr;
        platform::DispatchQueue::main()->async([self] { self->keepAlive_.reset(); });
    });
    window_->makeFirstResponder(field_.get());
}

void PasswordPanel::setBusy(bool busy) {
    field_->enabled.set(!busy);
    ok_->enabled.set(!busy);
    cancel_->enabled.set(!busy);
}

void PasswordPanel::submit() {
    if (!shown_ || !answer_ || !ok_->enabled()) return;
    Secret password = field_->secret();
    field_->clear();
    setBusy(true);
    auto answer = answer_;
    answer(std::move(password));
}

void PasswordPanel::showFailure() {
    if (!shown_) return;
    setBusy(false);
    if (failure_->hidden()) {
        failure_->hidden.set(false);
        fitToContent();
    }
    window_->makeFirstResponder(field_.get());
}

void PasswordPanel::end() {
    if (!shown_ || !parent_) return;
    field_->clear();
    parent_->endSheet(*window_, ModalResponse::OK);
}

void PasswordPanel::cancel() {
    if (!shown_ || !parent_) return;
    auto answer = answer_;
    field_->clear();
    parent_->endSheet(*window_, ModalResponse::Cancel);
    if (answer) answer(std::nullopt);
}

}  // namespace platform::ui

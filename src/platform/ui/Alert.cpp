/*
 * Puts a message and its buttons into a panel and brings the pressed button's number back to the
 * caller. Buttons, texts, icon and style are gathered first; the first showing turns them into a
 * column of views, sized to fit. A press goes through answer(), which ends the sheet or the modal
 * session, whichever way the alert was shown. The shown_ flag and sheetParent_ tell answer() which
 * case holds, so both showing methods set their state before input can arrive.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr double kPanelWidth = 420;
constexpr double kMargin = 20;

}  // namespace

Alert::Alert() = default;
Alert::~Alert() = default;

Button& Alert::addButton(std::string title) {
    // The count is read before the new button is stored, so it is the button's index: the third
    // button finds 2 there, answers 1002 and is identified as "Alert Button 3".
    const long response = ModalResponse::AlertFirstButton + static_cast<long>(buttons_.size());
    auto button = std::make_shared<Button>(std::move(title));
    button->accessibilityIdentifier.set("Alert Button " + std::to_string(buttons_.size() + 1));
    if (buttons_.empty()) button->keyEquivalent.set("\r");
    button->setAction([this, response](Control&) { answer(response); });
    buttons_.push_back(button);
    return *buttons_.back();
}

Window& Alert::window() { return *sharedWindow(); }

std::shared_ptr<Window> Alert::sharedWindow() {
    // Asking for the window early makes only an empty panel; build() later fills that same panel
    // and replaces the height of 160.
    if (!window_) window_ = std::make_shared<Window>(Rect{0, 0, kPanelWidth, 160}, Titled);
    return window_;
}

void Alert::build() {
    // The views are made once. Texts, icon, style and buttons set after the first showing do not
    // reach the panel.
    if (built_) return;
    built_ = true;
    // Runs before the row is laid out below, so an alert given no buttons can still be answered.
    if (buttons_.empty()) addButton("OK");
    auto panel = sharedWindow();
    panel->accessibilityLabel.set(messageText_);
    panel->level.set(WindowLevel::ModalPanel);
    auto content = panel->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(messageText_);
    content->accessibilityHelp.set(informativeText_);

    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    Image icon = icon_;
    if (icon.isNull()) {
        auto& images = Application::shared().images();
        icon = images.symbol(style_ == AlertStyle::Critical ? "warning" : "info.circle", "questionmark", 48);
    }
    auto iconView = std::make_shared<ImageView>(icon);
    column->addArrangedSubview(iconView);
    auto message = TextField::wrappingLabel(messageText_);
    message->font.set(Font::bold(13));
    message->accessibilityIdentifier.set("Alert Message");
    column->addArrangedSubview(message);
    if (!informativeText_.empty()) {
        auto info = TextField::wrappingLabel(informativeText_);
        info->font.set(Font::system(11));
        info->accessibilityIdentifier.set("Alert Informative Text");
        column->addArrangedSubview(info);
    }
    // Buttons read from the right: the first (default) one is rightmost.
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->spacing.set(8);
    row->distribution.set(StackDistribution::GravityAreas);
    // Inserting at index 0 pushes the earlier buttons to the right: A, B, C added in that order
    // stand as C, B, A.
    for (std::size_t i = 0; i < buttons_.size(); ++i) row->insertView(buttons_[i], 0, StackGravity::Trailing);
    column->addArrangedSubview(row);
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    panel->makeFirstResponder(initialFocus());

    // The column gets the panel's width less both margins, 420 - 40 = 380. A fitted height of 100
    // then gives a panel 140 high.
    const Size fit = column->sizeThatFits({kPanelWidth - 2 * kMargin, 0});
    Rect f = panel->frame();
    f.size = {kPanelWidth, fit.height + 2 * kMargin};
    panel->frame.set(f);
}

// The focus starts on the default button, so a screen reader reads the alert
// and the keyboard can answer it at once; without one, on the first button
// that destroys nothing, so Space never presses a destructive button unasked.
Button* Alert::initialFocus() const {
    for (const auto& b : buttons_)
        if (b->keyEquivalent() == "\r") return b.get();
    for (const auto& b : buttons_)
        if (!b->hasDestructiveAction()) return b.get();
    return nullptr;
}

long Alert::runModal() {
    platform::assertMainThread("ui::Alert::runModal");
    // Holds the alert while the nested loop runs, since a handler there may drop the caller's last
    // reference. An alert not owned by a shared_ptr yields null here and is not held.
    auto keep = weak_from_this().lock();
    build();
    // Above every window on screen, whatever its level.
    const auto windows = Application::shared().orderedWindows();
    window_->level.set(std::max(WindowLevel::ModalPanel, windows.empty() ? WindowLevel::ModalPanel : windows.front()->level()));
    window_->center();
    shown_ = true;
    const long response = Application::shared().runModal(*window_);
    shown_ = false;
    window_->orderOut();
    return response;
}

void Alert::beginSheetModal(Window& parent, std::function<void(long)> handler) {
    platform::assertMainThread("ui::Alert::beginSheetModal");
    build();
    shown_ = true;
    sheetParent_ = &parent;
    // The alert lives until the sheet ends, like an alert that is shown.
    auto self = weak_from_this().lock();
    parent.beginSheet(window_, [self, handler = std::move(handler)](long response) {
        if (self) {
            self->shown_ = false;
            self->sheetParent_ = nullptr;
        }
        if (handler) handler(response);
    });
}

void Alert::answer(long response) {
    // A press while the alert is not shown is dropped; otherwise stopModal() could answer a
    // session that belongs to another window.
    if (!shown_) return;
    if (sheetParent_) {
        sheetParent_->endSheet(*window_, response);
        return;
    }
    Application::shared().stopModal(response);
}

}  // namespace platform::ui

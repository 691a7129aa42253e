/*
 * Builds the view of one enrollment sheet, a column with title, message and button, and carries
 * out the button's press. A press runs the action given at construction; without one, the
 * controller finds its sheet's window and has the parent window end it. The column is made once
 * the view is loaded, from texts fixed at construction.
 */
#include "platform/proximityenrollment/ProximityEnrollmentSheetController.h"

#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace platform::proximityenrollment {
namespace {

constexpr double kMargin = 20;
constexpr double kSpacing = 12;

}  // namespace

ProximityEnrollmentSheetController::ProximityEnrollmentSheetController(ProximityEnrollmentSheet sheet,
                                                                       std::function<void()> next)
    : sheet_(std::move(sheet)), next_(std::move(next)) {}

std::shared_ptr<ui::View> ProximityEnrollmentSheetController::loadView() {
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->spacing.set(kSpacing);
    column->alignment.set(ui::StackAlignment::Fill);
    column->edgeInsets.set({kMargin, kMargin, kMargin, kMargin});
    column->accessibilityRole.set(ui::AccessibilityRole::Dialog);
    column->accessibilityLabel.set(sheet_.title);

    auto title = ui::TextField::label(sheet_.title);
    title->accessibilityIdentifier.set("ProximityEnrollmentSheetTitle");
    column->addArrangedSubview(title);
    auto message = ui::TextField::wrappingLabel(sheet_.message);
    message->accessibilityIdentifier.set("ProximityEnrollmentSheetMessage");
    column->addArrangedSubview(message);

    // A weak pointer keeps the button's handler from holding its own controller alive; a press
    // after the controller is gone does nothing. shared_from_this() requires that a shared_ptr
    // already owns the controller when the view is loaded.
    std::weak_ptr<ProximityEnrollmentSheetController> weak =
        std::static_pointer_cast<ProximityEnrollmentSheetController>(shared_from_this());
    auto button = std::make_shared<ui::Button>(sheet_.button, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->pressButton();
    });
    // The Return key presses the button.
    button->keyEquivalent.set("\r");
    button->accessibilityIdentifier.set("ProximityEnrollmentSheetButton");
    button->accessibilityLabel.set(sheet_.button);
    column->addArrangedSubview(button);
    return column;
}

void ProximityEnrollmentSheetController::pressButton() {
    // A given action replaces closing: the sheet is not ended here, so the action decides what
    // becomes of it.
    if (next_) return next_();
    close();
}

void ProximityEnrollmentSheetController::close() {
    // Nothing was shown if the view never loaded. A view without a window, or a window that is not
    // a sheet, also leaves nothing to end.
    if (!isViewLoaded()) return;
    ui::Window* sheet = view().window();
    ui::Window* parent = sheet ? sheet->sheetParent() : nullptr;
    if (parent) parent->endSheet(*sheet, 0);
}

}  // namespace platform::proximityenrollment

/*
 * Assembles a dialog sheet in steps: a window, a column, the caller's own controls and perhaps a
 * note, then finishSheet(). That call must come last, because it appends the button row below the
 * controls and sizes the window from the column as it stands. The functions keep no state between
 * them; the caller holds the window and column and passes them on.
 */
#include "platform/localauth/SheetLayout.h"

#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace platform::localauth {
namespace {

constexpr double kWidth = 380;
constexpr double kMargin = 20;

std::shared_ptr<ui::Button> makeButton(const char* title, const char* key, const char* identifier,
                                       std::function<void()> action) {
    // An empty action gives a button that does nothing; calling an empty std::function would
    // throw.
    auto button = std::make_shared<ui::Button>(title, [action = std::move(action)](ui::Control&) {
        if (action) action();
    });
    button->keyEquivalent.set(key);
    button->accessibilityIdentifier.set(identifier);
    return button;
}

}  // namespace

std::shared_ptr<ui::Window> makeSheetWindow(const std::string& label) {
    using namespace platform::ui;
    // The height of 200 is provisional: finishSheet() replaces it.
    auto window = std::make_shared<Window>(Rect{0, 0, kWidth, 200}, Titled);
    window->accessibilityLabel.set(label);
    auto content = window->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(label);
    return window;
}

std::shared_ptr<ui::StackView> makeSheetColumn() {
    using namespace platform::ui;
    auto column = std::make_shared<StackView>(Orientation::Vertical);
    column->alignment.set(StackAlignment::Fill);
    column->spacing.set(10);
    return column;
}

std::shared_ptr<ui::TextField> addSheetNote(ui::StackView& column, const char* identifier) {
    auto note = ui::TextField::wrappingLabel("");
    note->accessibilityIdentifier.set(identifier);
    note->hidden.set(true);
    column.addArrangedSubview(note);
    return note;
}

void finishSheet(ui::Window& window, const std::shared_ptr<ui::StackView>& column, SheetButtons buttons) {
    using namespace platform::ui;
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->spacing.set(8);
    row->distribution.set(StackDistribution::GravityAreas);
    // Both buttons go in at index 0 of the trailing area, so Cancel, inserted second, lands before
    // OK: the row reads Cancel, OK.
    row->insertView(makeButton("OK", "\r", buttons.okIdentifier, std::move(buttons.ok)), 0, StackGravity::Trailing);
    row->insertView(makeButton("Cancel", "\x1b", buttons.cancelIdentifier, std::move(buttons.cancel)), 0,
                    StackGravity::Trailing);
    column->addArrangedSubview(row);
    auto content = window.sharedContentView();
    content->addSubview(column);
    LayoutConstraint::activate(edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    // Measured at the width left between the margins: 380 - 2 * 20 = 340. A column 150 high gives
    // a window of 380 by 190, its origin unchanged.
    const Size fit = column->sizeThatFits({kWidth - 2 * kMargin, 0});
    Rect frame = window.frame();
    frame.size = {kWidth, fit.height + 2 * kMargin};
    window.frame.set(frame);
}

}  // namespace platform::localauth

/*
 * Builds a dialog window of fixed width around one vertical column and sizes the window's height
 * to that column plus the margins. The constructor pins the column inside the content view, and
 * the add methods append to it in call order. None of them resizes the window, which starts only
 * as high as its two margins, so fitToContent() has to follow.
 */
#include "platform/ui/DialogSheetLayout.h"

#include "platform/ui/AccessibilityRole.h"
#include "platform/ui/LayoutConstraint.h"

namespace platform::ui {
namespace {

constexpr double kMargin = 20;
constexpr double kControlSpacing = 10;
constexpr double kButtonSpacing = 8;

}  // namespace

DialogSheetLayout::DialogSheetLayout(double width, const std::string& label)
    : width_(width),
      window_(std::make_shared<Window>(Rect{0, 0, width, 2 * kMargin}, Titled)),
      column_(std::make_shared<StackView>(Orientation::Vertical)) {
    window_->accessibilityLabel.set(label);
    auto content = window_->sharedContentView();
    content->accessibilityRole.set(AccessibilityRole::Dialog);
    content->accessibilityLabel.set(label);
    column_->alignment.set(StackAlignment::Fill);
    column_->spacing.set(kControlSpacing);
    content->addSubview(column_);
    LayoutConstraint::activate(edgesPinned(column_, content, {kMargin, kMargin, kMargin, kMargin}));
}

void DialogSheetLayout::addButtons(const std::shared_ptr<Button>& ok, const std::shared_ptr<Button>& cancel) {
    ok->keyEquivalent.set("\r");
    cancel->keyEquivalent.set("\x1b");
    auto row = std::make_shared<StackView>(Orientation::Horizontal);
    row->spacing.set(kButtonSpacing);
    row->distribution.set(StackDistribution::GravityAreas);
    // Both go in at index 0, so cancel, inserted second, pushes ok along and the row reads Cancel,
    // OK. Swapping these lines swaps the buttons.
    row->insertView(ok, 0, StackGravity::Trailing);
    row->insertView(cancel, 0, StackGravity::Trailing);
    column_->addArrangedSubview(row);
}

void DialogSheetLayout::addButtons(const char* okIdentifier, std::function<void()> ok, const char* cancelIdentifier,
                                   std::function<void()> cancel) {
    // The lambda drops the Control& that the caller's callback does not take. An empty callback
    // would throw std::bad_function_call when run.
    auto okButton = std::make_shared<Button>("OK", [ok = std::move(ok)](Control&) { ok(); });
    okButton->accessibilityIdentifier.set(okIdentifier);
    auto cancelButton = std::make_shared<Button>("Cancel", [cancel = std::move(cancel)](Control&) { cancel(); });
    cancelButton->accessibilityIdentifier.set(cancelIdentifier);
    addButtons(okButton, cancelButton);
}

std::shared_ptr<TextField> DialogSheetLayout::addHiddenNote(const char* identifier) {
    auto note = TextField::wrappingLabel("");
    note->accessibilityIdentifier.set(identifier);
    note->hidden.set(true);
    column_->addArrangedSubview(note);
    return note;
}

void DialogSheetLayout::fitToContent() {
    // Measured at the width between the margins: a sheet 400 wide measures its column at 360, and
    // a fitted height of 120 makes the window 160 high.
    const Size fit = column_->sizeThatFits({width_ - 2 * kMargin, 0});
    Rect frame = window_->frame();
    frame.size = {width_, fit.height + 2 * kMargin};
    window_->frame.set(frame);
}

}  // namespace platform::ui

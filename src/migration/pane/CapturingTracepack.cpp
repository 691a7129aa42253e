/*
 * Builds the capture sheet in code and funnels its operations onto the main queue. Showing,
 * progress and dismissal each queue a separate block, and the queue runs them in the order they
 * were queued, so a caller that shows, updates and dismisses gets those steps in that order. The
 * progress bar exists only once buildSheet has run, so progress handling asks for the window
 * first. Showing holds the sheet strongly until its block has run, while the other operations hold
 * it weakly.
 */
#include "migration/pane/CapturingTracepack.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

namespace {
constexpr double kWidth = 420;
constexpr double kMargin = 20;
}  // namespace

CapturingTracepack::CapturingTracepack() : PelwickSheetController(kInterfaceName) {}

// Takes any window controller, so the class is checked at run time: an owner of another class gets
// null instead of a window.
std::shared_ptr<ui::Window> CapturingTracepack::buildWindow(ui::WindowController& owner) {
    auto* controller = dynamic_cast<CapturingTracepack*>(&owner);
    return controller ? controller->buildSheet() : nullptr;
}

std::shared_ptr<ui::Window> CapturingTracepack::loadWindow() { return buildWindow(*this); }

std::shared_ptr<ui::Window> CapturingTracepack::buildSheet() {
    const std::string text = PelwickStrings::localized("CAPTURING_TRACEPACK_TITLE");
    // The starting height of 40 is just the two margins. The constraints below pin the column 20
    // points inside the content on every side, which leaves 380 of the 420 points of width for the
    // title and bar.
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, kWidth, 2 * kMargin}, ui::Titled);
    window->accessibilityLabel.set(text);
    // A capture runs before anyone has logged in.
    window->canBecomeVisibleWithoutLogin.set(true);
    auto content = std::make_shared<ui::View>();
    content->accessibilityRole.set(ui::AccessibilityRole::Dialog);
    content->accessibilityLabel.set(text);
    window->setContentView(content);
    auto column = std::make_shared<ui::StackView>(ui::Orientation::Vertical);
    column->alignment.set(ui::StackAlignment::Fill);
    column->spacing.set(12);
    content->addSubview(column);
    ui::LayoutConstraint::activate(ui::edgesPinned(column, content, {kMargin, kMargin, kMargin, kMargin}));
    title_ = ui::TextField::label(text);
    title_->accessibilityIdentifier.set(kTitle);
    progressBar_ = std::make_shared<ui::ProgressIndicator>(ui::ProgressStyle::Bar);
    progressBar_->accessibilityIdentifier.set(kProgressBar);
    progressBar_->accessibilityLabel.set(text);
    progressBar_->indeterminate.set(true);
    // The range is set while the bar is still indeterminate, so the first percentage can go in
    // unconverted: 45 is stored as 45.
    progressBar_->minValue.set(0);
    progressBar_->maxValue.set(100);
    progressBar_->startAnimation();
    column->addArrangedSubview(title_);
    column->addArrangedSubview(progressBar_);
    return window;
}

// The queued work does not keep the sheet alive; if the sheet is gone when the block runs, the
// work is dropped. The weak pointer is typed as the base responder, hence the cast back, which
// holds because it was taken from this very object.
void CapturingTracepack::onMain(std::function<void(CapturingTracepack&)> work) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
        if (auto self = std::static_pointer_cast<CapturingTracepack>(weak.lock())) work(*self);
    });
}

void CapturingTracepack::showSheetForBaseWindow(ui::Window* base) {
    // The sheet keeps itself alive while shown; until then the caller holds it.
    auto self = std::static_pointer_cast<CapturingTracepack>(shared_from_this());
    platform::DispatchQueue::main()->async([self, base] {
        HXLOG_AT("-[CapturingTracepack showSheetForBaseWindow:]", "Displaying sheet for tracepack capture");
        self->baseWindow_ = base;
        // A null base is still recorded in baseWindow_, but nothing is shown.
        if (!base) return;
        // The end handler holds the sheet weakly, so a stored handler cannot keep its own sheet
        // alive.
        self->showForWindow(*base, [weak = std::weak_ptr<CapturingTracepack>(self)](long) {
            if (auto me = weak.lock())
                if (auto* sheet = me->window()) sheet->orderOut();
        });
    });
}

void CapturingTracepack::updateProgressPercent(double percent) {
    onMain([percent](CapturingTracepack& self) {
        // Called for its effect only: a percentage may arrive before the sheet was shown, and
        // without a window there is no bar to update.
        self.window();
        if (!self.progressBar_) return;
        if (self.progressBar_->indeterminate.get()) self.progressBar_->indeterminate.set(false);
        self.progressBar_->doubleValue.set(percent);
    });
}

void CapturingTracepack::dismissSheet() {
    onMain([](CapturingTracepack& self) {
        HXLOG_AT("-[CapturingTracepack dismissSheet]", "Dismissing sheet for tracepack capture");
        // Makes a dismissal that comes before the showing, or a second one, do nothing beyond the
        // log line.
        if (isShown(self)) self.endSheet();
    });
}

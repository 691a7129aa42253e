/*
 * Carries input down into a tree of views and carries changes back out to the application.
 * sendEvent() filters an event, then dispatchEvent() sends keys along the responder chain and
 * mouse events up the superviews from the view that was hit. Changes that affect geometry set
 * needsLayout_, and layoutIfNeeded() later sizes the window and resolves the frames. Changes also
 * reach the tree observer and schedule a display cycle when an application exists. Sheets attach
 * one at a time; others wait in pendingSheets_ until endSheet() makes room.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/EventTap.h"
#include "platform/ui/KeyViewLoop.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TreeObserver.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowDelegate.h"

#include <fmt/format.h>

#include <atomic>

namespace platform::ui {
namespace {

// Post-increment hands out the value before the step, so the first window is number 1. The atomic
// keeps two constructions from drawing the same number.
std::uint32_t nextWindowNumber() {
    static std::atomic<std::uint32_t> counter{1};
    return counter++;
}

// The constant of an active fixed-size rule on the view, if any.
std::optional<double> fixedDimension(const View& view, LayoutAttribute attribute) {
    for (const auto& c : view.constraints()) {
        // Minimum and maximum rules and rules tied to a second item give no definite size, so they
        // are passed over. The first match wins.
        if (c->isActive() && !c->hasSecondItem() && c->firstAttribute() == attribute &&
            c->relation() == LayoutRelation::Equal)
            return c->constant();
    }
    return std::nullopt;
}

// Bounds each walk along nextResponder(), so a chain that loops back on itself ends after 256
// responders instead of hanging.
constexpr int kMaxResponderChain = 256;

}  // namespace

Window::Window(Rect contentRect, unsigned styleMask)
    : frame(this, contentRect, Effect::Layout),
      level(this, WindowLevel::Normal),
      alpha(this, 1.0),
      backgroundColor(this, Color::system(SystemColor::WindowBackground)),
      opaque(this, true),
      hasShadow(this, true),
      title(this, {}),
      appearance(this, std::nullopt),
      accessibilityIdentifier(this, {}),
      accessibilityLabel(this, {}),
      accessibilityElement(this, std::nullopt),
      acceptsMouseMovedEvents(this, false),
      canBecomeVisibleWithoutLogin(this, false),
      styleMask_(styleMask),
      number_(nextWindowNumber()) {
    // The window starts with an empty content view at its own origin, as large as the content
    // rectangle, so views can be added without a call to setContentView().
    auto content = std::make_shared<View>(Rect{{0, 0}, contentRect.size});
    contentView_ = content;
    content->setWindow(this);
}

// Views and sheets are shared objects that others may still hold. Their raw pointers back to this
// window are cleared here so none outlives it.
Window::~Window() {
    if (contentView_) contentView_->setWindow(nullptr);
    if (attachedSheet_) attachedSheet_->sheetParent_ = nullptr;
    for (auto& pending : pendingSheets_) pending.first->sheetParent_ = nullptr;
    if (auto* app = Application::current(); app && app->treeObserver()) app->treeObserver()->windowDestroyed(this);
}

// Gives null when no shared_ptr owns the window, as during construction and destruction.
std::shared_ptr<Window> Window::sharedWindow() {
    return std::static_pointer_cast<Window>(weak_from_this().lock());
}

// The window's own setting wins, then the application's, and Light applies when no application
// exists.
Appearance Window::effectiveAppearance() const {
    if (auto a = appearance()) return *a;
    if (auto* app = Application::current()) return app->appearance();
    return Appearance::Light;
}

void Window::propertyDidChange(Effect effect) {
    if (effect == Effect::Layout) setNeedsLayout();
    // The effect does not say which property changed, so the appearance is compared after every
    // change; the comparison returns early when nothing differs.
    appearanceMayHaveChanged();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
}

// Compares the effective appearance with the last one seen and passes on real differences. The
// first call has nothing to compare with, so it just records the value.
void Window::appearanceMayHaveChanged() {
    const Appearance now = effectiveAppearance();
    if (lastEffectiveAppearance_ == now) return;
    const bool first = !lastEffectiveAppearance_;
    lastEffectiveAppearance_ = now;
    if (first) return;
    // A content view with its own appearance does not follow the window, so it is not notified.
    if (contentView_ && !contentView_->appearance()) contentView_->notifyAppearanceChanged();
    // The window's own background follows the appearance too: a presenter
    // draws it anew only when told the window changed.
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
}

// --- content ---------------------------------------------------------------

void Window::setContentView(std::shared_ptr<View> view) {
    platform::assertMainThread("ui::Window::setContentView");
    if (view == contentView_) return;
    if (contentView_) contentView_->setWindow(nullptr);
    if (view) {
        // The view may still sit in another tree. It leaves that tree before it takes the window's
        // size and is attached here.
        view->removeFromSuperview();
        view->frame.set(Rect{{0, 0}, frame().size});
    }
    contentView_ = std::move(view);
    if (contentView_) contentView_->setWindow(this);
    setNeedsLayout();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
}

// --- ordering --------------------------------------------------------------

void Window::orderFront() {
    platform::assertMainThread("ui::Window::orderFront");
    visible_ = true;
    Application::shared().windowDidOrderFront(*this);
}

// Hiding a hidden window does nothing, so the application hears of each disappearance once.
// orderFront() has no such check and reports every call.
void Window::orderOut() {
    platform::assertMainThread("ui::Window::orderOut");
    if (!visible_) return;
    visible_ = false;
    Application::shared().windowDidOrderOut(*this);
}

void Window::makeKey() {
    platform::assertMainThread("ui::Window::makeKey");
    if (!canBecomeKey()) return;
    Application::shared().windowDidBecomeKey(this);
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKey();
}

// The delegate is told while the window is still on screen. Closing hides the window but does not
// destroy it, so it can be ordered front again.
void Window::close() {
    if (auto* d = delegate()) d->windowWillClose(*this);
    orderOut();
}

bool Window::isKey() const {
    auto* app = Application::current();
    return app && app->keyWindow() == this;
}

// A window without the Titled bit never becomes key through makeKey(), though it can still be
// ordered front.
bool Window::canBecomeKey() const { return (styleMask_ & Titled) != 0; }

void Window::center() {
    const Screen* s = screen();
    // A window that overlaps no screen is centred on the main one.
    if (!s) s = Application::shared().mainScreen();
    if (!s) return;
    const Rect sf = s->frame();
    Rect f = frame();
    // On a screen from x 0 with width 1440, a window 400 wide lands at 720 - 200 = 520.
    f.origin.x = sf.minX() + sf.width() * 0.5 - f.width() * 0.5;
    f.origin.y = sf.minY() + sf.height() * 0.5 - f.height() * 0.5;
    frame.set(f);
}

// Picks the screen that shows the largest part of the window. Since the area must exceed 0, a
// window outside all screens gets null, and on a tie the earlier screen stays.
const Screen* Window::screen() const {
    auto* app = Application::current();
    if (!app) return nullptr;
    const Screen* best = nullptr;
    double bestArea = 0;
    for (const auto& s : app->screens()) {
        const double a = s->frame().intersection(frame()).area();
        if (a > bestArea) {
            bestArea = a;
            best = s.get();
        }
    }
    return best;
}

void Window::setDelegate(const std::shared_ptr<WindowDelegate>& delegate) { delegate_ = delegate; }
// The delegate is held weakly, so this is null once its last owner lets go.
WindowDelegate* Window::delegate() const { return delegate_.lock().get(); }

// --- events ----------------------------------------------------------------

bool Window::sendEvent(const Event& event) {
    platform::assertMainThread("ui::Window::sendEvent");
    // A handler may release the last outside reference to the window; this one keeps it alive
    // until dispatch returns.
    auto keep = sharedWindow();
    // The order matters: a dropped event counts as handled, and input the application refuses for
    // this window never reaches the hook or the views.
    if (EventTap::dropsEvent(event)) return true;
    if (auto* app = Application::current(); app && !app->acceptsInput(*this)) return false;
    if (eventHook_ && eventHook_(event)) return true;
    return dispatchEvent(event);
}

// Runs the tap and the hook without the application's input check and without dispatch. True means
// the event was consumed.
bool Window::offerToEventHook(const Event& event) {
    return EventTap::dropsEvent(event) || (eventHook_ && eventHook_(event));
}

bool Window::dispatchEvent(const Event& event) {
    switch (event.type) {
        case EventType::KeyDown: return dispatchKey(event);
        case EventType::KeyUp: return false;
        default: return dispatchMouse(event);
    }
}

// Offers a key in turn to the responder chain, to key equivalents in the content view, to Tab
// navigation and, for Escape, to cancelOperation() along the same chain. The first taker ends it,
// so a text view can keep Tab for itself.
bool Window::dispatchKey(const Event& event) {
    Responder* r = firstResponder();
    // Without a first responder the chain starts at the content view.
    if (!r) r = contentView_.get();
    int depth = 0;
    for (Responder* x = r; x && depth < kMaxResponderChain; x = x->nextResponder(), ++depth)
        if (x->keyDown(event)) return true;
    if (contentView_ && contentView_->performKeyEquivalent(event)) return true;
    // Tab nobody took moves the focus; Control-Tab also leaves a text view
    // that takes Tab as text.
    if (event.key == Key::Tab && (event.modifiers & (CommandKey | OptionKey)) == 0)
        return (event.modifiers & ShiftKey) ? selectPreviousKeyView() : selectNextKeyView();
    if (event.key == Key::Escape) {
        depth = 0;
        for (Responder* x = r; x && depth < kMaxResponderChain; x = x->nextResponder(), ++depth)
            if (x->cancelOperation()) return true;
    }
    return false;
}

bool Window::dispatchMouse(const Event& event) {
    if (!contentView_) return false;
    View* hit = contentView_->hitTest(event.location);
    switch (event.type) {
        case EventType::MouseDown: {
            // Focus moves before the press is delivered, so the view is already first responder in
            // its mouseDown(), and it moves even if nobody takes the press.
            if (hit && hit->acceptsFirstResponder()) makeFirstResponder(hit);
            for (View* v = hit; v; v = v->superview()) {
                if (v->mouseDown(event)) {
                    // The view that took the press is remembered weakly, and not necessarily the
                    // one hit: it may be an ancestor.
                    mouseDownView_ = v->sharedView();
                    return true;
                }
            }
            mouseDownView_.reset();
            return false;
        }
        case EventType::MouseUp: {
            auto target = mouseDownView_.lock();
            mouseDownView_.reset();
            // The release goes to the view that took the press, wherever the pointer is now. If
            // that view is gone, or none took the press, the release climbs from the view under
            // the pointer.
            if (target) return target->mouseUp(event);
            for (View* v = hit; v; v = v->superview())
                if (v->mouseUp(event)) return true;
            return false;
        }
        case EventType::ScrollWheel:
            for (View* v = hit; v; v = v->superview())
                if (v->scrollWheel(event)) return true;
            return false;
        case EventType::Swipe:
            for (View* v = hit; v; v = v->superview())
                if (v->swipe(event)) return true;
            return false;
        default: return false;
    }
}

// --- first responder ---------------------------------------------------------

Responder* Window::firstResponder() const {
    auto r = firstResponder_.lock();
    if (!r) return nullptr;
    if (auto* v = dynamic_cast<View*>(r.get()); v && v->window() != this) return nullptr;
    return r.get();
}

// The current responder may refuse to give up focus, which leaves everything as it was. The new
// one is asked whether it accepts first, so an unsuitable target never makes the current one
// resign.
bool Window::makeFirstResponder(Responder* responder) {
    platform::assertMainThread("ui::Window::makeFirstResponder");
    Responder* current = firstResponder();
    if (current == responder) return true;
    if (responder && !responder->acceptsFirstResponder()) return false;
    if (current && !current->resignFirstResponder()) return false;
    if (responder && !responder->becomeFirstResponder()) {
        // The previous responder has already resigned by now, so the window is left with none.
        firstResponder_.reset();
        return false;
    }
    firstResponder_ = responder ? responder->weak_from_this() : std::weak_ptr<Responder>{};
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
    return true;
}

bool Window::selectNextKeyView() { return selectKeyView(true); }
bool Window::selectPreviousKeyView() { return selectKeyView(false); }

bool Window::selectKeyView(bool forward) {
    platform::assertMainThread("ui::Window::selectKeyView");
    if (!contentView_) return false;
    auto* app = Application::current();
    // The loop is built afresh for each move, so it reflects the tree and layout direction of the
    // moment.
    const KeyViewLoop loop(*contentView_, app ? app->layoutDirection() : LayoutDirection::LeftToRight);
    // Null when nothing, or something other than a view, has the focus.
    const auto* current = dynamic_cast<const View*>(firstResponder());
    View* target = forward ? loop.next(current) : loop.previous(current);
    return target && makeFirstResponder(target);
}

// --- sheets ----------------------------------------------------------------------

void Window::beginSheet(std::shared_ptr<Window> sheet, SheetHandler handler) {
    platform::assertMainThread("ui::Window::beginSheet");
    if (!sheet || sheet.get() == this) return;
    // The parent is set for waiting sheets too, which is why endSheet() and the destructor clear
    // it for them as well.
    sheet->sheetParent_ = this;
    if (attachedSheet_) {
        pendingSheets_.emplace_back(std::move(sheet), std::move(handler));
        return;
    }
    attachedSheet_ = std::move(sheet);
    sheetHandler_ = std::move(handler);
    // Level and appearance are copied when the sheet attaches, not when it was queued, so a
    // waiting sheet gets the parent's values of that later moment.
    attachedSheet_->level.set(level());
    attachedSheet_->appearance.set(appearance());
    placeSheet(*attachedSheet_);
    attachedSheet_->makeKeyAndOrderFront();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
}

void Window::placeSheet(Window& sheet) const {
    // Layout comes first because fixed-size rules can change the sheet's width, which the centring
    // uses. With a parent from x 100 and 600 wide, a 200 wide sheet starts at 400 - 100 = 300.
    sheet.layoutIfNeeded();
    const Rect parent = frame();
    Rect f = sheet.frame();
    f.origin.x = parent.midX() - f.width() / 2;
    f.origin.y = parent.minY();
    sheet.frame.set(f);
}

void Window::endSheet(Window& sheet, long returnCode) {
    platform::assertMainThread("ui::Window::endSheet");
    // Ending a sheet that still waits withdraws it: it never appears, but its handler gets the
    // code. A window that is neither attached nor waiting is ignored.
    if (attachedSheet_.get() != &sheet) {
        for (auto it = pendingSheets_.begin(); it != pendingSheets_.end(); ++it) {
            if (it->first.get() != &sheet) continue;
            // The entry leaves the queue before its handler runs, so the handler may change the
            // queue.
            auto entry = std::move(*it);
            pendingSheets_.erase(it);
            entry.first->sheetParent_ = nullptr;
            if (entry.second) entry.second(returnCode);
            return;
        }
        return;
    }
    // Sheet and handler move into locals and the slot is emptied first, so the handler finds no
    // attached sheet and can begin another. The local also keeps the sheet alive until the end.
    auto keep = std::move(attachedSheet_);
    auto handler = std::move(sheetHandler_);
    attachedSheet_.reset();
    sheetHandler_ = nullptr;
    keep->sheetParent_ = nullptr;
    keep->orderOut();
    if (visible_) makeKey();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->windowChanged(*this);
        app->scheduleDisplayCycle();
    }
    if (handler) handler(returnCode);
    // If the handler began a sheet of its own, that one holds the slot and the queue waits on.
    beginNextSheet();
}

void Window::beginNextSheet() {
    if (attachedSheet_ || pendingSheets_.empty()) return;
    auto next = std::move(pendingSheets_.front());
    pendingSheets_.pop_front();
    beginSheet(std::move(next.first), std::move(next.second));
}

// --- layout --------------------------------------------------------------------

void Window::setNeedsLayout() {
    // Layout itself sets frames, which would report back here and mark the window dirty again;
    // requests during a pass are therefore dropped.
    if (inLayout_) return;
    needsLayout_ = true;
    if (auto* app = Application::current()) app->windowNeedsLayout(*this);
}

void Window::layoutIfNeeded() {
    platform::assertMainThread("ui::Window::layoutIfNeeded");
    if (!needsLayout_ || !contentView_) return;
    inLayout_ = true;
    // Fixed-size rules on the content view size the window, keeping its origin.
    Rect f = frame();
    if (auto w = fixedDimension(*contentView_, LayoutAttribute::Width)) f.size.width = *w;
    if (auto h = fixedDimension(*contentView_, LayoutAttribute::Height)) f.size.height = *h;
    // The window takes its final size before the content view copies it, and the tree is resolved
    // last, against that size.
    frame.set(f);
    contentView_->frame.set(Rect{{0, 0}, f.size});
    LayoutEngine::layoutTree(*contentView_);
    inLayout_ = false;
    needsLayout_ = false;
}

void Window::setViewsNeedDisplay() {
    if (!contentView_) return;
    std::vector<View*> stack{contentView_.get()};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        v->setNeedsDisplay();
        for (const auto& s : v->subviews()) stack.push_back(s.get());
    }
}

void Window::viewDidChange(View& view, Effect effect) {
    if (effect == Effect::Layout) setNeedsLayout();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->viewChanged(view);
        app->scheduleDisplayCycle();
    }
}

// Adding or removing subviews can move others, so this asks for layout whatever the change, unlike
// viewDidChange(), which looks at the effect.
void Window::subviewsDidChange(View& view) {
    setNeedsLayout();
    if (auto* app = Application::current()) {
        if (auto* o = app->treeObserver()) o->subviewsChanged(view);
        app->scheduleDisplayCycle();
    }
}

std::string Window::description() const {
    // The accessibility identifier names the window when set, otherwise its title does.
    return fmt::format("<Window #{} '{}' level {} frame {}{}>", number_, accessibilityIdentifier().empty() ? title() : accessibilityIdentifier(),
                       level(), toString(frame()), visible_ ? "" : " hidden");
}

}  // namespace platform::ui

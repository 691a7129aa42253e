/*
 * Keeps the state the toolkit's windows, menus and screens share, and turns changes to it into
 * delegate calls, observer notices and display cycles. Windows report ordering, key and layout
 * changes here; the lists are updated first, then listeners are told, then a cycle is scheduled on
 * the main queue. That cycle lays out the waiting windows before the observer flushes. Modal
 * sessions form a stack whose top decides which windows take input and receives the answer. One
 * object must exist before shared() is called.
 */
#include "platform/ui/Application.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/FakeRenderingService.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TreeObserver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/WindowServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform::ui {
namespace {

// Set by the constructor and cleared at the end of the destructor. shared() aborts while it is
// null; current() hands the null back.
Application* g_current = nullptr;

const platform::log::Logger& toolkitLog() {
    static const platform::log::Logger logger("platform.ui", "toolkit");
    return logger;
}

}  // namespace

Application::Application()
    : appearance(Appearance::Light),
      accentColor(Color::srgb(0.0, 0.478, 1.0)),
      layoutDirection(LayoutDirection::LeftToRight),
      rendering_(std::make_shared<FakeRenderingService>()),
      images_(std::make_unique<ImageCatalog>()),
      interfaces_(std::make_unique<InterfaceRegistry>()),
      windowServer_(std::make_unique<WindowServer>()) {
    platform::assertMainThread("ui::Application");
    if (g_current) {
        std::fprintf(stderr, "ui::Application: a second application object was made while one exists\n");
        std::abort();
    }
    g_current = this;
    appearanceChanges_ = appearance.observe([this](const Appearance&) {
        // Only windows on screen hear of the change; a window brought up later catches up in
        // windowDidOrderFront(), which makes the same call.
        for (auto& w : windows_) w->appearanceMayHaveChanged();
        scheduleDisplayCycle();
    });
}

Application::~Application() {
    // Cleared first, so that windows and menus going away below report nothing to the presenter.
    observer_ = nullptr;
    openMenu_.reset();
    // The list is moved out before its windows are released, so a window that calls back while
    // being destroyed finds an empty list and not one in the middle of clearing.
    auto windows = std::move(windows_);
    windows.clear();
    // Comes after the windows are released, so shared() still works in their destructors.
    g_current = nullptr;
}

Application& Application::shared() {
    if (!g_current) {
        std::fprintf(stderr, "ui::Application::shared(): no application object exists\n");
        std::abort();
    }
    return *g_current;
}

Application* Application::current() { return g_current; }

// --- launching and termination ---------------------------------------------------

void Application::finishLaunching() {
    platform::assertMainThread("ui::Application::finishLaunching");
    // The delegate is locked afresh for each call: it stays alive during the call, and one that is
    // replaced or dropped in the first call is not used for the second.
    if (auto d = delegate()) d->applicationWillFinishLaunching();
    if (auto d = delegate()) d->applicationDidFinishLaunching();
}

bool Application::terminate() {
    platform::assertMainThread("ui::Application::terminate");
    if (terminating_) return true;
    auto d = delegate();
    if (d && d->applicationShouldTerminate() == TerminateReply::TerminateCancel) return false;
    // A delegate that asked again from inside its own answer has already ended.
    if (terminating_) return true;
    // Set before anyone is told, so a terminate() call from the delegate's farewell or from the
    // handler returns at once and neither runs twice.
    terminating_ = true;
    if (d) d->applicationWillTerminate();
    if (terminationHandler_) terminationHandler_();
    return true;
}

void Application::whenFirstFrameShown(std::function<void()> shown) {
    platform::assertMainThread("ui::Application::whenFirstFrameShown");
    if (!firstFrameShown_) {
        waitingForFirstFrame_.push_back(std::move(shown));
        return;
    }
    // Queued even though the frame is out, so the work does not run inside the caller.
    platform::DispatchQueue::main()->async(std::move(shown));
}

void Application::firstFrameWasShown() {
    platform::assertMainThread("ui::Application::firstFrameWasShown");
    if (firstFrameShown_) return;
    firstFrameShown_ = true;
    // What runs may ask for more; that goes on the main queue.
    for (auto& shown : std::exchange(waitingForFirstFrame_, {})) shown();
}

// --- screens -------------------------------------------------------------------

const Screen* Application::mainScreen() const { return screens_.empty() ? nullptr : screens_.front().get(); }

void Application::setScreens(std::vector<std::shared_ptr<Screen>> screens) {
    platform::assertMainThread("ui::Application::setScreens");
    screens_ = std::move(screens);
    noteScreensChanged();
}

void Application::addScreen(std::shared_ptr<Screen> screen) {
    platform::assertMainThread("ui::Application::addScreen");
    if (!screen) return;
    screens_.push_back(std::move(screen));
    noteScreensChanged();
}

void Application::removeScreen(const Screen& screen) {
    platform::assertMainThread("ui::Application::removeScreen");
    std::erase_if(screens_, [&](const auto& s) { return s.get() == &screen; });
    noteScreensChanged();
}

void Application::noteScreensChanged() {
    // The window server learns the displays before the observer and the signal's listeners run.
    // Screens without a UUID, without a number or with number 0 are left out.
    for (const auto& s : screens_)
        if (s->displayNumber() && *s->displayNumber() != 0 && s->displayUUID())
            windowServer_->noteDisplay(*s->displayNumber(), *s->displayUUID());
    if (observer_) observer_->screensChanged();
    screensChanged.emit();
    scheduleDisplayCycle();
}

// --- windows ---------------------------------------------------------------------

std::vector<Window*> Application::orderedWindows() const {
    std::vector<Window*> out;
    // The stored list runs back to front, so it is reversed, and the stable sort keeps that order
    // within a level. Stored A (level 0), B (level 3), C (level 0) become C, B, A and then B, C,
    // A.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) out.push_back(it->get());
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->level() > b->level(); });
    return out;
}

// A copy in stored order, back to front and regardless of level, unlike orderedWindows().
std::vector<std::shared_ptr<Window>> Application::visibleWindows() const { return windows_; }

Window* Application::keyWindow() const {
    auto k = keyWindow_.lock();
    return k && k->isVisible() ? k.get() : nullptr;
}

bool Application::acceptsInput(const Window& window) const {
    if (window.attachedSheet()) return false;
    if (modalSessions_.empty()) return true;
    const Window* modal = modalSessions_.back()->window;
    // Climbing the sheet parents lets a sheet on the modal window take input, while the modal
    // window itself is refused above as long as the sheet covers it.
    for (const Window* w = &window; w; w = w->sheetParent())
        if (w == modal) return true;
    return false;
}

void Application::windowDidOrderFront(Window& window) {
    auto shared = std::static_pointer_cast<Window>(window.weak_from_this().lock());
    if (!shared) {
        std::fprintf(stderr, "ui::Window::orderFront: windows must be owned by a std::shared_ptr\n");
        std::abort();
    }
    // Removing the window before appending it moves one already on screen to the front and keeps
    // the list free of duplicates.
    std::erase(windows_, shared);
    windows_.push_back(std::move(shared));
    window.appearanceMayHaveChanged();
    window.setNeedsLayout();
    if (observer_) observer_->windowListChanged();
    scheduleDisplayCycle();
}

void Application::windowDidOrderOut(Window& window) {
    // The list may hold the last reference; this one keeps the window valid for the delegate call
    // after it is erased.
    auto keep = std::static_pointer_cast<Window>(window.weak_from_this().lock());
    const bool wasKey = keyWindow_.lock().get() == &window;
    std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
    if (wasKey) {
        // Emptied before the next key window is chosen, so windowDidBecomeKey() finds no old
        // window and the resign call is not made twice.
        keyWindow_.reset();
        if (auto* d = window.delegate()) d->windowDidResignKey(window);
        for (Window* w : orderedWindows()) {
            // The frontmost window that may be key and takes input now is chosen; during a modal
            // session, windows outside it are passed over. If none fits, there is no key window.
            if (w->canBecomeKey() && acceptsInput(*w)) {
                windowDidBecomeKey(w);
                break;
            }
        }
    }
    if (observer_) observer_->windowListChanged();
    scheduleDisplayCycle();
}

void Application::windowDidBecomeKey(Window* window) {
    auto old = keyWindow_.lock();
    if (old.get() == window) return;
    // Changed before the delegates are called, so both of them already see the new key window; the
    // old one hears first.
    keyWindow_ = window ? std::static_pointer_cast<Window>(window->weak_from_this().lock()) : nullptr;
    if (old)
        if (auto* d = old->delegate()) d->windowDidResignKey(*old);
    if (window)
        if (auto* d = window->delegate()) d->windowDidBecomeKey(*window);
    if (observer_) observer_->windowListChanged();
    scheduleDisplayCycle();
}

void Application::windowNeedsLayout(Window& window) {
    auto shared = std::static_pointer_cast<Window>(window.weak_from_this().lock());
    // Held weakly, so a window released before the cycle is skipped there.
    if (shared) needingLayout_.push_back(shared);
    scheduleDisplayCycle();
}

// --- modal sessions --------------------------------------------------------------

long Application::runModal(Window& window) {
    platform::assertMainThread("ui::Application::runModal");
    auto keep = std::static_pointer_cast<Window>(window.weak_from_this().lock());
    // The session lives in this call's frame and the stack holds only its address, so it must be
    // taken off before returning. A nested runModal() puts its own session on top.
    ModalSession session{&window, std::nullopt};
    modalSessions_.push_back(&session);
    window.makeKeyAndOrderFront();
    // Emitted once the session is on the stack, so a listener may answer at once with stopModal();
    // the default loop then finds it done and does not run.
    modalSessionStarted.emit(&window);
    const auto done = [&session] { return session.response.has_value(); };
    if (modalRunner_) modalRunner_(done);
    else defaultModalRun(done);
    std::erase(modalSessions_, &session);
    // Abort stands in when the runner returned without an answer, as the default loop does when it
    // gives up under a manual clock.
    return session.response.value_or(ModalResponse::Abort);
}

void Application::defaultModalRun(const std::function<bool()>& done) {
    auto& loop = platform::RunLoop::main();
    while (!done()) {
        if (platform::Clock::current().isManual()) {
            // Time moves only when a test moves it: the run loop may advance
            // to the timers due within a day; if nothing answers by then,
            // nothing will.
            if (!loop.runUntil(done, std::chrono::hours(24))) {
                toolkitLog().write(platform::log::Level::Error,
                                   "Modal session ended: nothing left on the run loop could answer it");
                break;
            }
        } else {
            // On a real clock the wait goes in slices of 50 ms and is repeated without limit until
            // an answer is there.
            loop.runUntil(done, std::chrono::milliseconds(50));
        }
    }
}

void Application::stopModal(long response) {
    // Records the answer for the innermost session only; runModal() returns once its loop sees it.
    // Without a session the call does nothing.
    if (!modalSessions_.empty()) modalSessions_.back()->response = response;
}

void Application::abortModal() { stopModal(ModalResponse::Abort); }

Window* Application::modalWindow() const { return modalSessions_.empty() ? nullptr : modalSessions_.back()->window; }

void Application::setModalRunner(ModalRunner runner) { modalRunner_ = std::move(runner); }

// --- menus -----------------------------------------------------------------------

void Application::menuDidOpen(std::shared_ptr<Menu> menu) {
    openMenu_ = std::move(menu);
    if (observer_) observer_->menuChanged(openMenu_.get());
    scheduleDisplayCycle();
}

void Application::menuDidClose(const Menu& menu) {
    // A late close from a menu that another has since replaced must not clear the newer one.
    if (openMenu_.get() != &menu) return;
    // Keeps the menu alive to the end of the call, while openMenu() already answers null to the
    // observer.
    auto keep = std::move(openMenu_);
    openMenu_.reset();
    if (observer_) observer_->menuChanged(nullptr);
    scheduleDisplayCycle();
}

// --- services and display cycle ------------------------------------------------------

void Application::setRenderingService(std::shared_ptr<RenderingService> service) {
    // rendering() dereferences this pointer, so null is replaced by the fake service and never
    // stored.
    rendering_ = service ? std::move(service) : std::make_shared<FakeRenderingService>();
    for (auto& w : windows_) w->setNeedsLayout();
}

void Application::setTreeObserver(TreeObserver* observer) {
    observer_ = observer;
    // A new observer missed the earlier changes, so it is told of the window list straight away.
    if (observer_) observer_->windowListChanged();
    scheduleDisplayCycle();
}

void Application::scheduleDisplayCycle() {
    // Many changes before the next cycle share one queued block.
    if (displayCycleScheduled_) return;
    displayCycleScheduled_ = true;
    // The queued block may outlive the application. alive_ goes away with it, so the block checks
    // this weak pointer before touching the object.
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (alive.expired()) return;
        runDisplayCycle();
    });
}

void Application::runDisplayCycle() {
    platform::assertMainThread("ui::Application::runDisplayCycle");
    // Cleared before the work starts, so a change made during layout schedules another cycle.
    displayCycleScheduled_ = false;
    // Taken out of the member first: a window asking for layout inside the loop joins the next
    // cycle's list and does not disturb the one being walked.
    auto pending = std::move(needingLayout_);
    needingLayout_.clear();
    for (auto& weak : pending)
        if (auto w = weak.lock()) w->layoutIfNeeded();
    // Comes last, so the presenter reads frames that are already laid out.
    if (observer_) observer_->flush();
}

}  // namespace platform::ui

/*
 * Finds views by walking the view trees of the application's windows, checks that they can be
 * acted on, and then drives the control or sends events to its window. Problems are recorded as
 * non-fatal googletest failures, so a test goes on and must look at the answer. Answers to modal
 * sessions are queued beforehand; a session that starts takes the oldest one, and its button is
 * pressed from the main dispatch queue.
 */
#include "platform/ui/testing/UITestDriver.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace platform::ui {
namespace {

// Parents go before their children, so a search that takes the first match prefers the outer view.
// The pointers own nothing and hold only while the tree stays as it is.
void collect(View& v, std::vector<View*>& out) {
    out.push_back(&v);
    for (const auto& s : v.subviews()) collect(*s, out);
}

void dump(const View& v, int depth, std::string& out) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + v.description() + "\n";
    for (const auto& s : v.subviews()) dump(*s, depth + 1, out);
}

// Hidden views are collected too, so acting on one reports that it is not shown, not that it is
// missing.
std::vector<View*> allViews(const Application& app) {
    std::vector<View*> out;
    for (Window* w : app.orderedWindows())
        if (w->contentView()) collect(*w->contentView(), out);
    return out;
}

// Transparency is checked up the whole superview chain, since a view at alpha 1 inside a parent at
// alpha 0 cannot be seen.
bool isShownNow(const View& v) {
    if (!v.window() || !v.window()->isVisible() || v.isHiddenOrHasHiddenAncestor()) return false;
    for (const View* x = &v; x; x = x->superview())
        if (x->alpha() <= 0.0) return false;
    return true;
}

}  // namespace

UITestDriver::UITestDriver() : UITestDriver(Options{}) {}

UITestDriver::UITestDriver(Options options) {
    platform::RunLoop::main();  // the test's thread is the main thread
    // The clock goes in before the application is made, so the application starts up under it.
    // Without a manual clock clock_ stays null, and so does the answer of clock().
    if (options.manualClock) {
        clock_ = std::make_shared<ManualClock>();
        Clock::install(clock_);
    }
    app_ = std::make_unique<Application>();
    std::vector<std::shared_ptr<Screen>> screens;
    for (std::size_t i = 0; i < options.screens.size(); ++i) {
        // Numbers start at 1 and go into the name, the id and the last string alike: index 0 gives
        // "Screen 1" and an ending of 000000000001, index 9 gives "Screen 10" and 00000000000A.
        const auto n = static_cast<std::uint32_t>(i + 1);
        screens.push_back(std::make_shared<Screen>(fmt::format("Screen {}", n), options.screens[i], n,
                                                   fmt::format("00000000-0000-4000-8000-{:012X}", n)));
    }
    app_->setScreens(std::move(screens));
    modalSubscription_ = app_->modalSessionStarted.connect([this](Window* const& w) { onModalStarted(w); });
}

UITestDriver::~UITestDriver() {
    // Cancelled first, because the handler holds a bare this and work still in the queue could
    // start a modal session during the teardown.
    modalSubscription_.cancel();
    for (auto& w : app_->visibleWindows()) w->orderOut();
    // Work queued by closing the windows runs while the application still exists; the second run,
    // after the reset, takes what its destruction leaves behind.
    platform::RunLoop::main().runUntilIdle();
    app_.reset();
    platform::RunLoop::main().runUntilIdle();
    // Last, because the run loop work above may still read the clock.
    if (clock_) Clock::install(nullptr);
}

// --- finding -------------------------------------------------------------------

View* UITestDriver::findOrNull(std::string_view query) const {
    const auto views = allViews(*app_);
    for (View* v : views)
        if (v->accessibilityIdentifier() == query) return v;
    for (View* v : views)
        if (v->accessibilityName() == query) return v;
    return nullptr;
}

View* UITestDriver::findIn(View& root, std::string_view query) {
    std::vector<View*> views;
    // The root itself can match, and it need not be in a window, since the search starts from the
    // view and not from the application.
    collect(root, views);
    for (View* v : views)
        if (v->accessibilityIdentifier() == query) return v;
    for (View* v : views)
        if (v->accessibilityName() == query) return v;
    std::string tree;
    dump(root, 0, tree);
    ADD_FAILURE() << "No view under " << root.description() << " has the identifier or name '" << query << "':\n" << tree;
    return nullptr;
}

View* UITestDriver::find(std::string_view query) {
    if (View* v = findOrNull(query)) return v;
    ADD_FAILURE() << "No view has the identifier or name '" << query << "'. On screen:\n" << describe();
    return nullptr;
}

// Called by the find<T> template in the header, which therefore needs no googletest include.
void UITestDriver::reportWrongKind(std::string_view query, const View& view) {
    ADD_FAILURE() << "The view '" << query << "' is a " << view.kindName() << ", not the kind the test asked for";
}

bool UITestDriver::isShown(std::string_view query) {
    // A missing view is a test failure here, not just false; exists() is the call for testing that
    // a view is absent.
    View* v = find(query);
    return v && isShownNow(*v);
}

bool UITestDriver::isEnabled(std::string_view query) {
    View* v = find(query);
    if (!v) return false;
    if (auto* c = dynamic_cast<Control*>(v)) return c->isEffectivelyEnabled();
    return v->isInteractionEnabledInTree();
}

Window* UITestDriver::keyWindow() const { return app_->keyWindow(); }

Window* UITestDriver::frontWindow() const {
    auto windows = app_->orderedWindows();
    return windows.empty() ? nullptr : windows.front();
}

// --- acting ----------------------------------------------------------------------

View* UITestDriver::resolveActionable(std::string_view query, const char* action) {
    // The checks run from the view outwards, and only the first that fails is reported. The action
    // completes the message, as in "Cannot type into".
    View* v = find(query);
    if (!v) return nullptr;
    if (!isShownNow(*v)) {
        ADD_FAILURE() << "Cannot " << action << " '" << query << "': it is not shown. " << v->description();
        return nullptr;
    }
    if (auto* c = dynamic_cast<Control*>(v); c && !c->isEffectivelyEnabled()) {
        ADD_FAILURE() << "Cannot " << action << " '" << query << "': it is disabled. " << v->description();
        return nullptr;
    }
    // The window pointer needs no test, because isShownNow has already refused a view without one.
    if (!app_->acceptsInput(*v->window())) {
        ADD_FAILURE() << "Cannot " << action << " '" << query << "': its window is blocked by a sheet or a modal alert";
        return nullptr;
    }
    return v;
}

bool UITestDriver::press(std::string_view query) {
    View* v = resolveActionable(query, "press");
    if (!v) return false;
    // A false from performClick is passed on without a failure being recorded; for other views a
    // false from the accessibility press is a failure.
    if (auto* b = dynamic_cast<Button*>(v)) return b->performClick();
    if (v->accessibilityPerformPress()) return true;
    ADD_FAILURE() << "'" << query << "' cannot be pressed: " << v->description();
    return false;
}

bool UITestDriver::click(std::string_view query) {
    View* v = resolveActionable(query, "click");
    if (!v) return false;
    Window* w = v->window();
    const Rect f = v->frameInWindow();
    // The event goes to the window, not to the view itself, so the window's event handling decides
    // who receives it. A frame at (10, 20) of 100 x 40 is clicked at (60, 40).
    const Point centre{f.midX(), f.midY()};
    const bool down = w->sendEvent(Event::mouseDown(centre));
    w->sendEvent(Event::mouseUp(centre));
    return down;
}

bool UITestDriver::type(std::string_view query, std::string_view text) {
    View* v = resolveActionable(query, "type into");
    if (!v) return false;
    Window* w = v->window();
    // Keys are sent to the window, so the view must take focus first or they would go to another
    // responder.
    if (!w->makeFirstResponder(v)) {
        ADD_FAILURE() << "'" << query << "' does not take keyboard focus: " << v->description();
        return false;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        // The lead byte of a UTF-8 sequence tells its length, so each event carries one whole code
        // point: C3 A9 starts with at least 0xC0 but less than 0xE0, which gives 2. At the end of
        // the text substr shortens a cut-off sequence.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        std::string ch(text.substr(i, len));
        Event e = ch == " " ? Event::keyDown(Key::Space) : Event::keyDown(ch);
        w->sendEvent(e);
        i += len;
    }
    return true;
}

bool UITestDriver::selectRow(std::string_view query, long row) {
    View* v = resolveActionable(query, "select a row of");
    if (!v) return false;
    auto* table = dynamic_cast<TableView*>(v);
    if (!table) {
        reportWrongKind(query, *v);
        return false;
    }
    if (row < 0 || row >= table->numberOfRows()) {
        ADD_FAILURE() << "'" << query << "' has " << table->numberOfRows() << " rows; row " << row << " does not exist";
        return false;
    }
    return table->clickRow(row);
}

bool UITestDriver::choose(std::string_view query, std::string_view title) {
    View* v = resolveActionable(query, "choose from");
    if (!v) return false;
    if (auto* popup = dynamic_cast<PopUpButton*>(v)) {
        const auto titles = popup->itemTitles();
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (titles[i] == title) return popup->choose(static_cast<long>(i));
    } else if (auto* group = dynamic_cast<RadioGroup*>(v)) {
        for (std::size_t i = 0; i < group->count(); ++i)
            if (group->button(i)->title() == title) return group->choose(static_cast<long>(i));
    } else {
        reportWrongKind(query, *v);
        return false;
    }
    ADD_FAILURE() << "'" << query << "' has no choice '" << title << "'";
    return false;
}

bool UITestDriver::chooseMenuItem(std::string_view title) {
    // Works on the menu that is open now, so an earlier step must have opened it.
    Menu* menu = app_->openMenu();
    if (!menu) {
        ADD_FAILURE() << "No menu is open to choose '" << title << "' from";
        return false;
    }
    for (std::size_t i = 0; i < menu->items().size(); ++i) {
        const auto& item = menu->items()[i];
        if (item->isSeparator() || item->title() != title) continue;
        // The first item with the title decides: if it is disabled or hidden, a later one with the
        // same title is not tried.
        if (!item->enabled() || item->hidden()) {
            ADD_FAILURE() << "The menu item '" << title << "' is disabled or hidden";
            return false;
        }
        return menu->performActionForItem(i);
    }
    ADD_FAILURE() << "The open menu has no item '" << title << "'";
    return false;
}

bool UITestDriver::sendKey(Key key, unsigned modifiers, bool repeat) {
    return sendKey(Event::keyDown(key, modifiers, repeat));
}

bool UITestDriver::sendKey(const Event& event) {
    Window* w = app_->keyWindow();
    if (!w) {
        ADD_FAILURE() << "No key window to send a key to. On screen:\n" << describe();
        return false;
    }
    return w->sendEvent(event);
}

// --- reading ---------------------------------------------------------------------

std::string UITestDriver::text(std::string_view query) {
    // Hidden views can be read too. A missing one gives an empty string along with a test failure.
    View* v = find(query);
    return v ? v->displayedText() : std::string();
}

std::string UITestDriver::describe() const {
    std::string out;
    for (Window* w : app_->orderedWindows()) {
        out += w->description() + (w->isKey() ? " key" : "") + "\n";
        if (w->contentView()) dump(*w->contentView(), 1, out);
    }
    if (out.empty()) out = "(no window on screen)\n";
    return out;
}

// --- modal sessions ----------------------------------------------------------------

void UITestDriver::answerNextModal(std::string buttonTitle) { modalAnswers_.push_back(std::move(buttonTitle)); }

void UITestDriver::onModalStarted(Window* window) {
    // With no answer queued the session is left for the test to end. A null window returns before
    // the pop, so the answer stays for the next session.
    if (modalAnswers_.empty() || !window) return;
    std::string title = std::move(modalAnswers_.front());
    modalAnswers_.pop_front();
    auto weak = std::static_pointer_cast<Window>(window->weak_from_this().lock());
    // Held weakly, so the queued block does not keep the window alive. The block captures no this
    // and does not depend on the driver.
    std::weak_ptr<Window> target = weak;
    // Posted instead of pressed here, because the signal comes as the session starts; the press
    // runs when the main queue is next served.
    platform::DispatchQueue::main()->async([target, title] {
        auto w = target.lock();
        if (!w || !w->contentView()) return;
        std::vector<View*> views;
        collect(*w->contentView(), views);
        for (View* v : views) {
            auto* b = dynamic_cast<Button*>(v);
            if (b && b->title() == title) {
                b->performClick();
                return;
            }
        }
        ADD_FAILURE() << "The modal window has no button '" << title << "'";
        // With no button to press, the session would wait on and block the test, so it is ended
        // here.
        Application::shared().abortModal();
    });
}

// --- time ----------------------------------------------------------------------------

void UITestDriver::runUntilIdle() { platform::RunLoop::main().runUntilIdle(); }

void UITestDriver::advance(Duration d) { platform::RunLoop::main().runFor(d); }

bool UITestDriver::waitUntil(const std::function<bool()>& done, Duration timeout) {
    if (platform::RunLoop::main().runUntil(done, timeout)) return true;
    // The dump is made after the wait, so it shows the state at the timeout.
    ADD_FAILURE() << "The condition did not hold within the time allowed. On screen:\n" << describe();
    return false;
}

}  // namespace platform::ui

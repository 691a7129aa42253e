#pragma once
// A top-level window: frame in the desktop space, level, alpha, background,
// a content view, ordering (front, key, out), a delegate, an event hook that
// sees every event before the window dispatches it, a first responder, and
// sheets. The toolkit draws no title bar: the content fills the frame,
// whatever style mask was asked for. Main-thread only.
//
// Windows are shared objects. A window on screen is kept alive by the
// application's window list until it is ordered out.

#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Property.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowLevel.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Screen;
class View;
class WindowDelegate;

enum WindowStyle : unsigned {
    Borderless = 0,
    Titled = 1u << 0,
    Closable = 1u << 1,
    Miniaturizable = 1u << 2,
    Resizable = 1u << 3,
};

class Window : public Responder, public PropertyOwner {
public:
    using EventHook = std::function<bool(const Event&)>;
    using SheetHandler = std::function<void(long returnCode)>;

    explicit Window(Rect contentRect, unsigned styleMask = Borderless);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Property<Rect> frame;
    Property<int> level;
    Property<double> alpha;
    Property<Color> backgroundColor;
    Property<bool> opaque;
    Property<bool> hasShadow;
    Property<std::string> title;
    Property<std::optional<Appearance>> appearance;
    Property<std::string> accessibilityIdentifier;
    Property<std::string> accessibilityLabel;
    Property<std::optional<bool>> accessibilityElement;
    Property<bool> acceptsMouseMovedEvents;
    // May be on screen before anybody has logged in.
    Property<bool> canBecomeVisibleWithoutLogin;

    unsigned styleMask() const { return styleMask_; }
    std::uint32_t windowNumber() const { return number_; }
    Appearance effectiveAppearance() const;

    // Content.
    View* contentView() const { return contentView_.get(); }
    std::shared_ptr<View> sharedContentView() const { return contentView_; }
    virtual void setContentView(std::shared_ptr<View> view);

    // Ordering.
    void orderFront();
    void orderOut();
    void makeKey();
    void makeKeyAndOrderFront();
    void close();
    bool isVisible() const { return visible_; }
    bool isKey() const;
    // Titled windows can; a borderless one only when its class says so.
    virtual bool canBecomeKey() const;
    // Centres the window on its screen (the main screen when it has none).
    virtual void center();
    // The screen the window is on: the one it overlaps most; none off screen.
    const Screen* screen() const;

    // Delegate (held weakly) and event hook (held strongly).
    void setDelegate(const std::shared_ptr<WindowDelegate>& delegate);
    WindowDelegate* delegate() const;
    void setEventHook(EventHook hook) { eventHook_ = std::move(hook); }
    bool hasEventHook() const { return static_cast<bool>(eventHook_); }

    // Events: the hook sees the event first and swallows it by answering
    // true; otherwise the window dispatches it. Answers whether the event
    // was swallowed or handled.
    bool sendEvent(const Event& event);
    // Only the hook: what the presenter asks before it lets Qt edit text.
    bool offerToEventHook(const Event& event);
    virtual bool dispatchEvent(const Event& event);

    // First responder.
    bool makeFirstResponder(Responder* responder);
    Responder* firstResponder() const;
    // Tab and Shift-Tab: the focus moves to the next (previous) key view of
    // the content (see KeyViewLoop). False when no view can take it.
    bool selectNextKeyView();
    bool selectPreviousKeyView();

    // Sheets. A second sheet waits until the first has ended.
    void beginSheet(std::shared_ptr<Window> sheet, SheetHandler handler = {});
    void endSheet(Window& sheet, long returnCode);
    Window* attachedSheet() const { return attachedSheet_.get(); }
    Window* sheetParent() const { return sheetParent_; }
    // The view that is dimmed while a sheet is attached.
    virtual View* viewDimmedBehindSheet() const { return contentView(); }

    // Layout of the content: run by the display cycle, or now.
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    // Marks every view of the window as needing display.
    void setViewsNeedDisplay();

    // Tree changes reported by the window's views.
    void viewDidChange(View& view, Effect effect);
    void subviewsDidChange(View& view);
    // Called by the application when the window's appearance may have
    // changed (its own, or the application's).
    void appearanceMayHaveChanged();

    std::string description() const;
    void propertyDidChange(Effect effect) override;

protected:
    Responder* naturalNextResponder() const override { return nullptr; }

private:
    friend class Application;
    bool dispatchKey(const Event& event);
    bool selectKeyView(bool forward);
    bool dispatchMouse(const Event& event);
    void placeSheet(Window& sheet) const;
    void beginNextSheet();
    std::shared_ptr<Window> sharedWindow();

    unsigned styleMask_;
    std::uint32_t number_;
    std::shared_ptr<View> contentView_;
    bool visible_ = false;
    bool needsLayout_ = true;
    bool inLayout_ = false;
    std::weak_ptr<WindowDelegate> delegate_;
    EventHook eventHook_;
    std::weak_ptr<Responder> firstResponder_;
    std::weak_ptr<View> mouseDownView_;
    std::shared_ptr<Window> attachedSheet_;
    SheetHandler sheetHandler_;
    Window* sheetParent_ = nullptr;
    std::deque<std::pair<std::shared_ptr<Window>, SheetHandler>> pendingSheets_;
    std::optional<Appearance> lastEffectiveAppearance_;
};

}  // namespace platform::ui

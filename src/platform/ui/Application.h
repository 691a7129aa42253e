#pragma once
// The toolkit's application object: the screens, the windows on screen in
// their order, the key window, the appearance, modal sessions, the open
// menu, and the services the toolkit draws on (rendering, images, interface
// builders, window server). One exists at a time; main() (or a test) makes
// it and Application::shared() reaches it. Main-thread only.
//
// Layout and redrawing run in a display cycle that the application puts on
// the main queue whenever something changed, so a test that runs the run
// loop until idle sees resolved frames.

#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/Property.h"
#include "platform/ui/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class ImageCatalog;
class InterfaceRegistry;
class Menu;
class RenderingService;
class Screen;
class TreeObserver;
class Window;
class WindowServer;

enum class LayoutDirection { LeftToRight, RightToLeft };

// The delegate's answer to a termination request.
enum class TerminateReply { TerminateNow, TerminateCancel };

// The application object's delegate; the program derives its own. The
// launch calls come once each, in this order, from finishLaunching().
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // Asked by terminate(); a cancelled request leaves the application running.
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::TerminateNow; }
    // Told once, just before the termination handler ends the event loop.
    virtual void applicationWillTerminate() {}
};

class Application {
public:
    // Runs a modal session until `done` holds. The default drains the main
    // run loop; the presenter installs one that runs Qt's event loop too.
    using ModalRunner = std::function<void(const std::function<bool()>& done)>;

    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object; a debug assertion fails when there is none.
    static Application& shared();
    static Application* current();

    // Screens, in the window server's order; the first is the main screen
    // (the one that carries the menu bar). Changes post screensChanged.
    const std::vector<std::shared_ptr<Screen>>& screens() const { return screens_; }
    const Screen* mainScreen() const;
    void setScreens(std::vector<std::shared_ptr<Screen>> screens);
    void addScreen(std::shared_ptr<Screen> screen);
    void removeScreen(const Screen& screen);
    Signal<> screensChanged;

    // Windows on screen, front to back (higher levels first).
    std::vector<Window*> orderedWindows() const;
    std::vector<std::shared_ptr<Window>> visibleWindows() const;
    Window* keyWindow() const;
    // Whether the window takes input now: not while a sheet covers it or a
    // modal session runs for another window.
    bool acceptsInput(const Window& window) const;

    // Appearance of the interface theme, accent colour and reading direction.
    Property<Appearance> appearance;
    Property<Color> accentColor;
    Property<LayoutDirection> layoutDirection;

    // Modal sessions (alerts run one on a nested run loop).
    long runModal(Window& window);
    void stopModal(long response);
    void abortModal();
    Window* modalWindow() const;
    void setModalRunner(ModalRunner runner);
    // A modal session has begun for the window (test drivers answer it).
    Signal<Window*> modalSessionStarted;

    // The menu popped up now, if any.
    Menu* openMenu() const { return openMenu_.get(); }

    // Bringing the application to the front; counted for tests.
    void activate() { ++activations_; }
    int activationCount() const { return activations_; }

    // Launching and termination. finishLaunching() tells the delegate that
    // launching will finish and then that it did. terminate() asks the
    // delegate; when it answers TerminateNow the delegate hears
    // applicationWillTerminate() and then the termination handler runs (main()
    // ends its event loop there). Answers whether the application terminates.
    void finishLaunching();
    bool terminate();
    bool isTerminating() const { return terminating_; }
    void setTerminationHandler(std::function<void()> handler) { terminationHandler_ = std::move(handler); }

    // The run's first frame: the presenter reports once that the first
    // window it exposed has drawn its first frame. Work that would only take
    // the processor from that frame waits for it: `shown` runs then, in the
    // order asked, or soon on the main queue when the frame is out already.
    // Without a presenter the frame never comes, and nothing waiting runs.
    void whenFirstFrameShown(std::function<void()> shown);
    void firstFrameWasShown();
    bool hasShownFirstFrame() const { return firstFrameShown_; }

    // The menu bar and its system menu (the presenter draws neither while hidden).
    Property<bool> menuBarHidden{false};
    Property<bool> systemMenuEnabled{true};

    void setDelegate(const std::shared_ptr<ApplicationDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    RenderingService& rendering() const { return *rendering_; }
    void setRenderingService(std::shared_ptr<RenderingService> service);
    ImageCatalog& images() const { return *images_; }
    InterfaceRegistry& interfaces() const { return *interfaces_; }
    WindowServer& windowServer() const { return *windowServer_; }

    // The presenter that mirrors the tree (not owned); nullptr for none.
    void setTreeObserver(TreeObserver* observer);
    TreeObserver* treeObserver() const { return observer_; }

    // Puts a display cycle on the main queue unless one is pending.
    void scheduleDisplayCycle();
    // Lays out every window that needs it and lets the presenter catch up.
    void runDisplayCycle();

    // Called by windows and menus.
    void windowDidOrderFront(Window& window);
    void windowDidOrderOut(Window& window);
    void windowDidBecomeKey(Window* window);
    void windowNeedsLayout(Window& window);
    void menuDidOpen(std::shared_ptr<Menu> menu);
    void menuDidClose(const Menu& menu);

private:
    struct ModalSession {
        Window* window;
        std::optional<long> response;
    };
    void defaultModalRun(const std::function<bool()>& done);
    void noteScreensChanged();

    std::vector<std::shared_ptr<Screen>> screens_;
    std::vector<std::shared_ptr<Window>> windows_;  // back to front
    std::weak_ptr<Window> keyWindow_;
    std::vector<std::weak_ptr<Window>> needingLayout_;
    std::vector<ModalSession*> modalSessions_;
    ModalRunner modalRunner_;
    std::shared_ptr<Menu> openMenu_;
    std::weak_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<RenderingService> rendering_;
    std::unique_ptr<ImageCatalog> images_;
    std::unique_ptr<InterfaceRegistry> interfaces_;
    std::unique_ptr<WindowServer> windowServer_;
    TreeObserver* observer_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool displayCycleScheduled_ = false;
    bool terminating_ = false;
    std::function<void()> terminationHandler_;
    bool firstFrameShown_ = false;
    std::vector<std::function<void()>> waitingForFirstFrame_;
    int activations_ = 0;
    Subscription appearanceChanges_;
};

}  // namespace platform::ui

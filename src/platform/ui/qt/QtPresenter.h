#pragma once
// Mirrors the in-memory toolkit into Qt 6 widgets and sends the person's
// input back. One frameless top-level widget per window on screen, stacked
// by level; views become widgets (WidgetSync); the toolkit's notices are
// batched and applied when the application runs its display cycle.
// Clicks and keys reach the toolkit window (its event hook first); text
// widgets also let Qt edit, and report the edit to their view. The open
// menu shows as a QMenu. Qt's event loop drives the platform run loop, modal
// sessions included.
//
// It also composites the windows of each screen by level into one image per
// screen (what an offscreen run keeps as PNG files), and gives the rendering
// service its window snapshots.
//
// Make it on the main thread after the QApplication and the toolkit's
// Application; it installs itself as their link and removes itself when it
// goes.

#include "platform/ui/TreeObserver.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QMenu;
class QWidget;

namespace platform::ui {
class Application;
class Screen;
class View;
class Window;
}  // namespace platform::ui

namespace platform::ui::qt {

class PictureBuffers;
class QtRenderingService;
class QtRunLoopBridge;
class QtScreens;
class ScaledBitmaps;
class WindowMirror;

class QtPresenter : public QObject, public TreeObserver {
public:
    struct Options {
        // Take the screens from Qt (a real display, Xvfb, offscreen).
        bool adoptQtScreens = true;
        // Show the windows (false: draw them only for images).
        bool showWindows = true;
    };

    explicit QtPresenter(Application& app);
    QtPresenter(Application& app, Options options);
    ~QtPresenter() override;

    // The widget that shows a view or a window, if it is mirrored now.
    QWidget* widgetFor(const View& view) const;
    QWidget* widgetFor(const Window& window) const;
    // Brings every widget up to date now (normally the display cycle does).
    void update();

    QImage grabWindow(Window& window);
    // One screen's windows, composited by level; black where no window is.
    QImage composeScreen(const Screen& screen);
    // Every screen's picture, in the order of the screens.
    std::vector<QImage> composeScreens();
    // Where the pictures' buffers come from; give them back once written.
    const std::shared_ptr<PictureBuffers>& pictureBuffers() const { return buffers_; }
    // The converted and scaled bitmaps the views of every window share.
    const std::shared_ptr<ScaledBitmaps>& scaledBitmaps() const { return bitmaps_; }
    // Writes "<directory>/<prefix>-screen-<n>.png" for each picture, n from 1,
    // whole or not at all (not synced to disk: pictures are no data); answers
    // the paths written. The pictures are left as they are, so their buffers
    // can be given back for the next pictures. Any thread.
    static std::vector<std::string> writePictures(const std::vector<QImage>& pictures, const std::string& directory,
                                                  const std::string& prefix);
    // composeScreens(), then writePictures().
    std::vector<std::string> writeScreenImages(const std::string& directory, const std::string& prefix);
    // What the display itself shows now, grabbed from the window system
    // ("<directory>/<prefix>-display-<n>.png"); only a real display (X11,
    // Xvfb) has anything to grab.
    std::vector<std::string> writeDisplayImages(const std::string& directory, const std::string& prefix);

    // Runs Qt's event loop until quit().
    int exec();
    void quit();

    // TreeObserver.
    void windowListChanged() override;
    void windowChanged(Window& window) override;
    void windowDestroyed(Window* window) override;
    void viewChanged(View& view) override;
    void subviewsChanged(View& view) override;
    void viewDestroyed(View* view) override;
    void menuChanged(Menu* openMenu) override;
    void screensChanged() override;
    void flush() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowMirror* mirrorFor(const Window* window) const;
    // The window as drawn now, without a display cycle first.
    QImage windowImage(Window& window);
    // Whether the window paints every pixel of its frame itself.
    static bool coversItsFrame(Window& window);
    WindowMirror* mirrorOf(QWidget* widget, QWidget** topLevel) const;
    void syncWindowList();
    // Paints only the windows something of which shows.
    void syncCovering();
    void announce(const Window& window, QWidget& topLevel, bool shown);
    void showMenu(Menu& menu);
    bool handleInput(QWidget* widget, QEvent* event);
    void followFocus(View* view);

    Application& app_;
    Options options_;
    std::shared_ptr<QtRenderingService> rendering_;
    std::shared_ptr<PictureBuffers> buffers_;
    std::shared_ptr<ScaledBitmaps> bitmaps_;
    std::unique_ptr<QtRunLoopBridge> bridge_;
    std::unique_ptr<QtScreens> screens_;
    std::unordered_map<const Window*, std::unique_ptr<WindowMirror>> mirrors_;
    std::unordered_set<View*> dirtyViews_;
    std::unordered_set<View*> dirtyStructure_;
    std::unordered_set<Window*> dirtyWindows_;
    bool windowListDirty_ = true;
    std::unique_ptr<QMenu> menu_;
    // The last input event handled, by type and time stamp, and the widget
    // it reached: the same event offered to that widget's parents is not
    // handled again. Time stamps are milliseconds, so two presses sent
    // together can share one; the receiver tells them apart.
    std::pair<int, unsigned long long> lastInput_{0, 0};
    QPointer<QWidget> lastInputReceiver_;
    bool firstExposeLogged_ = false;
};

}  // namespace platform::ui::qt

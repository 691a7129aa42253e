#pragma once
// The Qt side of one window: a frameless top-level widget with one child
// widget per view, parented as the views are. It builds the widgets of views
// that appear, drops those of views that leave, and brings single views or
// the window itself up to date when told.

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <unordered_map>

class QPainter;
class QPoint;

namespace platform::ui::qt {

class MirrorWindow;
class ScaledBitmaps;

class WindowMirror {
public:
    // `bitmaps`: the copies of bitmaps its views share with other windows'.
    WindowMirror(const std::shared_ptr<Window>& window, std::shared_ptr<ScaledBitmaps> bitmaps);
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    QWidget* topLevel() const;
    std::shared_ptr<Window> window() const { return window_.lock(); }
    QWidget* widgetFor(const View* view) const;

    // The whole tree again (a new window, or a new content view).
    void rebuild();
    // The subviews of `view` changed.
    void syncStructure(View& view);
    void syncView(View& view);
    // Frame, opacity, background, dimming, focus, accessible identity.
    void syncWindow();
    // The view is being destroyed: its widget goes (later, safely).
    void forget(View* view);
    // The window as drawn now, at its size.
    QImage grab();
    // Draws the window straight onto `painter` with its top left at `offset`:
    // only `part` of it (in its own coordinates), or all of it when empty.
    void render(QPainter& painter, const QPoint& offset, const QRegion& part = QRegion());

private:
    QWidget* ensureWidget(View& view, QWidget* parent);
    void dropWidget(View* view);
    void dropSubtree(QWidget* widget);
    // The shape mask of a rounded, clear window on a plain X server.
    void syncShape(QSize size);

    std::weak_ptr<Window> window_;
    std::shared_ptr<ScaledBitmaps> bitmaps_;
    std::unique_ptr<MirrorWindow> top_;
    View* content_ = nullptr;
    std::unordered_map<const View*, QWidget*> widgets_;
    std::optional<std::pair<QSize, double>> shape_;  // the mask set now: size and radius
};

}  // namespace platform::ui::qt

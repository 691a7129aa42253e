#include "platform/ui/qt/QtPresenter.h"

#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/qt/MirrorWidgets.h"
#include "platform/ui/qt/PictureBuffers.h"
#include "platform/ui/qt/PngWriter.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtEventTranslator.h"
#include "platform/ui/qt/QtRenderingService.h"
#include "platform/ui/qt/QtRunLoopBridge.h"
#include "platform/ui/qt/QtScreens.h"
#include "platform/ui/qt/ScaledBitmaps.h"
#include "platform/ui/qt/TreeAccessible.h"
#include "platform/ui/qt/WidgetSync.h"
#include "platform/ui/qt/WindowMirror.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QFile>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace platform::ui::qt {
namespace {

// Whole or not at all: a reader never sees a picture half written. Not
// synced to disk: a picture lost in a crash is no data lost. The fastest
// compression: pictures are written often and read seldom. A screen's
// picture goes through PngWriter (one row filter, deflate level 1); any
// other, through Qt's writer, where quality 80 is deflate level 1: the fastest level that still compresses.
// Screens are mostly flat colour, so a picture shrinks from the raw size of
// the screen (several megabytes, which level 0 writes) to a small file.
constexpr int kPictureQuality = 80;

bool savePicture(const QImage& image, const std::string& path) {
    const std::string part = path + ".part";
    bool saved = false;
    if (PngWriter::handles(image)) {
        if (std::FILE* file = std::fopen(part.c_str(), "wb")) {
            saved = PngWriter::write(image, file);
            saved = std::fclose(file) == 0 && saved;
        }
    } else {
        QFile file(QString::fromStdString(part));
        saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && image.save(&file, "PNG", kPictureQuality) && file.flush();
    }
    if (saved && std::rename(part.c_str(), path.c_str()) == 0) return true;
    std::remove(part.c_str());
    return false;
}

// The widget that stands for a view: the widget itself or the nearest
// ancestor that mirrors a view (a text browser's viewport is Qt's own).
QWidget* mirrorWidgetOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (dynamic_cast<ViewLink*>(w)) return w;
    return nullptr;
}

QMenu* buildMenu(Menu& menu, QWidget* parent) {
    auto* q = new QMenu(parent);
    q->setTitle(toQString(menu.title()));
    std::weak_ptr<Menu> weak = menu.shared_from_this();
    for (std::size_t i = 0; i < menu.items().size(); ++i) {
        const auto& item = menu.items()[i];
        if (item->hidden()) continue;
        if (item->isSeparator()) {
            q->addSeparator();
            continue;
        }
        if (auto* sub = item->submenu()) {
            QMenu* child = buildMenu(*sub, q);
            child->setTitle(toQString(item->title()));
            q->addMenu(child);
            continue;
        }
        QAction* action = q->addAction(toQString(item->title()));
        action->setData(QVariant::fromValue(static_cast<qulonglong>(i)));
        if (!item->image().isNull()) action->setIcon(QIcon(QPixmap::fromImage(QtRenderingService::toQImage(item->image()))));
        action->setCheckable(item->state() != ControlState::Off);
        action->setChecked(item->state() == ControlState::On);
        action->setEnabled(item->enabled());
        QObject::connect(action, &QAction::triggered, q, [weak, i] {
            if (auto m = weak.lock()) m->performActionForItem(i);
        });
    }
    return q;
}

}  // namespace

QtPresenter::QtPresenter(Application& app) : QtPresenter(app, Options{}) {}

QtPresenter::QtPresenter(Application& app, Options options)
    : app_(app),
      options_(options),
      rendering_(std::make_shared<QtRenderingService>()),
      buffers_(std::make_shared<PictureBuffers>()),
      bitmaps_(std::make_shared<ScaledBitmaps>()),
      bridge_(std::make_unique<QtRunLoopBridge>()) {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    TreeAccessible::install();
    rendering_->setWindowPainter([this](Window& w) { return grabWindow(w); });
    app_.setRenderingService(rendering_);
    app_.setModalRunner(&QtRunLoopBridge::runNested);
    if (options_.adoptQtScreens) {
        screens_ = std::make_unique<QtScreens>(app_);
        screens_->adopt();
    }
    QCoreApplication::instance()->installEventFilter(this);
    app_.setTreeObserver(this);
}

QtPresenter::~QtPresenter() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (app_.treeObserver() == this) app_.setTreeObserver(nullptr);
    app_.setModalRunner(nullptr);
    app_.setRenderingService(nullptr);
    if (menu_) menu_.release()->deleteLater();
    mirrors_.clear();
    screens_.reset();
    bridge_.reset();
    // The widgets of the mirrors go now, not with the QApplication.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

WindowMirror* QtPresenter::mirrorFor(const Window* window) const {
    auto it = mirrors_.find(window);
    return it == mirrors_.end() ? nullptr : it->second.get();
}

QWidget* QtPresenter::widgetFor(const View& view) const {
    if (!view.window()) return nullptr;
    auto* mirror = mirrorFor(view.window());
    return mirror ? mirror->widgetFor(&view) : nullptr;
}

QWidget* QtPresenter::widgetFor(const Window& window) const {
    auto* mirror = mirrorFor(&window);
    return mirror ? mirror->topLevel() : nullptr;
}

void QtPresenter::update() { app_.runDisplayCycle(); }

// --- tree notices --------------------------------------------------------------

void QtPresenter::windowListChanged() { windowListDirty_ = true; }
void QtPresenter::windowChanged(Window& window) { dirtyWindows_.insert(&window); }
void QtPresenter::viewChanged(View& view) { dirtyViews_.insert(&view); }
void QtPresenter::subviewsChanged(View& view) { dirtyStructure_.insert(&view); }
void QtPresenter::screensChanged() { windowListDirty_ = true; }

void QtPresenter::windowDestroyed(Window* window) {
    dirtyWindows_.erase(window);
    mirrors_.erase(window);
}

void QtPresenter::viewDestroyed(View* view) {
    dirtyViews_.erase(view);
    dirtyStructure_.erase(view);
    for (auto& [w, mirror] : mirrors_) mirror->forget(view);
}

void QtPresenter::menuChanged(Menu* openMenu) {
    if (menu_) {
        menu_->hide();
        menu_.release()->deleteLater();
    }
    if (openMenu) showMenu(*openMenu);
}

void QtPresenter::flush() {
    const bool stacking = windowListDirty_ || !dirtyWindows_.empty();
    if (windowListDirty_) syncWindowList();
    auto structure = std::move(dirtyStructure_);
    auto views = std::move(dirtyViews_);
    auto windows = std::move(dirtyWindows_);
    dirtyStructure_.clear();
    dirtyViews_.clear();
    dirtyWindows_.clear();
    for (View* v : structure)
        if (auto* m = v->window() ? mirrorFor(v->window()) : nullptr) m->syncStructure(*v);
    for (View* v : views)
        if (auto* m = v->window() ? mirrorFor(v->window()) : nullptr) m->syncView(*v);
    for (Window* w : windows)
        if (auto* m = mirrorFor(w)) m->syncWindow();
    if (stacking) syncCovering();
}

// A window that opaque windows in front of it hide whole (the shield under a
// full-screen pane) is not painted while they do: the memory of its window
// surface is never touched. It stays shown, so a screen reader reaches it as
// before, and it is painted whole as soon as any of it shows again.
void QtPresenter::syncCovering() {
    QRegion opaque;
    for (Window* w : app_.orderedWindows()) {  // front to back
        WindowMirror* mirror = mirrorFor(w);
        if (!mirror) continue;
        const QRect place = toQRect(w->frame());
        const bool hidden = !place.isEmpty() && QRegion(place).subtracted(opaque).isEmpty();
        QWidget* top = mirror->topLevel();
        if (top->updatesEnabled() == hidden) {
            top->setUpdatesEnabled(!hidden);
            // Showing again: drawn at once, not a frame after what was in
            // front of it went.
            if (!hidden) top->repaint();
        }
        if (coversItsFrame(*w)) opaque += place;
    }
}

void QtPresenter::syncWindowList() {
    windowListDirty_ = false;
    const auto ordered = app_.orderedWindows();  // front to back
    std::unordered_set<const Window*> shown;
    for (Window* w : ordered) {
        shown.insert(w);
        auto& mirror = mirrors_[w];
        if (!mirror)
            mirror = std::make_unique<WindowMirror>(std::static_pointer_cast<Window>(w->weak_from_this().lock()), bitmaps_);
        mirror->syncWindow();
        if (options_.showWindows && !mirror->topLevel()->isVisible()) {
            mirror->topLevel()->show();
            announce(*w, *mirror->topLevel(), true);
        }
    }
    for (auto& [w, mirror] : mirrors_) {
        if (shown.count(w) || !mirror->topLevel()->isVisible()) continue;
        mirror->topLevel()->hide();
        announce(*w, *mirror->topLevel(), false);
    }
    if (!options_.showWindows) return;
    // Stacking: back to front. The offscreen platform has no stacking to set.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) mirrorFor(*it)->topLevel()->raise();
    if (Window* key = app_.keyWindow()) {
        if (auto* m = mirrorFor(key)) m->topLevel()->activateWindow();
    }
}

// A screen reader hears of an alert or a sheet when it comes and goes.
void QtPresenter::announce(const Window& window, QWidget& topLevel, bool shown) {
    if (!TreeAccessible::isDialog(window)) return;
    QAccessibleEvent dialog(&topLevel, shown ? QAccessible::DialogStart : QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&dialog);
    if (!shown || window.sheetParent()) return;
    QAccessibleEvent alert(&topLevel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// --- menus ---------------------------------------------------------------------

void QtPresenter::showMenu(Menu& menu) {
    QPoint at(static_cast<int>(menu.popUpLocation().x), static_cast<int>(menu.popUpLocation().y));
    if (const View* anchor = menu.popUpView()) {
        if (QWidget* w = widgetFor(*anchor)) at = w->mapToGlobal(at);
        else if (anchor->window()) {
            const Point p = anchor->convertToWindow(menu.popUpLocation());
            const Rect f = anchor->window()->frame();
            at = QPoint(static_cast<int>(f.minX() + p.x), static_cast<int>(f.minY() + p.y));
        }
    }
    menu_.reset(buildMenu(menu, nullptr));
    std::weak_ptr<Menu> weak = menu.shared_from_this();
    QObject::connect(menu_.get(), &QMenu::aboutToHide, menu_.get(), [weak] {
        // Chosen items close the menu themselves; anything else dismisses it.
        QTimer::singleShot(0, [weak] {
            if (auto m = weak.lock(); m && m->isOpen()) m->cancelTracking();
        });
    });
    if (options_.showWindows) menu_->popup(at);
    // A pop-up button's menu opens on its chosen item, so the arrows and a
    // screen reader start there.
    for (QAction* action : menu_->actions()) {
        const auto index = static_cast<std::size_t>(action->data().toULongLong());
        if (action->data().isValid() && index < menu.items().size() && menu.items()[index].get() == menu.positioningItem())
            menu_->setActiveAction(action);
    }
}

// --- input -----------------------------------------------------------------------

WindowMirror* QtPresenter::mirrorOf(QWidget* widget, QWidget** topLevel) const {
    if (!widget) return nullptr;
    QWidget* top = widget->window();
    for (const auto& [w, mirror] : mirrors_) {
        if (mirror->topLevel() == top) {
            if (topLevel) *topLevel = top;
            return mirror.get();
        }
    }
    return nullptr;
}

bool QtPresenter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Expose:
            // When the run first shows something: start-up is measured to here.
            if (!firstExposeLogged_ && watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed()) {
                firstExposeLogged_ = true;
                platform::log::Logger("platform.ui", "presenter").write(platform::log::Level::Default,
                                                                        "First window exposed");
                // The window handles the expose (and paints its frame)
                // first; what waits for that frame comes straight after, not
                // behind the work queued meanwhile. A picture made ahead for
                // the first frame that no view took is not needed.
                QCoreApplication::sendEvent(watched, event);
                bitmaps_->dropPrepared();
                app_.firstFrameWasShown();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (auto* widget = qobject_cast<QWidget*>(watched)) return handleInput(widget, event);
            return false;
        case QEvent::FocusIn:
            // The toolkit's first responder follows Qt's focus.
            if (auto* link = dynamic_cast<ViewLink*>(watched)) followFocus(link->linkedView().get());
            return false;
        case QEvent::Close:
            // The setup application's windows close only when the toolkit says so.
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow() && mirrorOf(widget, nullptr)) {
                event->ignore();
                return true;
            }
            return false;
        default: return false;
    }
}

bool QtPresenter::handleInput(QWidget* widget, QEvent* event) {
    QWidget* top = nullptr;
    WindowMirror* mirror = mirrorOf(widget, &top);
    if (!mirror) return false;
    auto window = mirror->window();
    if (!window) return false;
    // Qt offers an unhandled event to each parent in turn; the toolkit has
    // had it already.
    if (auto* input = dynamic_cast<QInputEvent*>(event)) {
        const auto stamp = std::make_pair(static_cast<int>(event->type()), input->timestamp());
        const bool offeredToParent = stamp == lastInput_ && input->timestamp() != 0 && lastInputReceiver_ &&
                                     widget != lastInputReceiver_ && widget->isAncestorOf(lastInputReceiver_);
        lastInput_ = stamp;
        lastInputReceiver_ = widget;
        if (offeredToParent) return true;
    }
    QWidget* mirrored = mirrorWidgetOf(widget);
    const bool textTarget = mirrored && WidgetSync::takesTextInput(*mirrored);
    auto location = [&](const QPointF& local) {
        const QPoint p = widget->mapTo(top, local.toPoint());
        return Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
    };

    if (event->type() == QEvent::KeyPress) {
        const Event e = QtEventTranslator::fromKey(*static_cast<QKeyEvent*>(event));
        // Keys reach the widget Qt gave the focus: the toolkit's focus follows.
        if (auto* link = dynamic_cast<ViewLink*>(mirrored)) followFocus(link->linkedView().get());
        // Keys go to the widget with the focus: a text widget edits itself.
        if (textTarget && QtEventTranslator::editsText(e)) {
            if (!app_.acceptsInput(*window)) return true;
            return window->offerToEventHook(e);  // false: Qt edits the text
        }
        window->sendEvent(e);
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (textTarget) return false;
        window->sendEvent(QtEventTranslator::fromWheel(*wheel, location(wheel->position())));
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return true;
    if (auto e = QtEventTranslator::fromMouse(*mouse, location(mouse->position()))) window->sendEvent(*e);
    return !textTarget;
}

void QtPresenter::followFocus(View* view) {
    if (view && view->window() && view->acceptsFirstResponder() && view->window()->firstResponder() != view)
        view->window()->makeFirstResponder(view);
}

// --- images ------------------------------------------------------------------------

QImage QtPresenter::grabWindow(Window& window) {
    app_.runDisplayCycle();
    return windowImage(window);
}

QImage QtPresenter::windowImage(Window& window) {
    if (auto* mirror = mirrorFor(&window)) return mirror->grab();
    window.layoutIfNeeded();
    WindowMirror temporary(std::static_pointer_cast<Window>(window.weak_from_this().lock()), bitmaps_);
    return temporary.grab();
}

bool QtPresenter::coversItsFrame(Window& window) {
    return window.alpha() >= 1 && toQColor(window.backgroundColor(), window.effectiveAppearance()).alpha() == 255;
}

QImage QtPresenter::composeScreen(const Screen& screen) {
    app_.runDisplayCycle();
    const Rect sf = screen.frame();
    // Opaque: a screen has no see-through parts, and the encoder writes no alpha.
    QImage image = buffers_->take(QSize(static_cast<int>(sf.width()), static_cast<int>(sf.height())), QImage::Format_RGB32);
    QPainter painter(&image);
    const auto ordered = app_.orderedWindows();  // front to back
    auto placeOf = [&sf](const Window& w) {
        const Rect f = w.frame();
        return QRect(static_cast<int>(f.minX() - sf.minX()), static_cast<int>(f.minY() - sf.minY()),
                     static_cast<int>(f.width()), static_cast<int>(f.height()));
    };
    // What each window shows of itself: the part no opaque window in front
    // of it covers. A window hidden whole is not drawn at all, and the screen
    // is filled black only where no window paints all of its frame.
    QRegion uncovered(image.rect());
    std::vector<std::pair<Window*, QRegion>> visible;
    for (Window* w : ordered) {
        if (uncovered.isEmpty()) break;
        if (w->frame().intersection(sf).isEmpty() || w->alpha() <= 0) continue;
        const QRect place = placeOf(*w);
        const QRegion shows = uncovered.intersected(place);
        if (shows.isEmpty()) continue;
        visible.emplace_back(w, shows);
        if (coversItsFrame(*w)) uncovered -= place;
    }
    for (const QRect& r : uncovered) painter.fillRect(r, Qt::black);
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        Window* w = it->first;
        const QPoint at = placeOf(*w).topLeft();
        auto* mirror = mirrorFor(w);
        if (mirror && coversItsFrame(*w)) {
            // Drawn straight onto the screen, only where it shows: no picture
            // of its own first.
            mirror->render(painter, at, it->second.translated(-at));
            continue;
        }
        painter.setOpacity(w->alpha());
        painter.drawImage(at, windowImage(*w));
        painter.setOpacity(1);
    }
    return image;
}

std::vector<QImage> QtPresenter::composeScreens() {
    update();
    std::vector<QImage> pictures;
    for (const auto& s : app_.screens()) pictures.push_back(composeScreen(*s));
    return pictures;
}

std::vector<std::string> QtPresenter::writePictures(const std::vector<QImage>& pictures, const std::string& directory,
                                                    const std::string& prefix) {
    QDir().mkpath(toQString(directory));
    std::vector<std::string> written;
    int n = 1;
    for (const QImage& picture : pictures) {
        const std::string path = directory + "/" + prefix + "-screen-" + std::to_string(n++) + ".png";
        if (savePicture(picture, path)) written.push_back(path);
    }
    return written;
}

std::vector<std::string> QtPresenter::writeScreenImages(const std::string& directory, const std::string& prefix) {
    auto pictures = composeScreens();
    auto written = writePictures(pictures, directory, prefix);
    buffers_->giveBack(std::move(pictures));
    return written;
}

std::vector<std::string> QtPresenter::writeDisplayImages(const std::string& directory, const std::string& prefix) {
    update();
    QCoreApplication::processEvents();
    QDir().mkpath(toQString(directory));
    std::vector<std::string> written;
    int n = 1;
    for (const auto& s : app_.screens()) {
        QScreen* screen = QGuiApplication::screenAt(QPoint(static_cast<int>(s->frame().midX()), static_cast<int>(s->frame().midY())));
        const std::string path = directory + "/" + prefix + "-display-" + std::to_string(n++) + ".png";
        if (!screen) continue;
        const QRect g = screen->geometry();
        const QPixmap shot = screen->grabWindow(0, 0, 0, g.width(), g.height());
        if (!shot.isNull() && savePicture(shot.toImage(), path)) written.push_back(path);
    }
    return written;
}

int QtPresenter::exec() { return QApplication::exec(); }
void QtPresenter::quit() { QCoreApplication::quit(); }

}  // namespace platform::ui::qt

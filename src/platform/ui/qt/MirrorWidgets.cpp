/*
 * Paints Qt widgets from the state of the views and windows they hold weakly. A paint event locks
 * that link, draws nothing if its target is gone, and otherwise reads colours, images and
 * selection afresh, so a change shows at the next repaint. Converted pictures are the exception:
 * they stay in ScaledBitmapCache until their key changes. Spinners repaint on a timer, and the
 * text browser marks the time in which it replaces its own document.
 */
#include "platform/ui/qt/MirrorWidgets.h"

#include "platform/ui/Layer.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/ProgressIndicator.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtRenderingService.h"

#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace platform::ui::qt {
namespace {

// Background, contents and border are painted in that order, so the border lies over the picture's
// edge. A view without a layer is left before layer() is asked for.
void paintLayer(QPainter& p, View& view, const QRectF& bounds, ScaledBitmapCache& contents) {
    if (!view.hasLayer()) return;
    Layer& layer = view.layer();
    const Appearance appearance = view.effectiveAppearance();
    const double radius = layer.cornerRadius();
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    if (auto bg = layer.backgroundColor()) {
        // A square layer is a plain rectangle: no path to rasterise.
        if (radius > 0) p.fillPath(shape, toQColor(*bg, appearance));
        else p.fillRect(bounds, toQColor(*bg, appearance));
    }
    if (!layer.contents().isNull()) {
        p.save();
        // The clip lasts only until the restore below; otherwise it would also cut the border and
        // what the caller paints next.
        if (layer.masksToBounds()) p.setClipPath(shape);
        const Image& source = layer.contents();
        // The picture is asked for at its own size, not that of the bounds. Centred, it is drawn
        // unscaled: 40 by 20 in bounds of 100 by 100 lands at (30, 40). With another gravity
        // drawImage stretches it to the bounds.
        const QImage image = contents.picture(source, std::nullopt, source.size(), view.displayRequests());
        QRectF target = bounds;
        if (layer.contentsGravity() == ContentsGravity::Center) {
            target = QRectF(bounds.center().x() - image.width() / 2.0, bounds.center().y() - image.height() / 2.0,
                            image.width(), image.height());
        }
        p.drawImage(target, image);
        p.restore();
    }
    if (layer.borderWidth() > 0) {
        p.setPen(QPen(toQColor(layer.borderColor(), appearance), layer.borderWidth()));
        p.drawPath(shape);
    }
}

void paintImage(QPainter& p, ImageView& view, const QRectF& bounds, ScaledBitmapCache& cache) {
    const Image image = view.image();
    if (image.isNull()) return;
    QSizeF size(image.size().width, image.size().height);
    // In bounds of 50 by 50, a 200 by 100 image becomes 50 by 25 under both proportional modes; a
    // 20 by 10 image grows to 50 by 25 under ProportionallyUpOrDown but keeps its size under
    // ProportionallyDown.
    switch (view.imageScaling()) {
        case ImageScaling::AxesIndependently: size = bounds.size(); break;
        case ImageScaling::ProportionallyUpOrDown: size.scale(bounds.size(), Qt::KeepAspectRatio); break;
        case ImageScaling::ProportionallyDown:
            if (size.width() > bounds.width() || size.height() > bounds.height()) size.scale(bounds.size(), Qt::KeepAspectRatio);
            break;
        case ImageScaling::None: break;
    }
    const QImage q = cache.picture(image, view.contentTintColor(), {size.width(), size.height()}, view.displayRequests());
    const QRectF target(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(), size.height());
    p.drawImage(target, q);
}

// The phase is a fraction of a full turn: 0.25 moves each spoke on by 90 degrees, clockwise since
// y grows downwards. Opacity rises with the spoke's number, from 0.25 of the colour's own at spoke
// 0 to about 0.91 at spoke 7, so the brightest spoke leads the turn.
void paintSpinner(QPainter& p, const QRectF& bounds, double phase, Appearance appearance) {
    const double side = std::min(bounds.width(), bounds.height());
    const QPointF c = bounds.center();
    const int spokes = 8;
    for (int i = 0; i < spokes; ++i) {
        const double angle = (static_cast<double>(i) / spokes + phase) * 2 * M_PI;
        const double fade = 0.25 + 0.75 * static_cast<double>(i) / spokes;
        QColor colour = toQColor(Color::system(SystemColor::SecondaryLabel), appearance);
        colour.setAlphaF(static_cast<float>(colour.alphaF() * fade));
        p.setPen(QPen(colour, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap));
        const QPointF inner(c.x() + std::cos(angle) * side * 0.22, c.y() + std::sin(angle) * side * 0.22);
        const QPointF outer(c.x() + std::cos(angle) * side * 0.45, c.y() + std::sin(angle) * side * 0.45);
        p.drawLine(inner, outer);
    }
}

}  // namespace

MirrorView::MirrorView(QWidget* parent, const std::shared_ptr<ScaledBitmaps>& bitmaps)
    : QWidget(parent), scaled_(bitmaps), layerContents_(bitmaps) {
    ticker_.setInterval(80);
    // A tick only asks for a repaint. The angle comes from clock_, so late or merged ticks make
    // the motion coarser but not slower.
    QObject::connect(&ticker_, &QTimer::timeout, this, [this] { update(); });
}

void MirrorView::setSpinning(bool spinning) {
    // A repeated call must not restart the clock, or a turning spinner would jump back to phase 0.
    if (spinning == ticker_.isActive()) return;
    if (spinning) {
        clock_.start();
        ticker_.start();
    } else {
        ticker_.stop();
    }
}

ScaledBitmapCache::ScaledBitmapCache(std::shared_ptr<ScaledBitmaps> shared) : shared_(std::move(shared)) {}

// Holds one entry, so alternating between two images would convert at each call. That is why
// MirrorView keeps one cache for its layer's contents and another for its image.
QImage ScaledBitmapCache::picture(const Image& image, const std::optional<Color>& tint, Size size,
                                  std::uint64_t redraws) {
    // A bitmap's pixels never change; a drawn picture's may, when its view says so.
    if (image.bitmap()) redraws = 0;
    const bool current = image == source_ && tint == tint_ && size == size_ && redraws == redraws_;
    // The second test covers a key that matches while no picture is held, as when the first
    // request equals the members' default values.
    if (!current || (!bitmap_ && drawn_.isNull())) {
        const Image shown = tint ? image.withTint(*tint) : image;
        // The copy shown before is let go first: the last view that held it
        // frees it before a new one is made.
        bitmap_.reset();
        drawn_ = QImage();
        if (shown.bitmap()) bitmap_ = shared_->picture(shown, size);
        else drawn_ = QtRenderingService::toQImage(shown, size);
        // The key keeps the image as passed in, not the tinted one, because the next call compares
        // its untinted argument.
        source_ = image;
        tint_ = tint;
        size_ = size;
        redraws_ = redraws;
    }
    return bitmap_ ? *bitmap_ : drawn_;
}

// Later steps cover earlier ones: a row's selection fill hides its layer, and the focus ring comes
// last.
void MirrorView::paintEvent(QPaintEvent*) {
    auto view = linkedView();
    if (!view) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const Appearance appearance = view->effectiveAppearance();
    paintLayer(p, *view, bounds, layerContents_);
    if (auto* row = dynamic_cast<TableRowView*>(view.get()); row && row->selected()) {
        p.fillRect(bounds, toQColor(Color::system(SystemColor::SelectedContentBackground), appearance));
    } else if (auto* cell = dynamic_cast<CollectionCellView*>(view.get()); cell && cell->selected()) {
        p.setPen(QPen(toQColor(Color::system(SystemColor::ControlAccent), appearance), 3));
        // The pen is 3 wide and centred on its path, so an inset of 1.5 keeps the whole stroke
        // inside the widget.
        p.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    if (auto* image = dynamic_cast<ImageView*>(view.get())) paintImage(p, *image, bounds, scaled_);
    if (dynamic_cast<ProgressIndicator*>(view.get())) {
        // One turn a second: 2250 ms gives phase 0.25. A stopped spinner rests at phase 0.
        const double phase = ticker_.isActive() ? std::fmod(static_cast<double>(clock_.elapsed()) / 1000.0, 1.0) : 0.0;
        paintSpinner(p, bounds, phase, appearance);
    }
    paintFocusRing(p, *view, appearance);
}

// A list or group with the keyboard focus shows it, as Qt's own controls do:
// its superview draws a ring just outside it, where its rows cannot cover it.
void MirrorView::paintFocusRing(QPainter& p, View& view, Appearance appearance) {
    const Window* w = view.window();
    auto* focused = w && w->isKey() ? dynamic_cast<View*>(w->firstResponder()) : nullptr;
    if (!focused || focused->superview() != &view) return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* link = dynamic_cast<ViewLink*>(child);
        // The key is compared as an address only. Requiring a MirrorView leaves out children that
        // are Qt controls, which show focus themselves.
        if (!link || link->key != focused || !dynamic_cast<MirrorView*>(child) || !child->isVisible()) continue;
        p.setPen(QPen(toQColor(Color::system(SystemColor::ControlAccent), appearance), 3));
        p.setBrush(Qt::NoBrush);
        // With a 3-wide pen on a path 2 outside the child, the stroke runs from 0.5 to 3.5 beyond
        // its edge, clear of what the child paints over its parent.
        p.drawRoundedRect(QRectF(child->geometry()).adjusted(-2, -2, 2, 2), 4, 4);
    }
}

MirrorSecureField::MirrorSecureField(QWidget* parent) : QWidget(parent) {
    // A plain QWidget takes no focus by default; this lets both Tab and a click give it.
    setFocusPolicy(Qt::StrongFocus);
    // No input method: what it composes would pass through Qt's strings.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void MirrorSecureField::paintEvent(QPaintEvent*) {
    auto view = linkedView();
    auto* field = dynamic_cast<SecureTextField*>(view.get());
    if (!field) return;
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (hasFocus()) frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    const QRect inside = rect().adjusted(6, 0, -6, 0);
    const QString bullets = toQString(field->displayedText());
    if (bullets.isEmpty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeading, toQString(field->placeholder()));
    } else {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(inside, Qt::AlignVCenter | Qt::AlignLeading, bullets);
    }
    if (hasFocus()) {
        // The caret follows the last bullet. With no bullets the advance is 0, so it stands at the
        // left inset, where a left-to-right placeholder begins.
        const int x = inside.left() + fontMetrics().horizontalAdvance(bullets);
        p.drawLine(x, inside.top() + 4, x, inside.bottom() - 4);
    }
}

void MirrorTextBrowser::showDocument(const QString& source, bool html) {
    shownSource = source;
    // Qt emits its change signals while the setter runs, so the flag must be up around it.
    // shownSource is already the new text when a handler runs.
    showing_ = true;
    if (html) setHtml(source);
    else setPlainText(source);
    showing_ = false;
}

MirrorTextBrowser::MirrorTextBrowser(QWidget* parent) : QTextBrowser(parent) {
    // With this off, a clicked link is only signalled and the browser does not navigate to it.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant MirrorTextBrowser::loadResource(int, const QUrl&) { return {}; }

MirrorWindow::MirrorWindow(std::shared_ptr<Window> window) : QWidget(nullptr), window_(window) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    dim_ = new QWidget(this);
    // Clicks pass through the shade to the widgets beneath it.
    dim_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A palette fill, not a style sheet: the window's first show would
    // otherwise parse and apply style-sheet rules for one flat colour.
    QPalette shade = dim_->palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 60));
    dim_->setPalette(shade);
    dim_->setAutoFillBackground(true);
    dim_->hide();
}

void MirrorWindow::setDimmed(bool dimmed) {
    if (dimmed) {
        // Size and stacking are renewed each time dimming is asked for, since the window may have
        // been resized or given new children, which Qt stacks on top.
        dim_->setGeometry(rect());
        dim_->raise();
    }
    dim_->setVisible(dimmed);
}

void MirrorWindow::paintEvent(QPaintEvent*) {
    auto w = window();
    if (!w) return;
    QPainter p(this);
    // Source mode replaces the pixels, alpha included, so a translucent background keeps its own
    // opacity instead of blending with what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), toQColor(w->backgroundColor(), w->effectiveAppearance()));
}

}  // namespace platform::ui::qt

/*
 * Carries out the toolkit's drawing calls on a borrowed QPainter. The fill, stroke, image and text
 * calls bracket their changes with save and restore, so pen, font, opacity and composition mode do
 * not leak into the next call. The clip calls leave their change in place until the caller
 * restores. Colours are resolved for the light appearance.
 */
#include "platform/ui/qt/QtCanvas.h"

#include "platform/ui/qt/QtConvert.h"
#include "platform/ui/qt/QtRenderingService.h"

#include <QPainterPath>

namespace platform::ui::qt {
namespace {

QPainter::CompositionMode modeOf(CompositeOperation op) {
    switch (op) {
        case CompositeOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
        // Source replaces what is there, alpha included, so a see-through colour makes the target
        // see-through.
        case CompositeOperation::Copy: return QPainter::CompositionMode_Source;
        case CompositeOperation::SourceOver: break;
    }
    return QPainter::CompositionMode_SourceOver;
}

}  // namespace

void QtCanvas::clipToOval(const Rect& r) {
    QPainterPath path;
    path.addEllipse(toQRectF(r));
    // Clips add up: each call can only narrow the region, and restoring an earlier state widens it
    // again.
    p_.setClipPath(path, Qt::IntersectClip);
}

void QtCanvas::clipToRoundedRect(const Rect& r, double rx, double ry) {
    QPainterPath path;
    path.addRoundedRect(toQRectF(r), rx, ry);
    p_.setClipPath(path, Qt::IntersectClip);
}

void QtCanvas::fill(const Rect& r, const Color& c, CompositeOperation op) {
    p_.save();
    p_.setCompositionMode(modeOf(op));
    p_.fillRect(toQRectF(r), toQColor(c, Appearance::Light));
    p_.restore();
}

void QtCanvas::strokeOval(const Rect& r, const Color& c, double lineWidth) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    // The line is centred on the edge: a width of 4 reaches 2 units outside the rectangle.
    p_.setPen(QPen(toQColor(c, Appearance::Light), lineWidth));
    p_.setBrush(Qt::NoBrush);
    p_.drawEllipse(toQRectF(r));
    p_.restore();
}

void QtCanvas::strokeRoundedRect(const Rect& r, double rx, double ry, const Color& c, double lineWidth) {
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setPen(QPen(toQColor(c, Appearance::Light), lineWidth));
    p_.setBrush(Qt::NoBrush);
    p_.drawRoundedRect(toQRectF(r), rx, ry);
    p_.restore();
}

void QtCanvas::drawImage(const Image& image, const Rect& r, CompositeOperation op, double opacity) {
    const QImage q = QtRenderingService::toQImage(image, r.size);
    p_.save();
    p_.setCompositionMode(modeOf(op));
    // Replaces the painter's opacity for this call instead of multiplying with it.
    p_.setOpacity(opacity);
    p_.drawImage(toQRectF(r), q);
    p_.restore();
}

void QtCanvas::drawText(const std::string& text, const Point& at, const Font& font, const Color& c) {
    p_.save();
    p_.setFont(toQFont(font));
    p_.setPen(toQColor(c, Appearance::Light));
    // The point is the left end of the text's baseline, not its top-left corner.
    p_.drawText(QPointF(at.x, at.y), toQString(text));
    p_.restore();
}

}  // namespace platform::ui::qt

/*
 * Adapts a borrowed painter to the Canvas interface: state and transform calls pass straight
 * through, and the rest are built from several painter calls.
 */
#pragma once
// The Canvas of images drawn on demand, over a QPainter.

#include "platform/ui/Canvas.h"

#include <QPainter>

namespace platform::ui::qt {

class QtCanvas final : public Canvas {
public:
    explicit QtCanvas(QPainter& painter) : p_(painter) {}

    void save() override { p_.save(); }
    void restore() override { p_.restore(); }
    void translate(double dx, double dy) override { p_.translate(dx, dy); }
    // Transforms combine with the current one: after translate(10, 0) and scale(2, 2), x = 5 lands
    // at 20.
    void scale(double sx, double sy) override { p_.scale(sx, sy); }
    void clipToOval(const Rect& r) override;
    void clipToRoundedRect(const Rect& r, double rx, double ry) override;
    void fill(const Rect& r, const Color& c, CompositeOperation op) override;
    void strokeOval(const Rect& r, const Color& c, double lineWidth) override;
    void strokeRoundedRect(const Rect& r, double rx, double ry, const Color& c, double lineWidth) override;
    void drawImage(const Image& image, const Rect& r, CompositeOperation op, double opacity) override;
    void drawText(const std::string& text, const Point& at, const Font& font, const Color& c) override;

private:
    // Not owned: the painter must outlive the canvas and be active while it draws.
    QPainter& p_;
};

}  // namespace platform::ui::qt

#pragma once
// What an image drawn on demand draws on. The Qt rendering service draws it
// with a painter; the fixed-metrics fake records the operations.

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <string>

namespace platform::ui {

class Image;

enum class CompositeOperation { SourceOver, SourceAtop, Copy };

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void clipToOval(const Rect& r) = 0;
    virtual void clipToRoundedRect(const Rect& r, double rx, double ry) = 0;
    virtual void fill(const Rect& r, const Color& c, CompositeOperation op = CompositeOperation::SourceOver) = 0;
    virtual void strokeOval(const Rect& r, const Color& c, double lineWidth) = 0;
    virtual void strokeRoundedRect(const Rect& r, double rx, double ry, const Color& c, double lineWidth) = 0;
    virtual void drawImage(const Image& image, const Rect& r, CompositeOperation op = CompositeOperation::SourceOver,
                           double opacity = 1.0) = 0;
    virtual void drawText(const std::string& text, const Point& at, const Font& font, const Color& c) = 0;
};

}  // namespace platform::ui

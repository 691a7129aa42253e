/*
 * Formats points, sizes and rectangles as text; the recording canvas stores the point and
 * rectangle forms, so changing them changes its output.
 */
#include "platform/ui/Geometry.h"

#include <fmt/format.h>

namespace platform::ui {

std::string toString(const Point& p) { return fmt::format("({}, {})", p.x, p.y); }
std::string toString(const Size& s) { return fmt::format("{} x {}", s.width, s.height); }
std::string toString(const Rect& r) {
    return fmt::format("({}, {}, {}, {})", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

}  // namespace platform::ui

/*
 * Decides whether windows need a shape mask, and builds the mask's outline from rows of pixels.
 * The decision comes from the test override if there is one, then from the remembered answer, and
 * the server is asked only when neither is set; one mutex guards both values. The outline is pure
 * geometry and shares no state with the decision.
 */
#include "platform/ui/qt/WindowShape.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::ui::qt::WindowShape {
namespace {

std::mutex gMutex;
std::optional<bool> gOverride;
std::optional<bool> gAnswer;

// Whether a compositing manager owns the default screen's selection.
bool compositorRunning(xcb_connection_t* connection) {
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string text(display);
        // In ":0.1" the dot follows the colon and the screen is 1; in "host.name:0" it comes
        // before, so the screen stays 0.
        if (auto dot = text.rfind('.'); dot != std::string::npos && dot > text.rfind(':'))
            screen = std::atoi(text.c_str() + dot + 1);
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    // xcb hands over replies allocated with malloc, so the caller frees them; free accepts null.
    std::free(owner);
    std::free(atom);
    return owned;
}

bool askServer() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !compositorRunning(connection);
}

}  // namespace

bool plainXServer() {
    std::lock_guard lock(gMutex);
    if (gOverride) return *gOverride;
    if (!gAnswer) gAnswer = askServer();
    return *gAnswer;
}

void setPlainXServerForTesting(std::optional<bool> plain) {
    std::lock_guard lock(gMutex);
    gOverride = plain;
}

QRegion roundedOutline(QSize size, double radius) {
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0) return {};
    // Corners cannot exceed half of either side: a 10 by 40 window with radius 20 gets 5.
    const double r = std::min({radius, width / 2.0, height / 2.0});
    if (r <= 0) return QRegion(0, 0, width, height);
    const int band = static_cast<int>(std::ceil(r));
    // The middle in one piece, then each row of the top and bottom bands
    // inset by where the corner's circle crosses the row's centre line.
    QRegion region(0, band, width, std::max(0, height - 2 * band));
    for (int row = 0; row < band; ++row) {
        // With r = 4, row 0 has dy = 3.5 and dx = 4 - sqrt(3.75), about 2.06, so the inset is 2;
        // row 3 rounds to 0.
        const double dy = r - (row + 0.5);
        const double dx = dy > 0 ? r - std::sqrt(std::max(0.0, r * r - dy * dy)) : 0;
        const int inset = static_cast<int>(std::lround(dx));
        const int rowWidth = width - 2 * inset;
        if (rowWidth <= 0) continue;
        region += QRect(inset, row, rowWidth, 1);
        // Mirrors the row at the bottom. In an odd height the two may meet on the same row, which
        // the union absorbs.
        region += QRect(inset, height - 1 - row, rowWidth, 1);
    }
    return region;
}

}  // namespace platform::ui::qt::WindowShape

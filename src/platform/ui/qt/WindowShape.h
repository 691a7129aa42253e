#pragma once
// The outline of a rounded window for an X server without a compositing
// manager. There a translucent window's clear corners are not blended with
// what lies behind: they show black. A shape mask of the rounded outline cuts
// them away instead. With a compositor, or on another platform, windows keep
// no mask and their corners stay smooth.

#include <QRegion>
#include <QSize>

#include <optional>

namespace platform::ui::qt::WindowShape {

// Whether windows need the mask: Qt runs on X11 ("xcb") and no compositing
// manager owns the screen's "_NET_WM_CM_S<n>" selection. Asked of the server
// once per process.
bool plainXServer();
// Tests decide the answer (nothing: ask the server again).
void setPlainXServerForTesting(std::optional<bool> plain);

// The pixels of a `size` rectangle with corners of `radius` rounded off, row
// by row; the whole rectangle for radius 0.
QRegion roundedOutline(QSize size, double radius);

}  // namespace platform::ui::qt::WindowShape

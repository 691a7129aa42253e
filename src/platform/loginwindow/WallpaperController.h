#pragma once
// The login window's wallpaper of one display, as a drawing layer that a view
// can host. It is made from the display's UUID and a wallpaper style. The
// layer is empty until the wallpaper is ready; fence() reports that moment:
// its completion runs once, on the main queue, after the layer shows the
// display's wallpaper (or stays empty when the desktop-picture service has
// none). A pending fence keeps the controller alive until it completes.
// Main thread, except that the layer may be read anywhere the toolkit allows.

#include "platform/ui/Layer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Screen;
}

namespace platform::loginwindow {

class WallpaperController : public std::enable_shared_from_this<WallpaperController> {
    struct Token {};

public:
    static std::shared_ptr<WallpaperController> make(std::string displayUUID, int style);
    WallpaperController(Token, std::string displayUUID, int style);

    const std::string& displayUUID() const { return displayUUID_; }
    int style() const { return style_; }
    const std::shared_ptr<ui::Layer>& layer() const { return layer_; }

    void fence(std::function<void()> completion);

private:
    // The numbered screen with this controller's display UUID, among the
    // application's screens now.
    const ui::Screen* screen() const;

    std::string displayUUID_;
    int style_;
    std::shared_ptr<ui::Layer> layer_;
};

}  // namespace platform::loginwindow

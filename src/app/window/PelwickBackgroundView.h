#pragma once
// The container view of a shield window for its wallpaper layer and its plain
// grey background. It serves as a plain container; the wallpaper controller it
// keeps belongs to the login-window interface kit and is only held here.

#include "platform/ui/View.h"

#include <memory>

class PelwickBackgroundView : public platform::ui::View {
public:
    explicit PelwickBackgroundView(platform::ui::Rect frame = {}) : platform::ui::View(frame) {}

    const std::shared_ptr<void>& wallpaperController() const { return wallpaperController_; }
    void setWallpaperController(std::shared_ptr<void> controller) { wallpaperController_ = std::move(controller); }

    std::string kindName() const override { return "PelwickBackgroundView"; }

private:
    std::shared_ptr<void> wallpaperController_;
};

#include "accounts/HXAvatarProvider.h"

#include "accounts/LocalUserAccountManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RenderingService.h"

HXAvatarDetails::HXAvatarDetails(std::string name, std::string pose, platform::ui::Color backgroundColor,
                                 platform::ui::Size size, std::string accessibilityLabel)
    : name_(std::move(name)),
      pose_(std::move(pose)),
      backgroundColor_(backgroundColor),
      size_(size),
      accessibilityLabel_(std::move(accessibilityLabel)) {}

namespace {

// A stock picture, as bytes for the account and as an image for the pane
// (nothing to show where the toolkit cannot load it).
struct StockPicture {
    std::optional<platform::Data> data;
    std::optional<platform::ui::Image> image;
};

StockPicture pickStockPicture() {
    StockPicture picture;
    const auto path = LocalUserAccountManager::pickUserPicturePath();
    if (!path) return picture;
    picture.data = LocalUserAccountManager::userPictureDataAtPath(*path);
    if (!picture.data) return picture;
    if (auto* app = platform::ui::Application::current()) picture.image = app->rendering().loadImage(path->string());
    return picture;
}

}  // namespace

std::vector<HXAvatar> HXAvatarProvider::render(const std::vector<HXAvatarDetails>& specifications) {
    std::vector<HXAvatar> avatars;
    avatars.reserve(specifications.size());
    for (const auto& details : specifications) {
        const platform::ui::Color colour = details.backgroundColor();
        // Without the avatar kit every entry takes a stock picture, drawn in the entry's circle.
        auto stock = pickStockPicture();
        auto image = platform::ui::Image::drawn(
            details.size(),
            [colour, stockImage = stock.image](platform::ui::Canvas& canvas, const platform::ui::Rect& rect) {
                canvas.save();
                canvas.clipToOval(rect);
                canvas.fill(rect, platform::ui::Color::white());
                canvas.fill(rect, colour);
                if (stockImage) canvas.drawImage(*stockImage, rect);
                canvas.restore();
            },
            details.name());
        avatars.push_back({std::move(image), std::move(stock.data), details.accessibilityLabel()});
    }
    return avatars;
}

void HXAvatarProvider::createAvatarsWithSpecifications(std::vector<HXAvatarDetails> specifications,
                                                       Completion completion) const {
    platform::DispatchQueue::global(platform::QoS::UserInitiated)
        ->async([specifications = std::move(specifications), completion = std::move(completion)] {
            completion(render(specifications));
        });
}

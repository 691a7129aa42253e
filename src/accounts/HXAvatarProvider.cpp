#include "accounts/HXAvatarProvider.h"

#include "accounts/LocalUserAccountManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Canvas.h"

HXAvatarDetails::HXAvatarDetails(std::string name, std::string pose, platform::ui::Color backgroundColor,
                                 platform::ui::Size size, std::string accessibilityLabel)
    : name_(std::move(name)),
      pose_(std::move(pose)),
      backgroundColor_(backgroundColor),
      size_(size),
      accessibilityLabel_(std::move(accessibilityLabel)) {}

std::vector<HXAvatar> HXAvatarProvider::render(const std::vector<HXAvatarDetails>& specifications) {
    std::vector<HXAvatar> avatars;
    avatars.reserve(specifications.size());
    for (const auto& details : specifications) {
        const platform::ui::Color colour = details.backgroundColor();
        auto image = platform::ui::Image::drawn(
            details.size(),
            [colour](platform::ui::Canvas& canvas, const platform::ui::Rect& rect) {
                canvas.save();
                canvas.clipToOval(rect);
                canvas.fill(rect, platform::ui::Color::white());
                canvas.fill(rect, colour);
                canvas.restore();
            },
            details.name());
        avatars.push_back({std::move(image), LocalUserAccountManager::randomUserPictureData(),
                           details.accessibilityLabel()});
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

#include "accounts/HXAvatarProvider.h"

#include "accounts/LocalUserAccountManager.h"
#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RenderingService.h"

#include <cctype>

HXAvatarDetails::HXAvatarDetails(std::string name, std::string pose, platform::ui::Color backgroundColor,
                                 platform::ui::Size size, std::string accessibilityLabel)
    : name_(std::move(name)),
      pose_(std::move(pose)),
      backgroundColor_(backgroundColor),
      size_(size),
      accessibilityLabel_(std::move(accessibilityLabel)) {}

namespace {

// A stock picture, as bytes for the account, as an image for the pane
// (nothing to show where the toolkit cannot load it), and the name of what it
// shows.
struct StockPicture {
    std::optional<platform::Data> data;
    std::optional<platform::ui::Image> image;
    std::string label;
};

StockPicture stockPictureAt(const std::filesystem::path& path) {
    StockPicture picture;
    picture.data = LocalUserAccountManager::userPictureDataAtPath(path);
    if (!picture.data) return picture;
    if (auto* app = platform::ui::Application::current()) picture.image = app->rendering().loadImage(path.string());
    picture.label = HXAvatarProvider::stockPictureLabel(path);
    return picture;
}

// The stock pictures for `count` entries: distinct while there are enough,
// starting at a randomly picked one.
std::vector<std::filesystem::path> stockPicturesFor(std::size_t count) {
    const auto all = LocalUserAccountManager::stockUserPicturePaths();
    std::vector<std::filesystem::path> chosen;
    if (all.empty() || count == 0) return chosen;
    const std::size_t start = LocalUserAccountManager::pickUserPictureIndex(all.size());
    for (std::size_t i = 0; i < count; ++i) chosen.push_back(all[(start + i) % all.size()]);
    return chosen;
}

}  // namespace

std::string HXAvatarProvider::stockPictureLabel(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    std::string key = "USER_PICTURE_";
    for (unsigned char c : stem) key.push_back(static_cast<char>(std::toupper(c)));
    const std::string named = PelwickStrings::localizedOrEmpty(key);
    return named.empty() ? stem : named;
}

std::vector<HXAvatar> HXAvatarProvider::render(const std::vector<HXAvatarDetails>& specifications) {
    std::vector<HXAvatar> avatars;
    avatars.reserve(specifications.size());
    const auto stockPaths = stockPicturesFor(specifications.size());
    for (std::size_t i = 0; i < specifications.size(); ++i) {
        const auto& details = specifications[i];
        const platform::ui::Color colour = details.backgroundColor();
        // Without the avatar kit every entry takes a stock picture, drawn in
        // the entry's circle and named by what it shows, not by the sticker
        // the entry asked for.
        auto stock = i < stockPaths.size() ? stockPictureAt(stockPaths[i]) : StockPicture{};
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
        std::string label = stock.data ? stock.label : details.accessibilityLabel();
        avatars.push_back({std::move(image), std::move(stock.data), std::move(label)});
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

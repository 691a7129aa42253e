#pragma once
// The ready-made pictures the create-account pane offers. HXAvatarDetails
// describes one picture; HXAvatarProvider renders a list of them. This
// system has no animated-avatar kit, so every picture is a stock user
// picture (the stock folder of LocalUserAccountManager, a different one per
// entry while there are enough, starting at a random one) shown as a circle
// in the description's colour. A screen reader reads what the picture shows
// (the stock picture's name); only an entry without any stock picture keeps
// the description's label.
//
// createAvatarsWithSpecifications returns at once; the work runs on a global
// queue and the completion is called there with one picture per description,
// in order. Callers move to the main thread themselves.

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class HXAvatarDetails {
public:
    HXAvatarDetails(std::string name, std::string pose, platform::ui::Color backgroundColor, platform::ui::Size size,
                    std::string accessibilityLabel);

    const std::string& name() const { return name_; }
    const std::string& pose() const { return pose_; }
    const platform::ui::Color& backgroundColor() const { return backgroundColor_; }
    platform::ui::Size size() const { return size_; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }

private:
    std::string name_;
    std::string pose_;
    platform::ui::Color backgroundColor_;
    platform::ui::Size size_;
    std::string accessibilityLabel_;
};

// One rendered picture: what is drawn, the bytes stored with the account
// (nothing when no stock picture exists), and its spoken name.
struct HXAvatar {
    platform::ui::Image image;
    std::optional<platform::Data> data;
    std::string accessibilityLabel;
};

class HXAvatarProvider {
public:
    using Completion = std::function<void(std::vector<HXAvatar>)>;
    void createAvatarsWithSpecifications(std::vector<HXAvatarDetails> specifications, Completion completion) const;
    // The same work, on the caller's thread.
    static std::vector<HXAvatar> render(const std::vector<HXAvatarDetails>& specifications);
    // What a stock picture shows, as a screen reader says it: the string
    // table's "USER_PICTURE_<NAME>" for the file named <Name>, else the name.
    static std::string stockPictureLabel(const std::filesystem::path& path);
};

#pragma once
// One page of the tour of new features: a cover page has a title and a body,
// a feature page only a body. The picture is a PNG file in the showcase's
// private folder. Pages compare by value.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::showcase {

struct ShowcaseContext {
    std::string identifier;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::filesystem::path imagePath;
    // How long the player shows the page before it moves on, in seconds.
    double duration = 5.0;

    bool operator==(const ShowcaseContext&) const = default;
    // For logs only.
    std::string description() const { return "<ShowcaseContext " + identifier + ">"; }
};

}  // namespace platform::showcase

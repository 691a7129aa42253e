#pragma once
// The small safety-and-handling notice the country pane embeds when the
// region guessed for the machine requires it: an icon, a title, a
// description and Learn More, which opens the full notice in a sheet on the
// pane's window. Built in code; main thread.

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Window;
}

class SafetyAndHandlingMiniView : public platform::ui::View {
public:
    static constexpr const char* kIdentifier = "SafetyAndHandlingMiniView";
    static constexpr const char* kLearnMoreButton = "SafetyAndHandlingLearnMoreButton";
    static constexpr double kImageSize = 24;
    static constexpr double kInset = 12;
    static constexpr double kPopupWidth = 472;
    static constexpr double kPopupHeight = 480;

    static std::shared_ptr<SafetyAndHandlingMiniView> make(std::string language, std::optional<std::string> guessedRegion);

    const std::string& language() const { return language_; }
    const std::optional<std::string>& guessedRegion() const { return guessedRegion_; }
    void learnMorePressed();
    // The sheet of the last Learn More, if any.
    std::shared_ptr<platform::ui::Window> informationalViewHost() const { return host_; }
    std::string kindName() const override { return "SafetyAndHandlingMiniView"; }

    SafetyAndHandlingMiniView(std::string language, std::optional<std::string> guessedRegion);

private:
    void build();

    std::string language_;
    std::optional<std::string> guessedRegion_;
    std::shared_ptr<platform::ui::Window> host_;
};

#pragma once
// The small safety-and-handling notice the country pane embeds when the
// machine's guessed region requires it: the notice text for a language and
// a region, read by a screen reader as one static text.

#include "platform/ui/View.h"

#include <optional>
#include <string>

class SafetyAndHandlingMiniView : public platform::ui::View {
public:
    static constexpr const char* kIdentifier = "SafetyAndHandlingMiniView";

    SafetyAndHandlingMiniView(std::optional<std::string> languageCode, std::optional<std::string> regionCode);

    const std::optional<std::string>& regionCode() const { return regionCode_; }
    std::string kindName() const override { return "SafetyAndHandlingMiniView"; }

private:
    std::optional<std::string> regionCode_;
};

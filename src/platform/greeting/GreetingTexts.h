#pragma once
// The texts of the greeting and welcome animations: the word "hello" and the
// word "welcome" in each language the animations know, the provider's own
// string table (key "CONTINUE_BUTTON", the label of the welcome view's
// button, per language), and each language's writing direction. Languages
// are named by their identifiers ("en", "pt-BR", "zh-Hans"); a lookup tries
// the identifier, then its language alone. Any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::greeting {

enum class WritingDirection { LeftToRight, RightToLeft };

struct GreetingLanguage {
    std::string identifier;
    std::string hello;
    std::string welcome;
    std::string continueTitle;
    WritingDirection direction = WritingDirection::LeftToRight;
};

class GreetingTexts {
public:
    // The provider's own string table.
    static constexpr const char* kTableName = "Localizable";
    static constexpr const char* kContinueButtonKey = "CONTINUE_BUTTON";

    // Every language, in the order the greeting shows them.
    static const std::vector<GreetingLanguage>& languages();
    // The language for an identifier; nothing when the animations do not know it.
    static const GreetingLanguage* find(std::string_view identifier);
    // The text of `key` in the provider's table for `language`, falling back
    // to English; nothing for an unknown key.
    static std::optional<std::string> localizedString(std::string_view key, std::string_view language);
    // A language's default writing direction; left to right when unknown.
    static WritingDirection writingDirection(std::string_view language);
};

}  // namespace platform::greeting

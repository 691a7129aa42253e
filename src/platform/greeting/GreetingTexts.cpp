/*
 * Answers lookups from one fixed table of words, button titles and writing directions. find() does
 * the matching for both localizedString() and writingDirection(), which differ in their fallback:
 * English text for the one, left to right for the other. The table is built on first use and not
 * changed afterwards, so the pointers and references handed out stay valid.
 */
#include "platform/greeting/GreetingTexts.h"

namespace platform::greeting {

namespace {

constexpr auto LTR = WritingDirection::LeftToRight;
constexpr auto RTL = WritingDirection::RightToLeft;

// Kept to scripts the interface font draws.
const std::vector<GreetingLanguage>& table() {
    // Allocated once and never destroyed, so entries can still be used while static destructors
    // run. The row order is the order in which the greeting shows the languages.
    static const auto* list = new std::vector<GreetingLanguage>{
        {"en", "hello", "welcome", "Continue", LTR},
        {"fr", "bonjour", "bienvenue", "Continuer", LTR},
        {"de", "hallo", "willkommen", "Weiter", LTR},
        {"es", "hola", "bienvenido", "Continuar", LTR},
        {"it", "ciao", "benvenuto", "Continua", LTR},
        {"pt", "olá", "bem-vindo", "Continuar", LTR},
        {"nl", "hallo", "welkom", "Doorgaan", LTR},
        {"sv", "hej", "välkommen", "Fortsätt", LTR},
        {"pl", "cześć", "witaj", "Dalej", LTR},
        {"tr", "merhaba", "hoş geldiniz", "Devam", LTR},
        {"el", "γειά σου", "καλώς ήρθατε", "Συνέχεια", LTR},
        {"ru", "привет", "добро пожаловать", "Продолжить", LTR},
        {"uk", "привіт", "ласкаво просимо", "Продовжити", LTR},
        {"ar", "مرحبا", "أهلاً وسهلاً", "متابعة", RTL},
        {"he", "שלום", "ברוכים הבאים", "המשך", RTL},
        {"vi", "xin chào", "chào mừng", "Tiếp tục", LTR},
        {"id", "halo", "selamat datang", "Lanjutkan", LTR},
        {"haw", "aloha", "e komo mai", "Hoʻomau", LTR},
    };
    return *list;
}

// Cuts at the first separator of either style: "zh-Hans-CN" gives "zh", and "fr_CA" gives "fr".
std::string_view languageOnly(std::string_view identifier) {
    const auto cut = identifier.find_first_of("-_");
    return cut == std::string_view::npos ? identifier : identifier.substr(0, cut);
}

}  // namespace

const std::vector<GreetingLanguage>& GreetingTexts::languages() { return table(); }

const GreetingLanguage* GreetingTexts::find(std::string_view identifier) {
    for (const auto& language : table())
        if (language.identifier == identifier) return &language;
    // The full identifier is tried first, so a regional row would win over its base language.
    // "pt-BR" has no row and falls back to "pt"; "zh-Hans" ends with nullptr because "zh" has
    // none. Matching is case-sensitive.
    const auto base = languageOnly(identifier);
    for (const auto& language : table())
        if (language.identifier == base) return &language;
    return nullptr;
}

std::optional<std::string> GreetingTexts::localizedString(std::string_view key, std::string_view language) {
    if (key != kContinueButtonKey) return std::nullopt;
    const auto* found = find(language);
    // The result is used unchecked below, so the table must keep its "en" row.
    if (!found) found = find("en");
    return found->continueTitle;
}

WritingDirection GreetingTexts::writingDirection(std::string_view language) {
    const auto* found = find(language);
    return found ? found->direction : WritingDirection::LeftToRight;
}

}  // namespace platform::greeting

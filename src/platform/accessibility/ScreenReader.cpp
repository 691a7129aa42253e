/*
 * Answers each question by reading a property list afresh, so a change to the file shows at the
 * next call. Whatever is missing or of the wrong type falls through to the negative answer: false,
 * null or no path.
 */
#include "platform/accessibility/ScreenReader.h"

#include "platform/accessibility/ScreenReaderTutorial.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::accessibility {
namespace {

std::optional<Value> facts() {
    return fs::readPropertyListFile(ScreenReader::machineFilePath(),
                                    {.noFollow = false, .rootType = Value::Type::Dictionary});
}

bool flag(const char* key) {
    // `value` points into `read`, so the dictionary has to stay in a local until the answer is
    // worked out.
    const auto read = facts();
    const Value* value = read ? read->find(key) : nullptr;
    return value && value->boolValue().value_or(false);
}

// "pt-BR", "pt_BR" and "pt" all speak "pt".
std::string languageOf(const std::string& locale) { return locale.substr(0, locale.find_first_of("-_@")); }

}  // namespace

std::filesystem::path ScreenReader::machineFilePath() {
    return fs::underRoot("/var/lib/arvenel/services/screenreader.plist");
}

bool ScreenReader::supportsLocale(const std::string& locale) {
    const auto read = facts();
    const Value* languages = read ? read->find(kLanguagesKey) : nullptr;
    const Array* list = languages ? languages->arrayValue() : nullptr;
    if (!list || locale.empty()) return false;
    // Only the language part is compared, and exactly: "fr_FR" becomes "fr" and matches an entry
    // "fr". An entry "pt-BR" would never match, since the locale is cut to "pt" first.
    const std::string language = languageOf(locale);
    for (const Value& entry : *list)
        if (const std::string* code = entry.stringValue(); code && *code == language) return true;
    return false;
}

bool ScreenReader::isRunning() { return flag(kRunningKey); }

std::shared_ptr<ScreenReaderTutorialBundle> ScreenReader::loadTutorialBundle() {
    // The flag alone decides; each successful call makes a new bundle object.
    if (!flag(kTutorialKey)) return nullptr;
    return std::make_shared<ScreenReaderTutorialBundle>();
}

// A relative path is turned down: "intro.plist" gives nothing, while "/intro.plist" is mapped
// under the root. Whether a file exists there is not checked here, so a caller must be ready for
// opening it to fail.
std::optional<std::filesystem::path> ScreenReader::introductionPath() {
    const auto read = facts();
    const Value* path = read ? read->find(kIntroductionKey) : nullptr;
    const std::string* text = path ? path->stringValue() : nullptr;
    // Only an absolute path is taken, and only under the root.
    if (!text || text->empty() || text->front() != '/') return std::nullopt;
    return fs::underRoot(*text);
}

}  // namespace platform::accessibility

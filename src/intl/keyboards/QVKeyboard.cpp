#include "intl/keyboards/QVKeyboard.h"

#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/inputsources/InputSourceService.h"

#include <fmt/format.h>

using platform::inputsources::InputSource;
using platform::inputsources::InputSourceType;

namespace {

// Script codes of the sources, by the script their languages are written in.
std::int64_t scriptCodeOf(const InputSource& source) {
    if (source.asciiCapable) return 0;
    const std::string language = source.languages.empty() ? std::string() : source.languages.front();
    if (language.rfind("ja", 0) == 0) return 1;
    if (language.rfind("zh-Hant", 0) == 0 || language.rfind("yue", 0) == 0) return 2;
    if (language.rfind("ko", 0) == 0) return 3;
    if (language.rfind("zh", 0) == 0) return 25;
    return 7;
}

}  // namespace

QVKeyboard QVKeyboard::keyboardWithInputSource(const InputSource& source) {
    platform::Dictionary info;
    if (source.localizedName.empty()) return QVKeyboard(info);
    info["LocalizedName"] = source.localizedName;
    info["ResName"] = source.localizedName;
    if (source.identifier.empty()) return QVKeyboard(info);
    info["sourceID"] = source.identifier;
    if (!source.languages.empty()) info["intendedLang"] = source.languages.front();
    info["ScriptID"] = scriptCodeOf(source);
    info["BundleID"] = source.bundleID.empty() ? std::string("corvane.keylayout") : source.bundleID;
    if (source.type == InputSourceType::KeyboardLayout) {
        if (source.layoutNumber) info["ResID"] = *source.layoutNumber;
    } else {
        info["ResID"] = 0;
    }
    if (!source.iconName.empty()) info["Icon"] = source.iconName;
    info["inputRef"] = source.identifier;
    return QVKeyboard(info);
}

std::string QVKeyboard::text(const char* key) const {
    auto it = keyboardInfo_.find(key);
    const std::string* value = it == keyboardInfo_.end() ? nullptr : it->second.stringValue();
    return value ? *value : std::string();
}

std::optional<std::int64_t> QVKeyboard::number(const char* key) const {
    auto it = keyboardInfo_.find(key);
    if (it == keyboardInfo_.end()) return std::nullopt;
    return it->second.integerValue();
}

std::string QVKeyboard::description() const {
    auto show = [](const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : std::string("(null)"); };
    return fmt::format("{} (resID={}, scriptID={}, bundleID={})", englishName(), show(resID()), show(scriptID()),
                       bundleID().empty() ? std::string("(null)") : bundleID());
}

bool operator==(const QVKeyboard& a, const QVKeyboard& b) {
    return a.scriptID() == b.scriptID() && a.bundleID() == b.bundleID() && a.resID() == b.resID() &&
           a.sourceID() == b.sourceID();
}

void QVKeyboard::savePrefs(const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                           const platform::inputsources::InputSourceService& service) {
    if (!daemon) {
        intl::logMultilingual("Setting machine input-source preferences failed: no daemon");
        return;
    }
    daemon->writeMachineDefaults(platform::Value(service.machineSnapshot()),
                                 platform::inputsources::InputSourceService::kDomain, [](bool success) {
                                     intl::logMultilingual(success ? "Setting machine input-source preferences succeeded"
                                                                   : "Setting machine input-source preferences failed");
                                 });
}

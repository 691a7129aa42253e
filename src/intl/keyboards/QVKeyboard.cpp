/*
 * Wraps input sources as keyboard records, which are dictionaries of names and codes, and uses
 * them to change what is enabled and selected. Records are built from a source by
 * keyboardWithInputSource, gathered once per process by allKeyboards and found again by identifier
 * or number. setKeyboard swaps one source for another, while selectInputModeAtIndices turns the
 * modes of one input method on and off. The gathered list, the current keyboard and the
 * default-source flag are shared by the whole process under one mutex.
 */
#include "intl/keyboards/QVKeyboard.h"

#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/inputsources/InputSourceService.h"

#include "platform/locale/LanguageInfo.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <mutex>

using platform::inputsources::InputSource;
using platform::inputsources::InputSourceService;
using platform::inputsources::InputSourceType;

namespace {

// Script codes of the sources, by the script their languages are written in.
std::int64_t scriptCodeOf(const InputSource& source) {
    // ASCII-capable sources get 0 whatever their language. The order of the tests matters:
    // "zh-Hant" must come before bare "zh", so that "zh-Hant" gives 2 and "zh-Hans" gives 25. A
    // source that matches none of them, or lists no language, gives 7.
    if (source.asciiCapable) return 0;
    const std::string language = source.languages.empty() ? std::string() : source.languages.front();
    if (language.rfind("ja", 0) == 0) return 1;
    if (language.rfind("zh-Hant", 0) == 0 || language.rfind("yue", 0) == 0) return 2;
    if (language.rfind("ko", 0) == 0) return 3;
    if (language.rfind("zh", 0) == 0) return 25;
    return 7;
}

bool isInputMethodType(InputSourceType type) {
    return type == InputSourceType::InputMethodWithModes || type == InputSourceType::InputMethodWithoutModes;
}

bool isChineseMethod(const std::string& identifier) {
    return identifier == "corvane.inputmethod.SCIM" || identifier == "corvane.inputmethod.TCIM" ||
           identifier == "corvane.inputmethod.TYIM";
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// What the process keeps of keyboards, beside the records themselves.
struct ProcessKeyboards {
    // Guards the three fields below. It is not recursive, so code that holds it must not call
    // allKeyboards, currentKeyboard or anything that reaches them.
    std::mutex mutex;
    // Unset until the first allKeyboards call and then kept, so a source that appears later is not
    // in it.
    std::optional<std::vector<QVKeyboard>> all;
    std::optional<QVKeyboard> current;
    bool defaultInputSourceSet = false;
};

ProcessKeyboards& processKeyboards() {
    static ProcessKeyboards keyboards;
    return keyboards;
}

}  // namespace

struct QVKeyboard::ModeCache {
    // Lets modes() fill the vector once even when several threads ask. A once_flag cannot be
    // copied, which is why the record holds this struct through a pointer.
    std::once_flag once;
    std::vector<InputSource> modes;
};

QVKeyboard::QVKeyboard(platform::Dictionary keyboardInfo)
    : keyboardInfo_(std::move(keyboardInfo)), modeCache_(std::make_shared<ModeCache>()) {}

QVKeyboard QVKeyboard::keyboardWithInputSource(const InputSource& source) {
    platform::Dictionary info;
    // A source without a name gives an empty record, and one without an identifier gives names
    // only. Neither has an inputRef entry, so setKeyboard returns without changing anything for
    // them.
    if (source.localizedName.empty()) return QVKeyboard(info);
    info["LocalizedName"] = source.localizedName;
    info["ResName"] = source.localizedName;
    if (source.identifier.empty()) return QVKeyboard(info);
    info["sourceID"] = source.identifier;
    if (!source.languages.empty()) info["intendedLang"] = source.languages.front();
    info["ScriptID"] = scriptCodeOf(source);
    info["BundleID"] = source.bundleID.empty() ? std::string("corvane.keylayout") : source.bundleID;
    // A layout without a number leaves ResID out instead of writing 0. Everything else gets 0, so
    // that number does not tell input methods apart.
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
    // A missing key and a value that is not a string both come back as the empty string, so
    // callers test for empty only.
    const std::string* value = it == keyboardInfo_.end() ? nullptr : it->second.stringValue();
    return value ? *value : std::string();
}

std::optional<std::int64_t> QVKeyboard::number(const char* key) const {
    auto it = keyboardInfo_.find(key);
    // Absent is kept apart from 0, because 0 is a real value for both ScriptID and ResID.
    if (it == keyboardInfo_.end()) return std::nullopt;
    return it->second.integerValue();
}

std::string QVKeyboard::description() const {
    auto show = [](const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : std::string("(null)"); };
    return fmt::format("{} (resID={}, scriptID={}, bundleID={})", englishName(), show(resID()), show(scriptID()),
                       bundleID().empty() ? std::string("(null)") : bundleID());
}

bool QVKeyboard::isEqual(const QVKeyboard& other) const {
    // Records without a script or a bundle equal nothing, not even themselves. ResID is compared
    // as an optional, so two records that both lack it can still be equal.
    if (!scriptID() || bundleID().empty() || !other.scriptID() || other.bundleID().empty()) return false;
    return scriptID() == other.scriptID() && bundleID() == other.bundleID() && resID() == other.resID();
}

void QVKeyboard::savePrefs(const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                           const platform::inputsources::InputSourceService& service) {
    if (!daemon) {
        intl::logMultilingual("Setting machine input-source preferences failed: no daemon");
        return;
    }
    // The outcome is only logged; the caller is not told whether the write succeeded.
    daemon->writeMachineDefaults(platform::Value(service.machineSnapshot()),
                                 platform::inputsources::InputSourceService::kDomain, [](bool success) {
                                     intl::logMultilingual(success ? "Setting machine input-source preferences succeeded"
                                                                   : "Setting machine input-source preferences failed");
                                 });
}

std::optional<QVKeyboard> QVKeyboard::keyboardWithInputSource(const InputSourceService& service,
                                                             const InputSource& source) {
    // A mode is represented by the method that owns it: the mode's identifier leads to the
    // method's identifier, then to its source, then to a record. If either lookup fails there is
    // no record, rather than one for the bare mode.
    if (source.type != InputSourceType::InputMode) return keyboardWithInputSource(source);
    const auto method = inputMethodForInputMode(service, source.identifier);
    if (!method) return std::nullopt;
    const auto methodSource = service.sourceWithIdentifier(*method);
    if (!methodSource) return std::nullopt;
    return keyboardWithInputSource(*methodSource);
}

bool QVKeyboard::isInputMethod(const InputSourceService& service) const {
    if (inputRef().empty()) return false;
    // Asks the service for the type, since the record itself does not store it.
    const auto source = service.sourceWithIdentifier(inputRef());
    return source && isInputMethodType(source->type);
}

std::vector<QVKeyboard> QVKeyboard::allKeyboards(const InputSourceService& service) {
    auto& process = processKeyboards();
    // Held while the list is built, so that two first callers do not both build it. Callers get a
    // copy and may use it after the lock is gone.
    std::lock_guard lock(process.mutex);
    if (!process.all) {
        std::vector<QVKeyboard> keyboards;
        keyboards.reserve(130);
        // Takes visible layouts and input methods whose enabled state may change. Modes and
        // character palettes are left out, so the lookups by identifier do not find them either.
        for (const auto& source : service.allSources())
            if (source.enableCapable && !source.invisible &&
                (source.type == InputSourceType::KeyboardLayout || isInputMethodType(source.type)))
                keyboards.push_back(keyboardWithInputSource(source));
        process.all = std::move(keyboards);
    }
    return *process.all;
}

std::optional<QVKeyboard> QVKeyboard::keyboardWithSourceID(const InputSourceService& service, const std::string& id) {
    for (const auto& keyboard : allKeyboards(service))
        if (keyboard.sourceID() == id) return keyboard;
    return std::nullopt;
}

std::optional<QVKeyboard> QVKeyboard::keyboardWithResID(const InputSourceService& service, std::int64_t resID) {
    // Input methods are recorded with number 0, so without the second test a search for a layout
    // numbered 0 could return one of them.
    for (const auto& keyboard : allKeyboards(service))
        if (keyboard.resID() == resID && !keyboard.isInputMethod(service)) return keyboard;
    return std::nullopt;
}

std::vector<QVKeyboard> QVKeyboard::keyboardsFromKeyboardSourceIDs(const InputSourceService& service,
                                                                   const std::vector<std::string>& ids) {
    std::vector<QVKeyboard> keyboards;
    // Unknown identifiers are dropped, so the result can be shorter than the input; order and
    // duplicates are kept.
    for (const auto& id : ids)
        if (auto keyboard = keyboardWithSourceID(service, id)) keyboards.push_back(std::move(*keyboard));
    return keyboards;
}

std::vector<std::string> QVKeyboard::keyboardSourceIDsFromKeyboards(const std::vector<QVKeyboard>& keyboards) {
    std::vector<std::string> ids;
    for (const auto& keyboard : keyboards)
        if (!keyboard.sourceID().empty()) ids.push_back(keyboard.sourceID());
    return ids;
}

std::optional<std::string> QVKeyboard::inputMethodForInputMode(const InputSourceService& service,
                                                               const std::string& modeIdentifier) {
    // A mode belongs to the first method whose identifier its own begins with, so a mode starting
    // with "corvane.inputmethod.SCIM" leads to that method. The test for an empty identifier is
    // needed because an empty prefix would match every mode.
    for (const auto& keyboard : allKeyboards(service))
        if (keyboard.isInputMethod(service) && !keyboard.sourceID().empty() &&
            modeIdentifier.rfind(keyboard.sourceID(), 0) == 0)
            return keyboard.inputRef();
    return std::nullopt;
}

std::vector<std::string> QVKeyboard::enabledInputSources(const InputSourceService& service) {
    std::vector<std::string> identifiers;
    for (const auto& source : service.allSources()) {
        // Modes are passed over here because they are counted through their method below; a mode
        // whose method is disabled is therefore not counted.
        if (source.invisible || source.type == InputSourceType::InputMode || !service.isEnabled(source.identifier))
            continue;
        // A method with modes stands for its enabled modes and is not listed itself. One enabled
        // layout and one method with two enabled modes give three identifiers, and a method with
        // no enabled mode gives none.
        if (source.type == InputSourceType::InputMethodWithModes) {
            for (const auto& mode : source.modes)
                if (service.isEnabled(mode)) identifiers.push_back(mode);
        } else {
            identifiers.push_back(source.identifier);
        }
    }
    return identifiers;
}

bool QVKeyboard::hasMultipleEnabledKeyboards(const InputSourceService& service) {
    return enabledInputSources(service).size() > 1;
}

std::optional<QVKeyboard> QVKeyboard::currentKeyboard() {
    auto& process = processKeyboards();
    std::lock_guard lock(process.mutex);
    return process.current;
}

void QVKeyboard::setCurrentKeyboard(InputSourceService& service, std::optional<QVKeyboard> keyboard,
                                    const std::optional<std::string>& language) {
    {
        // The lock ends with this block, before setKeyboard runs: that call can reach allKeyboards
        // through methodOf, which takes the same mutex. An unset keyboard clears the current one
        // and leaves the service alone.
        auto& process = processKeyboards();
        std::lock_guard lock(process.mutex);
        process.current = keyboard;
    }
    if (keyboard) setKeyboard(service, keyboard->keyboardInfo(), language);
}

namespace {

// Reduces a mode to its method, so that two modes of one method compare as equal. A mode with no
// known method stands for itself.
std::string methodOf(const InputSourceService& service, const std::string& identifier) {
    const auto source = service.sourceWithIdentifier(identifier);
    if (source && source->type == InputSourceType::InputMode)
        return QVKeyboard::inputMethodForInputMode(service, identifier).value_or(identifier);
    return identifier;
}

void logFailure(const char* what, const std::string& name) {
    intl::logMultilingual(fmt::format("{} {} failed", what, name));
}

}  // namespace

void QVKeyboard::setKeyboard(InputSourceService& service, const platform::Dictionary& info,
                             const std::optional<std::string>& language) {
    const QVKeyboard record(info);
    // A record that leads to no source ends the call here, before anything has been enabled or
    // disabled.
    const auto newSource = record.inputRef().empty() ? std::nullopt : service.sourceWithIdentifier(record.inputRef());
    if (!newSource) return;
    // Has to be read before the new source is selected below, since afterwards the service would
    // report the new one.
    const auto oldIdentifier = service.selectedIdentifier();
    const auto oldSource = oldIdentifier ? service.sourceWithIdentifier(*oldIdentifier) : std::nullopt;

    // The new source is enabled and selected before the old one is disabled, so the old one is not
    // taken away first. A failure is logged and the remaining steps still run.
    if (!service.enable(newSource->identifier)) logFailure("Enabling", newSource->localizedName);
    if (newSource->selectCapable && !service.select(newSource->identifier))
        logFailure("Selecting", newSource->localizedName);

    std::string oldMethod;
    bool switching = false;
    if (oldSource && oldSource->identifier != newSource->identifier) {
        oldMethod = methodOf(service, oldSource->identifier);
        // True only when the method or layout itself changes. Going from one
        // "corvane.inputmethod.TCIM" mode to another gives the same method twice, so nothing is
        // disabled.
        switching = methodOf(service, newSource->identifier) != oldMethod;
    }
    const bool oldAscii = oldSource && oldSource->asciiCapable;
    const bool newAscii = newSource->asciiCapable;
    const std::string forLanguage =
        language.value_or(newSource->languages.empty() ? std::string() : newSource->languages.front());

    if (oldAscii && !newAscii && switching) {
        // Keep a layout that types Latin letters beside the new source.
        const auto ascii = service.defaultAsciiSourceForLanguage(forLanguage);
        if (!ascii || !service.enable(ascii->identifier))
            logFailure("Enabling the default ASCII layout for", newSource->localizedName);
    } else if (!oldAscii && newAscii && switching) {
        // On the way back to an ASCII-capable source, the ASCII layout in use is disabled unless
        // it is the one the new source needs. That is the new source itself if it is a layout,
        // otherwise the default for the language. With no such default the layout in use is
        // disabled too.
        const auto currentDefault = service.currentAsciiCapableLayout();
        const auto newDefault = newSource->type == InputSourceType::KeyboardLayout
                                    ? std::optional<InputSource>(*newSource)
                                    : service.defaultAsciiSourceForLanguage(forLanguage);
        if (currentDefault && (!newDefault || currentDefault->identifier != newDefault->identifier) &&
            !service.disable(currentDefault->identifier))
            logFailure("Disabling the previous ASCII layout", currentDefault->localizedName);
    }
    // switching is set only when there is an old source, so reading oldSource here is valid. What
    // gets disabled is the method, even if one of its modes was selected.
    if (switching && !service.disable(oldMethod)) logFailure("Disabling", oldSource->localizedName);
}

std::optional<QVKeyboard::InputSource> QVKeyboard::chineseHandwritingInputRef(const InputSourceService& service) {
    // Searches the service's full list, because allKeyboards leaves out invisible sources and
    // palettes.
    for (const auto& source : service.allSources())
        if (source.type == InputSourceType::CharacterPalette && source.invisible &&
            source.identifier == kChineseHandwritingIdentifier)
            return source;
    return std::nullopt;
}

std::vector<QVKeyboard::InputSource> QVKeyboard::modes(const InputSourceService& service) const {
    // Fills the cache once and keeps the outcome, even an empty one when the source is not found.
    // The order matters, since selectInputMode and selectInputModeAtIndices take positions in this
    // vector.
    std::call_once(modeCache_->once, [&] {
        const auto source = inputRef().empty() ? std::nullopt : service.sourceWithIdentifier(inputRef());
        if (!source) return;
        for (const auto& identifier : source->modes)
            if (auto mode = service.sourceWithIdentifier(identifier)) modeCache_->modes.push_back(std::move(*mode));
        // Handwriting goes after the method's own modes, so their positions are the same with or
        // without it.
        if (isChineseMethod(sourceID()) && service.supportsGestureHandwriting()) {
            if (auto handwriting = chineseHandwritingInputRef(service))
                modeCache_->modes.push_back(std::move(*handwriting));
            else
                intl::logMultilingual("Unable to locate Chinese Handwriting input method");
        }
    });
    return modeCache_->modes;
}

std::optional<std::vector<std::string>> QVKeyboard::modeNames(const InputSourceService& service) const {
    std::vector<std::string> names;
    for (const auto& mode : modes(service)) {
        std::string name = mode.localizedName;
        // Handwriting is one source shared by several methods, so its name is looked up by this
        // record's language; without an entry the general name stays.
        if (mode.identifier == kChineseHandwritingIdentifier)
            if (auto it = mode.localizedHandwritingNames.find(intendedLanguage());
                it != mode.localizedHandwritingNames.end())
                name = it->second;
        if (!name.empty()) names.push_back(std::move(name));
    }
    if (names.empty()) return std::nullopt;
    return names;
}

std::optional<std::string> QVKeyboard::defaultModeName(const InputSourceService& service) const {
    // A record without a script code matches no mode, because an unset optional never equals a
    // number.
    for (const auto& mode : modes(service))
        if (mode.primaryInScript && scriptCodeOf(mode) == scriptID()) return mode.localizedName;
    return std::nullopt;
}

namespace {

std::vector<std::string> handwritingLanguagesFor(const std::string& bundle, const InputSource& mode) {
    // The three known methods each write one fixed language. For another bundle the list comes
    // from the mode itself and may be empty, in which case the caller writes nothing.
    if (bundle == "corvane.inputmethod.TCIM") return {"zh-Hant"};
    if (bundle == "corvane.inputmethod.SCIM") return {"zh-Hans"};
    if (bundle == "corvane.inputmethod.TYIM") return {"yue-Hant"};
    intl::logMultilingual("Found Chinese Handwriting while enabling: " + bundle);
    return mode.handwritingLanguages;
}

// Gives the set in ascending order for the log, so {2, 0} reads "[0, 2]".
std::string describe(const std::set<std::size_t>& indices) {
    std::vector<std::string> parts;
    for (std::size_t index : indices) parts.push_back(std::to_string(index));
    return "[" + fmt::format("{}", fmt::join(parts, ", ")) + "]";
}

}  // namespace

// Works in two passes: the first enables the chosen modes and selects one of them, the second
// disables what was not chosen and applies only to two of the methods. The indices are positions
// in modes().
void QVKeyboard::selectInputModeAtIndices(InputSourceService& service,
                                          const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                                          const std::set<std::size_t>& indices) {
    intl::logMultilingual("User selected typing styles: " + describe(indices));
    // The modes are this record's: their method is its bundle, whatever
    // keyboard the process holds as current.
    const std::string bundle = bundleID();
    const auto all = modes(service);
    bool handwritingFound = false;
    bool oneSelected = false;
    for (std::size_t index : indices) {
        // An index past the end is logged and skipped, and the other choices still take effect.
        if (index >= all.size()) {
            intl::logMultilingual(fmt::format("selectedIndice index {} is larger than modes count {}", index, all.size()));
            continue;
        }
        const InputSource& mode = all[index];
        intl::logMultilingual("Enabling: " + mode.identifier);
        // The set runs in ascending order, so this ends as the highest valid index: 2 for {0, 2}.
        inputModeIndex_ = static_cast<int>(index);
        const bool handwriting = mode.identifier == kChineseHandwritingIdentifier;
        if (handwriting) {
            const auto languages = handwritingLanguagesFor(bundle, mode);
            // The languages are sent before handwriting is enabled. Without a daemon the write is
            // left out, but the mode is enabled all the same.
            if (!languages.empty() && daemon) {
                platform::Dictionary defaults{{kHandwritingLanguagesKey, platform::Value(platform::Array(
                                                                             languages.begin(), languages.end()))}};
                daemon->writeMachineDefaults(platform::Value(std::move(defaults)),
                                             platform::inputsources::InputSourceService::kDomain, [](bool success) {
                                                 intl::logMultilingual(success
                                                                           ? "Setting handwriting languages succeeded"
                                                                           : "Setting handwriting languages failed");
                                             });
            }
            handwritingFound = true;
        }
        if (!service.enable(mode.identifier)) logFailure("Enabling", mode.localizedName);
        // Only the first chosen mode other than handwriting is selected. For {0, 2} with
        // handwriting at 2, both are enabled and 0 is selected.
        if (!handwriting && !oneSelected) {
            oneSelected = true;
            if (!service.select(mode.identifier)) logFailure("Selecting", mode.localizedName);
        }
    }
    // The Cantonese method keeps whatever was enabled.
    if (bundle != "corvane.inputmethod.TCIM" && bundle != "corvane.inputmethod.SCIM") return;
    // With two or more choices the rest are switched off: of four modes and {0, 3}, modes 1 and 2
    // are disabled.
    if (indices.size() >= 2) {
        for (std::size_t index = 0; index < all.size(); ++index) {
            if (indices.count(index)) continue;
            intl::logMultilingual("Disabling: " + all[index].identifier);
            service.disable(all[index].identifier);
        }
    } else if (indices.size() == 1 && handwritingFound) {
        // For these two methods the bundle identifier is also looked up as the method's own source
        // identifier.
        if (auto method = service.sourceWithIdentifier(bundle)) {
            service.disable(method->identifier);
            intl::logMultilingual("Only Handwriting is enabled, disabling: " + method->identifier);
        }
    } else {
        intl::logMultilingual("Handwriting is disabled");
    }
}

void QVKeyboard::selectInputMode(InputSourceService& service, std::size_t index) const {
    const auto all = modes(service);
    // Only selects and does not enable, so the mode should already be enabled; an index past the
    // end does nothing.
    if (index < all.size() && !service.select(all[index].identifier))
        logFailure("Selecting", all[index].localizedName);
}

void QVKeyboard::selectInputSource(InputSourceService& service) const {
    if (!inputRef().empty() && !service.select(inputRef())) logFailure("Selecting", localizedName());
}

void QVKeyboard::setDefaultSystemInputSource(
    InputSourceService& service, const std::vector<std::string>& preferredLanguages,
    const std::function<std::vector<InputSource>()>& inputSourcesForCurrentLocale) {
    auto& process = processKeyboards();
    {
        // Locked only for the check. The service calls and the callback below run without the
        // lock, because a callback that reached allKeyboards would otherwise lock the same mutex
        // twice.
        std::lock_guard lock(process.mutex);
        if (process.defaultInputSourceSet) return;
    }
    const std::string first = preferredLanguages.empty()
                                  ? std::string()
                                  : lowerCase(platform::locale::LanguageInfo::languageTag(
                                        preferredLanguages.front()));
    bool set = false;
    // For Japanese the source already selected is enabled and selected again. For other languages
    // nothing is changed here, and a non-empty list from the callback is enough to count as set.
    if (first.rfind("ja", 0) == 0) {
        if (auto currentSource = service.selectedIdentifier()) {
            service.enable(*currentSource);
            service.select(*currentSource);
            set = true;
        }
    } else if (inputSourcesForCurrentLocale && !inputSourcesForCurrentLocale().empty()) {
        set = true;
    }
    // With nothing set the flag stays false, so a later call tries again; once it is true, further
    // calls return at the top.
    if (!set) return;
    std::lock_guard lock(process.mutex);
    process.defaultInputSourceSet = true;
}

void QVKeyboard::resetProcessStateForTesting() {
    auto& process = processKeyboards();
    std::lock_guard lock(process.mutex);
    // Clears the shared state only. Records already handed out keep the modes they have cached.
    process.all.reset();
    process.current.reset();
    process.defaultInputSourceSet = false;
}

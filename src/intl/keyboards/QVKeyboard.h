#pragma once
// One keyboard input source as a record (a keyboard layout, an input method
// or one of its modes), the lookups over every installed keyboard, enabling
// and selecting a source while an ASCII-capable layout stays at hand, the
// modes of an input method, and the copy of the user's input-source
// preferences to the machine.
//
// The record's info dictionary keeps the keys "LocalizedName", "ResName",
// "sourceID", "intendedLang", "ScriptID", "BundleID", "ResID", "Icon" and
// "inputRef" (the source's identifier). A source without an icon keeps its
// "inputRef", so it can still be enabled and selected; an input mode's record
// describes its input method. Records are values: any thread may use them,
// and copies share the mode list built on first use.
//
// The process keeps one current keyboard, one list of every installed
// keyboard (built on first use from the service it was asked with, never
// refreshed) and one mark that the default input source was set. The
// input-source service locks itself, so every operation answers on its
// caller's thread.

#include "platform/foundation/Value.h"
#include "platform/inputsources/InputSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HXSAConnectionProtocol;
namespace platform::inputsources {
class InputSourceService;
}

class QVKeyboard {
public:
    using InputSource = platform::inputsources::InputSource;
    using InputSourceService = platform::inputsources::InputSourceService;
    static constexpr const char* kChineseHandwritingIdentifier = "corvane.inputmethod.ChineseHandwriting";
    static constexpr const char* kHandwritingLanguagesKey = "CorvaneEnabledHandwritingLanguages";

    explicit QVKeyboard(platform::Dictionary keyboardInfo = {});
    static QVKeyboard keyboardWithInputSource(const InputSource& source);
    // An input mode gives the record of its input method (none when that
    // method is not installed).
    static std::optional<QVKeyboard> keyboardWithInputSource(const InputSourceService& service,
                                                             const InputSource& source);

    const platform::Dictionary& keyboardInfo() const { return keyboardInfo_; }
    std::string sourceID() const { return text("sourceID"); }
    std::string localizedName() const { return text("LocalizedName"); }
    std::string englishName() const { return text("ResName"); }
    std::string bundleID() const { return text("BundleID"); }
    std::string intendedLanguage() const { return text("intendedLang"); }
    std::optional<std::int64_t> scriptID() const { return number("ScriptID"); }
    std::optional<std::int64_t> resID() const { return number("ResID"); }
    std::string inputRef() const { return text("inputRef"); }
    std::string description() const;
    bool isInputMethod(const InputSourceService& service) const;

    // Equal when they have the same script, the same bundle and the same
    // resource number (both absent counts as the same). A record without a
    // script or without a bundle equals no record, itself included, so this
    // is no identity: find a record by its sourceID().
    bool isEqual(const QVKeyboard& other) const;
    friend bool operator==(const QVKeyboard& a, const QVKeyboard& b) { return a.isEqual(b); }
    bool compare(const QVKeyboard& other) const { return englishName() < other.englishName(); }

    // Every installed keyboard people may enable (layouts and input methods,
    // not their modes), in the service's order; built once per process.
    static std::vector<QVKeyboard> allKeyboards(const InputSourceService& service);
    static std::optional<QVKeyboard> keyboardWithSourceID(const InputSourceService& service, const std::string& id);
    // A layout only: input methods all have resource number 0.
    static std::optional<QVKeyboard> keyboardWithResID(const InputSourceService& service, std::int64_t resID);
    static std::vector<QVKeyboard> keyboardsFromKeyboardSourceIDs(const InputSourceService& service,
                                                                  const std::vector<std::string>& ids);
    static std::vector<std::string> keyboardSourceIDsFromKeyboards(const std::vector<QVKeyboard>& keyboards);
    // The identifier of the input method an input mode belongs to, or none.
    static std::optional<std::string> inputMethodForInputMode(const InputSourceService& service,
                                                              const std::string& modeIdentifier);

    // The enabled keyboards by identifier; an input method with modes
    // counts as its enabled modes.
    static std::vector<std::string> enabledInputSources(const InputSourceService& service);
    static bool hasMultipleEnabledKeyboards(const InputSourceService& service);

    static std::optional<QVKeyboard> currentKeyboard();
    static void setCurrentKeyboard(InputSourceService& service, std::optional<QVKeyboard> keyboard,
                                   const std::optional<std::string>& language = std::nullopt);
    // Enables and selects the source of `info`. Leaving an ASCII-capable
    // layout for a source that is not enables the language's ASCII layout
    // beside it; coming back to an ASCII-capable source retires the old
    // fallback layout; the source left behind is disabled.
    static void setKeyboard(InputSourceService& service, const platform::Dictionary& info,
                            const std::optional<std::string>& language);

    // The modes of an input method in interface order; the Chinese methods
    // add the handwriting palette when the hardware takes handwriting.
    std::vector<InputSource> modes(const InputSourceService& service) const;
    bool hasModes(const InputSourceService& service) const { return !modes(service).empty(); }
    std::optional<std::vector<std::string>> modeNames(const InputSourceService& service) const;
    std::optional<std::string> defaultModeName(const InputSourceService& service) const;
    static std::optional<InputSource> chineseHandwritingInputRef(const InputSourceService& service);

    // Enables the chosen modes (indices into `modes`) and selects the first
    // ordinary one. What the modes belong to is this record's own bundle
    // (not the current keyboard's): the handwriting languages of a Chinese
    // method, and, for the Simplified and Traditional methods, the modes not
    // chosen are disabled, or the method itself when handwriting alone was.
    void selectInputModeAtIndices(InputSourceService& service, const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                                  const std::set<std::size_t>& indices);
    void selectInputMode(InputSourceService& service, std::size_t index) const;
    void selectInputSource(InputSourceService& service) const;
    int inputModeIndex() const { return inputModeIndex_; }

    // Once per process: a Japanese first language keeps its current source
    // enabled and selected; any other counts as set when the locale proposes
    // input sources.
    static void setDefaultSystemInputSource(InputSourceService& service,
                                            const std::vector<std::string>& preferredLanguages,
                                            const std::function<std::vector<InputSource>()>& inputSourcesForCurrentLocale);

    // Sends the user's input-source preferences meant for the machine to the
    // daemon for the domain "corvane.Toolvane"; returns at once, and the
    // daemon's answer is only logged.
    static void savePrefs(const std::shared_ptr<HXSAConnectionProtocol>& daemon, const InputSourceService& service);

    static void resetProcessStateForTesting();

private:
    struct ModeCache;

    std::string text(const char* key) const;
    std::optional<std::int64_t> number(const char* key) const;

    platform::Dictionary keyboardInfo_;
    std::shared_ptr<ModeCache> modeCache_;
    int inputModeIndex_ = 0;
};

#pragma once
// One keyboard input source as a record (a keyboard layout, an input method
// or one of its modes), and the copy of the user's input-source preferences
// to the machine.
//
// The record's info dictionary keeps the keys "LocalizedName", "ResName",
// "sourceID", "intendedLang", "ScriptID", "BundleID", "ResID", "Icon" and
// "inputRef" (the source's identifier). A source without an icon keeps its
// "inputRef", so it can still be enabled and selected; an input mode's record
// carries its own bundle. Records are values: any thread may use them.

#include "platform/foundation/Value.h"
#include "platform/inputsources/InputSource.h"

#include <memory>
#include <optional>
#include <string>

class HXSAConnectionProtocol;
namespace platform::inputsources {
class InputSourceService;
}

class QVKeyboard {
public:
    static QVKeyboard keyboardWithInputSource(const platform::inputsources::InputSource& source);
    explicit QVKeyboard(platform::Dictionary keyboardInfo = {}) : keyboardInfo_(std::move(keyboardInfo)) {}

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

    // Equal when they name the same source: the same script, bundle and
    // resource number (both absent counts as equal), and the same source
    // identifier, so a record always equals itself.
    friend bool operator==(const QVKeyboard& a, const QVKeyboard& b);
    bool compare(const QVKeyboard& other) const { return englishName() < other.englishName(); }

    // Sends the user's input-source preferences meant for the machine to the
    // daemon for the domain "corvane.Toolvane"; returns at once, and the
    // daemon's answer is only logged.
    static void savePrefs(const std::shared_ptr<HXSAConnectionProtocol>& daemon,
                          const platform::inputsources::InputSourceService& service);

private:
    std::string text(const char* key) const;
    std::optional<std::int64_t> number(const char* key) const;

    platform::Dictionary keyboardInfo_;
};

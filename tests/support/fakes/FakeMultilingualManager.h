/*
 * Answers language, keyboard and dictation lists from public members that a test fills in, and
 * logs what the caller sets or applies. Setting a language order, input sources or dictation
 * languages does not feed back into those lists: they keep answering what the test put there. Only
 * the customized flag reads back what was set.
 */
#pragma once
// Languages: "multilingualAnalyticsDictionary" answers from the table
// (default null). The list operations answer the members below; every
// setter and apply is recorded ("setCustomized 1", "setLanguageOrder <list>",
// "applyLanguageSettings", ...), and the apply operations answer YES.

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

class FakeMultilingualManager : public MultilingualManagerProtocol, public Fake {
public:
    using InputSource = platform::inputsources::InputSource;

    platform::Value multilingualAnalyticsDictionary() const override {
        return answerOf("multilingualAnalyticsDictionary", platform::Value());
    }

    bool customized() const override {
        std::lock_guard lock(mutex_);
        return customized_;
    }
    void setCustomized(bool value) override {
        // Logged before mutex_ is taken, so the lock covers only the flag and is not held during
        // record.
        record(value ? "setCustomized 1" : "setCustomized 0");
        std::lock_guard lock(mutex_);
        customized_ = value;
    }

    platform::Array orderedLanguagesForCurrentLocale() override {
        std::lock_guard lock(mutex_);
        return languages;
    }
    void setLanguageOrder(std::optional<platform::Array> order) override {
        // A missing order is logged as "setLanguageOrder none", which keeps it distinct from an
        // empty array, logged by its description.
        record("setLanguageOrder " + (order ? platform::Value(*order).description() : std::string("none")));
    }
    std::optional<platform::Array> currentLocaleLanguageDictionariesForLanguages(
        const std::optional<std::vector<std::string>>& identifiers) override {
        // No list in gives no list out, whereas an empty list gives an empty array.
        if (!identifiers) return std::nullopt;
        platform::Array result;
        // Makes one dictionary per identifier, in the order given and with duplicates kept. The
        // identifier doubles as the label, so "fr" yields languageIdentifier "fr", localizedLabel
        // "fr" and default false.
        for (const auto& identifier : *identifiers)
            result.push_back(platform::Value::dictionary(
                {{"languageIdentifier", identifier}, {"localizedLabel", identifier}, {"default", false}}));
        return result;
    }
    bool applyLanguageSettings() override {
        record("applyLanguageSettings");
        return true;
    }

    std::vector<InputSource> inputSourcesForCurrentLocale() override {
        record("inputSourcesForCurrentLocale");
        std::lock_guard lock(mutex_);
        return inputSources;
    }
    void setEnabledInputSources(std::optional<std::vector<InputSource>> sources) override {
        // Builds one line for the whole call: sources "a" and "b" give "setEnabledInputSources a
        // b", an empty list gives the bare name, and a missing list ends in "none".
        std::string line = "setEnabledInputSources";
        if (!sources) line += " none";
        else
            for (const auto& source : *sources) line += " " + source.identifier;
        record(line);
    }
    bool applyKeyboardSettings() override {
        record("applyKeyboardSettings");
        return true;
    }

    std::optional<platform::Array> orderedDictationLanguagesForCurrentLocale() override {
        std::lock_guard lock(mutex_);
        return dictationLanguages;
    }
    platform::Array supportedDictationLanguagesForCurrentLocale() override {
        std::lock_guard lock(mutex_);
        return supportedDictationLanguages;
    }
    void setPreferredDictationLanguages(std::optional<platform::Array> list) override {
        record("setPreferredDictationLanguages " +
               (list ? platform::Value(*list).description() : std::string("none")));
    }
    bool applyDictationSettings() override {
        record("applyDictationSettings");
        return true;
    }
    void applyLanguageKeyboardDictationSettings() override { record("applyLanguageKeyboardDictationSettings"); }

    // What the list operations answer (set before use).
    platform::Array languages;
    std::vector<InputSource> inputSources;
    // Optional, unlike the other lists, so a test can leave it unset to answer that there is no
    // list.
    std::optional<platform::Array> dictationLanguages;
    platform::Array supportedDictationLanguages;

private:
    // Guards the reads made through the methods. Tests write the public lists directly without it,
    // so those must be filled before another thread uses the manager.
    mutable std::mutex mutex_;
    bool customized_ = false;
};

}  // namespace fakes

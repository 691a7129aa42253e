#pragma once
// The reader of the language chooser's record for the state object: what the
// language chooser guessed and whether the screen reader was on there (the
// record's file and keys: platform/locale/LanguageChooserRecord.h). Read
// once, when made; any thread may ask.

#include "flow/neighbours/LanguageCookieHandlerProtocol.h"
#include "platform/locale/LanguageChooserRecord.h"

class LanguageCookieHandler : public LanguageCookieHandlerProtocol {
public:
    std::optional<std::vector<std::string>> countries() const override { return record_.countries(); }
    bool screenReaderWasInUse() const override { return record_.screenReaderInUse(); }

private:
    platform::locale::LanguageChooserRecord record_;
};

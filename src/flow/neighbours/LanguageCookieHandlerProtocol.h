#pragma once
// The reader of the language chooser's record (language-and-region
// subsystem): what the language chooser, which runs before setup, guessed
// and saw. Made before any user exists; read on any thread.

#include <optional>
#include <string>
#include <vector>

class LanguageCookieHandlerProtocol {
public:
    virtual ~LanguageCookieHandlerProtocol() = default;
    // The country codes the language chooser guessed, in its order; nothing
    // when it left no guesses.
    virtual std::optional<std::vector<std::string>> countries() const = 0;
    // Whether the screen reader was in use in the language chooser.
    virtual bool screenReaderWasInUse() const = 0;
};

#pragma once
// Which texts the directory or cloned account pane shows: the description
// (also the template's body) and the two radio buttons follow the
// enrollment's userCreationType, and an offer of the installer's account
// keeps the description it set itself.

#include <optional>
#include <string>

// The first account's kind, as the pane's radio buttons tag it.
enum class CreateAccountType : int { Directory = 1001, Local = 1002, Cloned = 1003 };

struct CreateDWAccountTexts {
    // Nothing: the description stays as the clone offer set it.
    std::optional<std::string> descriptionKey;
    std::string directoryRadioKey;
    std::string localRadioKey;
};

CreateDWAccountTexts createDWAccountTexts(int userCreationType, bool showCloneInterface);

// The first "%@" of a table's text replaced by `argument`.
std::string formatWithArgument(const std::string& format, const std::string& argument);

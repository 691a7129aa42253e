/*
 * Chooses the text keys for the description and the two radio buttons, and fills a text's
 * argument.
 */
#include "accounts/directory/CreateDWAccountTexts.h"

CreateDWAccountTexts createDWAccountTexts(int userCreationType, bool showCloneInterface) {
    // A nonzero type wins over the clone offer.
    if (userCreationType != 0)
        return {"DW_ACCOUNT_STANDARD_DESCRIPTION", "DW_ACCOUNT_STANDARD_USE_DW", "DW_ACCOUNT_STANDARD_USE_LOCAL"};
    if (showCloneInterface) return {std::nullopt, "DW_ACCOUNT_ADMIN_USE_DW", "DW_ACCOUNT_ADMIN_USE_LOCAL"};
    return {"DW_ACCOUNT_ADMIN_DESCRIPTION", "DW_ACCOUNT_ADMIN_USE_DW", "DW_ACCOUNT_ADMIN_USE_LOCAL"};
}

std::string formatWithArgument(const std::string& format, const std::string& argument) {
    std::string text = format;
    // With "A", "%@ or %@" becomes "A or %@"; a text without the marker comes back unchanged.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

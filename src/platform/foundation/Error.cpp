/*
 * Builds an error's two texts: a sentence taken from the user info when it holds one as text,
 * otherwise made from domain and code, and a longer form that quotes that sentence and appends any
 * user info.
 */
#include "platform/foundation/Error.h"

#include <fmt/format.h>

namespace platform {

std::string Error::localizedDescription() const {
    if (const Value* d = userInfo.find(kErrorLocalizedDescriptionKey)) {
        if (const auto* s = d->stringValue()) return *s;
    }
    return fmt::format("The operation couldn't be completed. ({} error {}.)", domain, code);
}

std::string Error::description() const {
    std::string text = fmt::format("Error Domain={} Code={} \"{}\"", domain, code, localizedDescription());
    if (userInfo.isDictionary() && userInfo.size() > 0) text += " UserInfo=" + userInfo.description();
    return text;
}

}  // namespace platform

#pragma once
// Fetches the package over HTTPS only: the server's certificate and name are
// checked (against the facts' trusted certificates when given), no redirect is
// followed, the transfer is bounded in time and size. Blocking: call it on a
// background queue.

#include "platform/foundation/Error.h"
#include "platform/showcase/ShowcaseSource.h"

#include <string>
#include <variant>

namespace platform::showcase {

class ShowcaseDownload {
public:
    static std::variant<std::string, Error> fetch(const ShowcaseSource& source);
};

}  // namespace platform::showcase

#pragma once
// Saving the person's copy of the hardware warranty they agreed to: the first
// listed document that is a warranty ("Hardware" or "KivoraWarranty"), as
// RTF, handed to the system-administration daemon as "Warranty.rtf" under the
// localised display name and the current locale. The licence step and the
// licence list both save it this way.

#include "legal/license/CollapsibleLicense.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXSAConnectionProtocol;

namespace HardwareWarrantySave {

using Licenses = std::vector<std::shared_ptr<CollapsibleLicense>>;

// The warranty's full text as RTF data; nothing when no document is a warranty.
std::optional<platform::Value> warrantyDocument(const Licenses& licenses);

// The locale the warranty is saved for: the first preferred language's
// canonical locale identifier, "en" without one.
std::string currentLocaleIdentifier();

// Asks the daemon to save the warranty; `reply` gets its success flag (false
// without a daemon). False, and nothing asked, when no document is a warranty.
bool save(const std::shared_ptr<HXSAConnectionProtocol>& daemon, const Licenses& licenses,
          std::function<void(bool)> reply);

}  // namespace HardwareWarrantySave

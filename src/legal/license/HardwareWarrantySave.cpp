/*
 * Finds the warranty among the licences, turns it into RTF and passes it to the daemon.
 */
#include "legal/license/HardwareWarrantySave.h"

#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "legal/license/LegalStrings.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/LocaleIdentifier.h"
#include "platform/ui/text/RtfWriter.h"

namespace HardwareWarrantySave {

std::optional<platform::Value> warrantyDocument(const Licenses& licenses) {
    // The first match wins, and documents without a type are passed over.
    for (const auto& license : licenses) {
        if (!license->licenseType || (*license->licenseType != "Hardware" && *license->licenseType != "KivoraWarranty"))
            continue;
        const std::string rtf = platform::ui::RtfWriter::write(license->fullText);
        return platform::Value(platform::Data(rtf.begin(), rtf.end()));
    }
    return std::nullopt;
}

std::string currentLocaleIdentifier() {
    const auto languages = platform::StringTable::preferredLanguages();
    const std::string canonical =
        languages.empty() ? std::string() : platform::locale::canonicalLocaleIdentifier(languages.front());
    // Covers both an empty language list and a language that yields no canonical identifier.
    return canonical.empty() ? "en" : canonical;
}

// The return value says whether a reply comes, not whether saving worked. On false the reply is
// never called, so the caller must carry on by itself. Without a daemon the reply runs before this
// function returns.
bool save(const std::shared_ptr<HXSAConnectionProtocol>& daemon, const Licenses& licenses,
          std::function<void(bool)> reply) {
    auto warranty = warrantyDocument(licenses);
    if (!warranty) return false;
    if (!daemon) {
        reply(false);
        return true;
    }
    daemon->saveDocumentationData(*warranty, LegalStrings::localized("WARRANTY_DISPLAY_NAME"),
                                  currentLocaleIdentifier(), "Warranty.rtf", std::move(reply));
    return true;
}

}  // namespace HardwareWarrantySave

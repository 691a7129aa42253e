/*
 * Finds the warranty document by trying candidate lists in turn until one yields an existing file:
 * the country's list for each of the person's languages, then the country's first list, then the
 * country-free lists by full locale, and last English. pathToAgreementInArray tests each candidate
 * and picks the entry that suits the machine's form factor. It takes a null list as no answer, so
 * the search hands it lookups unchecked.
 */
#include "legal/license/WarrantyLocator.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/locale/LocaleIdentifier.h"
#include "platform/power/PowerFacts.h"

namespace {

// A file name of the resource folder: a single plain component, never a path.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

WarrantyLocator::WarrantyLocator(std::filesystem::path resources, std::vector<std::string> languages,
                                 std::function<bool()> hasBattery)
    : resources_(std::move(resources)), languages_(std::move(languages)), hasBattery_(std::move(hasBattery)) {}

bool WarrantyLocator::machineHasBattery() { return platform::power::PowerFacts::fromMachine().powerSource.batteryPresent; }

std::optional<std::filesystem::path> WarrantyLocator::pathToAgreementInArray(const platform::Value* entries) const {
    if (!entries || !entries->arrayValue() || entries->arrayValue()->empty()) return std::nullopt;
    // Asked only once a list has entries, then kept for the life of the locator, so later lists
    // cost no new machine check.
    if (!battery_) battery_ = hasBattery_ ? hasBattery_() : false;
    const auto& list = *entries->arrayValue();
    // The last entry stands in when none fits the form factor.
    const platform::Value* chosen = &list.back();
    for (const platform::Value& entry : list) {
        const platform::Value* mobile = entry.find("ForMobile");
        // A missing "ForMobile" counts as false. Without a battery, the list [true, false] yields
        // its second entry.
        if ((mobile && mobile->truthValue()) == *battery_) {
            chosen = &entry;
            break;
        }
    }
    const platform::Value* name = chosen->find("Filename");
    if (!name || !name->stringValue() || !isPlainFileName(*name->stringValue())) return std::nullopt;
    auto path = resources_ / "Warranties" / *name->stringValue();
    std::error_code ec;
    // With the error code, a failed check reads as "no file" instead of throwing, and the search
    // goes on.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> WarrantyLocator::pathToHardwareWarranty(const std::string& countryCode) const {
    const auto mapping = platform::fs::readPropertyListFile(resources_ / "Warranty Mapping.plist");
    if (!mapping || !mapping->dictionaryValue()) return std::nullopt;
    const platform::Value* country = countryCode.empty() ? nullptr : mapping->find(countryCode);
    if (country && country->dictionaryValue() && !country->dictionaryValue()->empty()) {
        for (const std::string& language : languages_) {
            const std::string canonical = platform::locale::canonicalLocaleIdentifier(language);
            // "pt_BR" becomes "pt"; an identifier without an underscore stays whole.
            std::string languageOnly = canonical.substr(0, canonical.find('_'));
            if (auto path = pathToAgreementInArray(country->find(languageOnly))) return path;
        }
        // The emptiness test above keeps begin() valid here.
        if (auto path = pathToAgreementInArray(&country->dictionaryValue()->begin()->second)) return path;
    }
    // Reached also when the country is known but none of its lists led to a file. These keys are
    // whole locale identifiers, not the bare language.
    for (const std::string& language : languages_) {
        if (auto path = pathToAgreementInArray(mapping->find(platform::locale::canonicalLocaleIdentifier(language))))
            return path;
    }
    return pathToAgreementInArray(mapping->find("en"));
}

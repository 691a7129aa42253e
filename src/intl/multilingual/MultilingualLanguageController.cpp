/*
 * Edits an ordered list of language dictionaries, loaded from the manager when the pane is about
 * to show and read by the flow item on leaving. The chooser's offers are built from the renderable
 * languages, the current region and the localisations on disk, then grouped by the shared rules.
 * Picking an offer asks the manager for a matching dictionary. Dragging and the two move buttons
 * end in the same acceptDrop(), so the list, the table and the selection change together.
 */
#include "intl/multilingual/MultilingualLanguageController.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "platform/foundation/StringTable.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/NameCollator.h"
#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <filesystem>

using platform::locale::LanguageInfo;

MultilingualLanguageController::MultilingualLanguageController()
    : MultilingualListController({"MultilingualLanguage", "MULTILINGUAL_LANGUAGE_TITLE", "globe", "Language List",
                                  "MULTILINGUAL_LANGUAGE_LIST", "Language To Add", "MULTILINGUAL_ADD_LANGUAGE_TITLE"}) {}

void MultilingualLanguageController::willBecomeVisible() {
    // Reloading from the manager discards any order or addition that was not handed over before.
    languageList_ = manager_ ? manager_->orderedLanguagesForCurrentLocale() : platform::Array();
    reloadList();
}

std::string MultilingualLanguageController::rowLabel(long row) const {
    return intl::localizedLabelOf(languageList_.at(static_cast<std::size_t>(row)));
}

namespace {

// The languages the system's interface is localised in: those the string
// tables ship, in their identifiers' order.
std::vector<std::string> systemLanguages() {
    std::vector<std::string> languages;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::StringTable::resourceRoot() / "strings", error))
        if (entry.is_directory(error)) languages.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting is what makes the result repeatable.
    std::sort(languages.begin(), languages.end());
    return intl::normalizeLanguageIdentifierList(languages);
}

// The first localisation of the application that the person's languages
// ask for (the string tables' search order), else English.
std::string firstLocalization(const std::vector<std::string>& localizations) {
    for (const auto& language : platform::StringTable().searchOrder()) {
        // The search order is reduced to language tags before comparing, since the localisations
        // are compared as exact strings.
        const std::string tag = LanguageInfo::languageTag(language);
        if (std::find(localizations.begin(), localizations.end(), tag) != localizations.end()) return tag;
    }
    return "en";
}

// The languages of a region, most used first: the region's likely language,
// then every renderable language written for the region.
std::vector<std::string> regionLanguages(const std::string& region, const std::vector<std::string>& renderable) {
    std::vector<std::string> languages;
    if (region.empty()) return languages;
    // An undetermined language plus the region is expanded to a full identifier. If CH gives
    // de-Latn-CH, the base language de and the region form de-CH, which becomes the first entry.
    const std::string likely = LanguageInfo::maximized("und-" + region);
    // If the expansion does not come back with the same region, it says nothing about this region
    // and is left out.
    if (LanguageInfo::countryCode(likely) == region)
        languages.push_back(LanguageInfo::languageTag(LanguageInfo::baseLanguage(likely) + "-" + region));
    // The likely language may also be among the renderable ones, so each is looked up before it is
    // added and de-CH does not appear twice.
    for (const auto& language : renderable)
        if (LanguageInfo::countryCode(language) == region &&
            std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    return languages;
}

}  // namespace

std::vector<std::string> MultilingualLanguageController::offerLabels() {
    const std::string displayLocale = LanguageInfo::currentLocaleIdentifier();
    const platform::locale::NameCollator collator(displayLocale);
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& identifier : LanguageInfo::renderableLanguages())
        named.emplace_back(LanguageInfo::displayName(identifier, displayLocale), identifier);
    // Sorted by display name with the display locale's collation, since a plain string comparison
    // would order by code units. Equal names keep their incoming order.
    std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) { return collator.less(a.first, b.first); });

    // The rules receive identifiers only: what the table already shows, the renderable languages
    // in name order, and the region's and system's languages. The first localisation is picked
    // from the system languages, so those must be filled in before it.
    intl::AddLanguageFacts facts;
    for (const auto& language : languageList_) facts.shown.push_back(intl::languageIdentifierOf(language));
    for (const auto& entry : named) facts.renderableByName.push_back(entry.second);
    facts.region = LanguageInfo::countryCode(displayLocale);
    facts.regionLanguages = regionLanguages(facts.region, LanguageInfo::renderableLanguages());
    facts.systemLanguages = systemLanguages();
    facts.firstLocalization = firstLocalization(facts.systemLanguages);
    const auto groups = intl::addLanguageGroups(facts);

    // The system group first, then the others, each in its own order.
    offers_ = groups.system;
    offers_.insert(offers_.end(), groups.other.begin(), groups.other.end());
    std::vector<std::string> labels;
    // Labels follow offers_ one for one, because addOffer() gets back just an index.
    for (const auto& identifier : offers_) labels.push_back(LanguageInfo::displayName(identifier, displayLocale));
    return labels;
}

void MultilingualLanguageController::addOffer(long index) {
    if (!manager_ || index < 0 || static_cast<std::size_t>(index) >= offers_.size()) return;
    // The table holds dictionaries while the offers are identifiers, so the manager converts. If
    // it returns nothing, the list stays as it is.
    auto added = manager_->currentLocaleLanguageDictionariesForLanguages(
        std::vector<std::string>{offers_[static_cast<std::size_t>(index)]});
    if (added) languageList_.insert(languageList_.end(), added->begin(), added->end());
}

void MultilingualLanguageController::removeRow(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= languageList_.size()) return;
    languageList_.erase(languageList_.begin() + row);
}

bool MultilingualLanguageController::removeEnabled() const {
    // The removal rule is given the first preferred language besides the list and the selection;
    // the list of preferences may be empty, so front() is guarded.
    const auto preferred = LanguageInfo::preferredLanguages();
    return intl::languageRemoveEnabled(languageList_, selectedRow(), preferred.empty() ? std::string() : preferred.front());
}

bool MultilingualLanguageController::draggingEnabled() const {
    return intl::languageDraggingEnabled(languageList_.size());
}

bool MultilingualLanguageController::acceptDrop(long from, long dropRow) {
    // The move is refused when dragging is disabled, and then neither the table nor the selection
    // changes.
    if (!intl::moveRow(languageList_, from, dropRow, draggingEnabled())) return false;
    reloadList();
    // The drop row is a gap counted before the row is taken out. With A B C D, moving B from 1 to
    // gap 3 puts it between C and D, at index 2, so 3 - 1 is selected. Moving C from 2 to gap 1
    // needs no correction.
    selectRow(dropRow > from ? dropRow - 1 : dropRow);
    return true;
}

void MultilingualLanguageController::addExtraControls(platform::ui::View& content, double y) {
    using platform::ui::Button;
    moveUp_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_MOVE_UP"), [this](platform::ui::Control&) {
        const long row = selectedRow();
        // The gap above the previous row: row 2 goes to gap 1 and ends at index 1.
        acceptDrop(row, row - 1);
    });
    moveUp_->frame.set({0, y, 120, 26});
    moveUp_->accessibilityIdentifier.set(kMoveUpButton);
    content.addSubview(moveUp_);
    moveDown_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_MOVE_DOWN"), [this](platform::ui::Control&) {
        const long row = selectedRow();
        // Gap row + 1 is the row's own lower edge and would move nothing, hence row + 2: row 1
        // goes to gap 3 and ends at index 2.
        acceptDrop(row, row + 2);
    });
    moveDown_->frame.set({130, y, 120, 26});
    moveDown_->accessibilityIdentifier.set(kMoveDownButton);
    content.addSubview(moveDown_);
}

void MultilingualLanguageController::updateExtraControls() {
    // The controls may be updated before they exist. Both buttons are made in one call, so testing
    // one is enough.
    if (!moveUp_) return;
    const long row = selectedRow();
    const long count = rowCount();
    // The buttons leave row 0 in place: row 1 cannot move up and row 0 cannot move down. With four
    // rows, rows 2 and 3 can go up, and rows 1 and 2 can go down.
    moveUp_->enabled.set(draggingEnabled() && row >= 2);
    moveDown_->enabled.set(draggingEnabled() && row >= 1 && row + 1 < count);
}

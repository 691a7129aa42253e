#include "intl/multilingual/MultilingualLanguageController.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <set>

using platform::locale::LanguageInfo;

MultilingualLanguageController::MultilingualLanguageController()
    : MultilingualListController({"MultilingualLanguage", "MULTILINGUAL_LANGUAGE_TITLE", "globe", "Language List",
                                  "MULTILINGUAL_LANGUAGE_LIST", "Language To Add", "MULTILINGUAL_ADD_LANGUAGE_TITLE"}) {}

void MultilingualLanguageController::willBecomeVisible() {
    languageList_ = manager_ ? manager_->orderedLanguagesForCurrentLocale() : platform::Array();
    reloadList();
}

std::string MultilingualLanguageController::rowLabel(long row) const {
    return intl::localizedLabelOf(languageList_.at(static_cast<std::size_t>(row)));
}

std::vector<std::string> MultilingualLanguageController::offerLabels() {
    // Neither a language already shown nor the base language of one.
    std::set<std::string> current;
    for (const auto& language : languageList_) {
        const std::string identifier = intl::languageIdentifierOf(language);
        current.insert(identifier);
        current.insert(LanguageInfo::baseLanguage(identifier));
    }
    const std::string displayLocale = LanguageInfo::currentLocaleIdentifier();
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& identifier : LanguageInfo::renderableLanguages())
        if (!current.count(identifier)) named.emplace_back(LanguageInfo::displayName(identifier, displayLocale), identifier);
    std::sort(named.begin(), named.end());
    offers_.clear();
    std::vector<std::string> labels;
    for (auto& [label, identifier] : named) {
        labels.push_back(label);
        offers_.push_back(identifier);
    }
    return labels;
}

void MultilingualLanguageController::addOffer(long index) {
    if (!manager_ || index < 0 || static_cast<std::size_t>(index) >= offers_.size()) return;
    auto added = manager_->currentLocaleLanguageDictionariesForLanguages(
        std::vector<std::string>{offers_[static_cast<std::size_t>(index)]});
    if (added) languageList_.insert(languageList_.end(), added->begin(), added->end());
}

void MultilingualLanguageController::removeRow(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= languageList_.size()) return;
    languageList_.erase(languageList_.begin() + row);
}

bool MultilingualLanguageController::removeEnabled() const {
    const auto preferred = LanguageInfo::preferredLanguages();
    return intl::languageRemoveEnabled(languageList_, selectedRow(), preferred.empty() ? std::string() : preferred.front());
}

bool MultilingualLanguageController::draggingEnabled() const {
    return intl::languageDraggingEnabled(languageList_.size());
}

bool MultilingualLanguageController::acceptDrop(long from, long dropRow) {
    if (!intl::moveRow(languageList_, from, dropRow, draggingEnabled())) return false;
    reloadList();
    selectRow(dropRow > from ? dropRow - 1 : dropRow);
    return true;
}

void MultilingualLanguageController::addExtraControls(platform::ui::View& content, double y) {
    using platform::ui::Button;
    moveUp_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_MOVE_UP"), [this](platform::ui::Control&) {
        const long row = selectedRow();
        acceptDrop(row, row - 1);
    });
    moveUp_->frame.set({0, y, 120, 26});
    moveUp_->accessibilityIdentifier.set(kMoveUpButton);
    content.addSubview(moveUp_);
    moveDown_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_MOVE_DOWN"), [this](platform::ui::Control&) {
        const long row = selectedRow();
        acceptDrop(row, row + 2);
    });
    moveDown_->frame.set({130, y, 120, 26});
    moveDown_->accessibilityIdentifier.set(kMoveDownButton);
    content.addSubview(moveDown_);
}

void MultilingualLanguageController::updateExtraControls() {
    if (!moveUp_) return;
    const long row = selectedRow();
    const long count = rowCount();
    moveUp_->enabled.set(draggingEnabled() && row >= 2);
    moveDown_->enabled.set(draggingEnabled() && row >= 1 && row + 1 < count);
}

/*
 * Keeps the dictation languages being edited as this pane's own copy, filled from the manager each
 * time the pane is about to show. The base list controller supplies the table and the chooser; the
 * overrides here give it rows, offers and edits. Nothing is written back to the manager from here:
 * the flow item reads the edited list on leaving.
 */
#include "intl/multilingual/MultilingualDictationController.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "intl/multilingual/MultilingualManager.h"

#include <algorithm>

MultilingualDictationController::MultilingualDictationController()
    : MultilingualListController({"MultilingualDictation", "MULTILINGUAL_DICTATION_TITLE", "microphone",
                                  "Dictation Language List", "MULTILINGUAL_DICTATION_LIST", "Dictation Language To Add",
                                  "MULTILINGUAL_ADD_DICTATION_TITLE"}) {}

// Edits not yet handed to the manager are replaced by its list here.
void MultilingualDictationController::willBecomeVisible() {
    // No dictation languages at all: the pane starts from an empty list.
    dictationLanguageList_ =
        manager_ ? manager_->orderedDictationLanguagesForCurrentLocale().value_or(platform::Array()) : platform::Array();
    reloadList();
}

std::string MultilingualDictationController::rowLabel(long row) const {
    return intl::localizedLabelOf(dictationLanguageList_.at(static_cast<std::size_t>(row)));
}

std::vector<std::string> MultilingualDictationController::offerLabels() {
    // The offers are kept as a member because addOffer() receives an index into them. Sorting them
    // before the labels are built keeps label 2 and offer 2 the same language.
    offers_ = manager_ ? intl::offeredLanguages(manager_->supportedDictationLanguagesForCurrentLocale(),
                                                dictationLanguageList_)
                       : platform::Array();
    std::stable_sort(offers_.begin(), offers_.end(), &MultilingualManager::compareLocalizedLabel);
    std::vector<std::string> labels;
    for (const auto& offer : offers_) labels.push_back(intl::localizedLabelOf(offer));
    return labels;
}

void MultilingualDictationController::addOffer(long index) {
    // An index from before any offerLabels() call falls out here, since the offers are still
    // empty.
    if (index < 0 || static_cast<std::size_t>(index) >= offers_.size()) return;
    dictationLanguageList_.push_back(offers_[static_cast<std::size_t>(index)]);
}

void MultilingualDictationController::removeRow(long row) {
    // This checks the range alone; the rule about the last language sits in removeEnabled().
    if (row < 0 || static_cast<std::size_t>(row) >= dictationLanguageList_.size()) return;
    dictationLanguageList_.erase(dictationLanguageList_.begin() + row);
}

bool MultilingualDictationController::removeEnabled() const {
    return intl::dictationRemoveEnabled(dictationLanguageList_.size(), selectedRow());
}

/*
 * Keeps two lists, the sources shown as rows and the ones last offered in the chooser.
 * willBecomeVisible fills the rows from the manager, offerLabels rebuilds the offers from the
 * service without the rows, and addOffer and removeRow edit the rows alone. An offer index counts
 * into the offers of the latest offerLabels call, so the labels must be fetched before an offer is
 * added.
 */
#include "intl/keyboards/MultilingualKeyboardController.h"

#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "intl/multilingual/MultilingualListRules.h"
#include "platform/inputsources/InputSourceService.h"

#include <algorithm>
#include <unicode/coll.h>
#include <unicode/locid.h>

using platform::inputsources::InputSourceType;

MultilingualKeyboardController::MultilingualKeyboardController(
    std::shared_ptr<platform::inputsources::InputSourceService> inputSources)
    : MultilingualListController({"MultilingualKeyboard", "MULTILINGUAL_KEYBOARD_TITLE", "keyboard", "Keyboard List",
                                  "MULTILINGUAL_KEYBOARD_LIST", "Keyboard To Add", "MULTILINGUAL_ADD_KEYBOARD_TITLE"}),
      inputSources_(std::move(inputSources)) {}

void MultilingualKeyboardController::willBecomeVisible() {
    // Replaces the rows whole on each appearance, so edits made before it last only if the
    // manager's list holds them; with no manager the pane is empty.
    inputSourceList_ = manager_ ? manager_->inputSourcesForCurrentLocale() : std::vector<InputSource>();
    reloadList();
}

std::string MultilingualKeyboardController::rowLabel(long row) const {
    return inputSourceList_.at(static_cast<std::size_t>(row)).localizedName;
}

std::vector<std::string> MultilingualKeyboardController::offerLabels() {
    offers_.clear();
    if (!inputSources_) return {};
    for (const auto& source : inputSources_->allSources()) {
        // A mode is chosen through its input method, never alone.
        if (source.type == InputSourceType::InputMode) continue;
        if (std::find(inputSourceList_.begin(), inputSourceList_.end(), source) != inputSourceList_.end()) continue;
        offers_.push_back(source);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && collator) {
        // Secondary strength tells accents apart but not case, so names that differ only in case
        // tie and the stable sort leaves them in the service's order. If no collator can be made,
        // all offers stay in that order.
        collator->setStrength(icu::Collator::SECONDARY);
        std::stable_sort(offers_.begin(), offers_.end(), [&](const InputSource& a, const InputSource& b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compareUTF8(a.localizedName, b.localizedName, compareStatus) == UCOL_LESS;
        });
    }
    std::vector<std::string> labels;
    // Built after the sort, so that label i names offers_[i], which is what addOffer reads.
    for (const auto& offer : offers_) labels.push_back(offer.localizedName);
    return labels;
}

void MultilingualKeyboardController::addOffer(long index) {
    if (index < 0 || static_cast<std::size_t>(index) >= offers_.size()) return;
    inputSourceList_.push_back(offers_[static_cast<std::size_t>(index)]);
}

void MultilingualKeyboardController::removeRow(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= inputSourceList_.size()) return;
    inputSourceList_.erase(inputSourceList_.begin() + row);
}

bool MultilingualKeyboardController::removeEnabled() const {
    const long row = selectedRow();
    const bool capable = row >= 0 && static_cast<std::size_t>(row) < inputSourceList_.size() &&
                         inputSourceList_[static_cast<std::size_t>(row)].enableCapable;
    return intl::keyboardRemoveEnabled(inputSourceList_.size(), row, capable);
}

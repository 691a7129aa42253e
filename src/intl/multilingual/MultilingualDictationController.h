#pragma once
// The dictation-languages pane: the dictation languages proposed for the
// working locale as a table (empty when there are none). The person adds
// languages the system supports from the chooser, which never offers one
// already shown, and removes the selected one, never the last. Leaving it
// forward, its flow item hands the list to the model. Main thread only.

#include "intl/multilingual/MultilingualListController.h"
#include "platform/foundation/Value.h"

class MultilingualManagerProtocol;

class MultilingualDictationController : public MultilingualListController {
public:
    MultilingualDictationController();

    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> manager) { manager_ = std::move(manager); }
    void willBecomeVisible() override;
    platform::Array activeDictactionLanguageList() const { return dictationLanguageList_; }

protected:
    long rowCount() const override { return static_cast<long>(dictationLanguageList_.size()); }
    std::string rowLabel(long row) const override;
    std::vector<std::string> offerLabels() override;
    void addOffer(long index) override;
    void removeRow(long row) override;
    bool removeEnabled() const override;

private:
    std::shared_ptr<MultilingualManagerProtocol> manager_;
    platform::Array dictationLanguageList_;
    platform::Array offers_;
};

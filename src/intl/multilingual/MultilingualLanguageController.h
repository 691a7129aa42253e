#pragma once
// The preferred-languages pane: the languages proposed for the working
// locale as an ordered table. The person adds languages from the chooser,
// removes the selected one (never the last, nor the process's first
// preferred language), and reorders rows below the first (the primary
// language) with Move Up and Move Down once there are three. Leaving it
// forward, its flow item takes the order shown. Main thread only.

#include "intl/multilingual/MultilingualListController.h"
#include "platform/foundation/Value.h"

class MultilingualManagerProtocol;

class MultilingualLanguageController : public MultilingualListController {
public:
    static constexpr const char* kMoveUpButton = "Move Up Button";
    static constexpr const char* kMoveDownButton = "Move Down Button";

    MultilingualLanguageController();

    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> manager) { manager_ = std::move(manager); }
    void willBecomeVisible() override;

    // Every language in the order shown, not only the selected rows.
    platform::Array selectedLanguages() const { return languageList_; }
    bool draggingEnabled() const;
    // Drops the row `from` just above the row `dropRow` (row indexes).
    bool acceptDrop(long from, long dropRow);

protected:
    void addExtraControls(platform::ui::View& content, double y) override;
    long rowCount() const override { return static_cast<long>(languageList_.size()); }
    std::string rowLabel(long row) const override;
    std::vector<std::string> offerLabels() override;
    void addOffer(long index) override;
    void removeRow(long row) override;
    bool removeEnabled() const override;
    bool hintShown() const override { return draggingEnabled(); }
    void updateExtraControls() override;

private:

    std::shared_ptr<MultilingualManagerProtocol> manager_;
    platform::Array languageList_;
    std::vector<std::string> offers_;
    std::shared_ptr<platform::ui::Button> moveUp_;
    std::shared_ptr<platform::ui::Button> moveDown_;
};

#pragma once
// The country-and-region pane of a first-boot setup: a table of countries,
// the suggested ones first, then every country; under it, in regions that
// require it, the small safety-and-handling notice. The person chooses a row
// and presses Continue; the flow item (CountryFlowItem) commits the choice,
// the pane itself writes nothing to the system.
//
// The separator row between the suggestions and the full list cannot be
// chosen, and Continue stays disabled until a real country is chosen. Escape
// on this pane (the window controller's rule) cancels unattended
// auto-advance; the screen-reader tutorial is a platform bundle this system
// does not ship, so nothing more happens.
//
// Built once by its flow item and kept for the run: the selection survives
// going forward and coming back. Main thread only.

#include "app/panes/PelwickViewController.h"
#include "app/window/CountryControllerProtocol.h"
#include "platform/foundation/Value.h"

#include <memory>

class AutoAdvanceManagerProtocol;
class CountryManager;
class LegalAndRegulatoryManagerProtocol;
class MultilingualManagerProtocol;

namespace platform::ui {
class TableView;
class ScrollView;
}  // namespace platform::ui

class CountryController : public PelwickViewController, public CountryControllerProtocol {
public:
    static constexpr const char* kIdentifier = "CountryController";
    // Accessibility identifiers of the pane's controls.
    static constexpr const char* kTableIdentifier = "Country Table";
    static constexpr const char* kNoticeIdentifier = "Safety Notice";

    explicit CountryController(std::shared_ptr<CountryManager> manager);
    ~CountryController() override;

    void setLegalManager(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legal) { legal_ = std::move(legal); }
    void setAutoAdvanceManager(std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvance) {
        autoAdvance_ = std::move(autoAdvance);
    }
    void setMultilingualManager(std::shared_ptr<MultilingualManagerProtocol> multilingual) {
        multilingual_ = std::move(multilingual);
    }

    // The chosen record, or null.
    platform::Value userSelectedCountry() const;
    // Selects the first row with the code and scrolls it into view; false when none has it.
    bool selectCountryCode(const std::string& code);
    // The rows shown, as the model gave them when the pane became visible.
    const platform::Array& rows() const { return rows_; }
    bool selectionDidChange() const { return selectionDidChange_; }
    bool showsSafetyNotice() const { return static_cast<bool>(safetyAndHandlingView_); }

    void willBecomeVisible() override;
    void didBecomeVisible() override;
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void toggleNarrexTraining(platform::ui::Responder& sender) override;

    // Called by the flow item whenever the pane is left forward.
    void stopNarrexAndCleanUpObservers();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    class Rows;
    friend class Rows;

    void buildTemplate(const std::shared_ptr<platform::ui::View>& content);
    void reloadRows();
    bool isChoosable(long row) const;
    void rowChosenByPerson();
    void updateContinue();

    std::shared_ptr<CountryManager> manager_;
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legal_;
    std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvance_;
    std::shared_ptr<MultilingualManagerProtocol> multilingual_;
    std::shared_ptr<Rows> rowSource_;
    std::shared_ptr<platform::ui::TableView> countryTableView_;
    std::shared_ptr<platform::ui::ScrollView> countryTableScrollView_;
    std::shared_ptr<platform::ui::View> safetyAndHandlingView_;
    platform::Array rows_;
    bool selectionDidChange_ = false;
};

#pragma once
// The migration hub's pane 2, where the person chooses where the data comes
// from: it embeds the source picker, wires the picker's handlers to the hub,
// keeps the hub's Continue button and body text in step with the picker,
// passes Continue and Back to it and, once the picker settles on a source,
// records it and moves the hub on. It appears each time its view joins a
// window. Main thread only.

#include "flow/neighbours/MigrationPanes.h"
#include "migration/source/SelectSourceViewController.h"

#include <memory>
#include <optional>
#include <string>

class SourceSelectionController final : public MigrationPaneController,
                                        public SelectSourceDelegate,
                                        public std::enable_shared_from_this<SourceSelectionController> {
    struct Token {};

public:
    static std::shared_ptr<SourceSelectionController> make(std::shared_ptr<MigrationPaneParent> parent,
                                                           std::shared_ptr<SourceScanner> scanner,
                                                           SourceSelectionChecks checks = SourceSelectionChecks::shared());
    SourceSelectionController(Token, std::shared_ptr<MigrationPaneParent> parent);
    ~SourceSelectionController() override;

    MigrationPaneID paneID() const override { return MigrationPaneChooseSystem; }
    bool implements(MigrationPaneOperation operation) const override;
    std::shared_ptr<platform::ui::View> view() override;
    void exitingThisPane() override;
    bool pressedLeftButton() override;
    void pressedRightButton() override;
    std::optional<platform::Value> finalSystemSelected() const override;

    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void startObserving();
    void stopObserving();
    bool startedObserving() const { return startedObserving_; }

    void userMadeFinalMigrationSourceSelection(const SourceSystemPtr& source) override;
    void daemonConnectionLost() override;

    SelectSourceViewController& picker() { return *selectSourceViewController_; }
    SourceSystemPtr finalSystem() const { return finalSystemSelected_; }
    std::string description() const { return "SourceSelection:"; }

private:
    void awakeFromNib(std::shared_ptr<SourceScanner> scanner, SourceSelectionChecks checks);
    void pickerChanged(const std::string& key);
    void onNextTurn(std::function<void(SourceSelectionController&)> work);

    std::shared_ptr<MigrationPaneParent> parentController_;
    std::shared_ptr<SelectSourceViewController> selectSourceViewController_;
    std::shared_ptr<platform::ui::View> view_;
    SourceSystemPtr finalSystemSelected_;
    bool startedObserving_ = false;
};

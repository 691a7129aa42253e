#pragma once
// Migration pane 7, the last of a migration: it has no view of its own but
// chooses the title, body text and symbol the hub shows on its page, and,
// when it is made, runs the tasks that close a migration once: it
// acknowledges the finished request (unless the person cancelled), locks
// this computer again when it served as the source, and reports that a
// migration was performed.

#include "flow/neighbours/MigrationPanes.h"

#include <memory>

class DoneController final : public MigrationPaneController {
    struct Token {};

public:
    static std::shared_ptr<DoneController> make(const MigrationPaneCreation& creation);
    DoneController(Token, std::shared_ptr<MigrationPaneParent> parent);

    MigrationPaneID paneID() const override { return MigrationPaneDone; }
    bool implements(MigrationPaneOperation operation) const override {
        return operation == MigrationPaneOperation::DoneTexts;
    }
    std::shared_ptr<platform::ui::View> view() override;
    std::string titleText() const override;
    std::string bodyText() const override;
    std::string titleSymbol() const override;

private:
    void performPostMigrationTasks();
    bool endedBadly() const;

    std::shared_ptr<MigrationPaneParent> parent_;
    std::shared_ptr<platform::ui::View> view_;
};

#pragma once
// Migration pane 6: what the transfer reported, as a read-only outline: the
// alerts (the engine's errors, or its crash alone), the warnings and the
// applications moved aside as incompatible, one group each, every finding a
// row, with the recovery options of an error's innermost cause below it.
// The outline is built once, from the hub's lists when the view is made.
// No buttons of its own: the hub frames it and moves on to the done pane.
// Main thread only.

#include "flow/neighbours/MigrationPanes.h"
#include "migration/progress/SummaryNode.h"
#include "platform/ui/controls/OutlineView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class TextField;
}
class PaneAppearanceView;

class SummaryViewController final : public MigrationPaneController,
                                    public platform::ui::OutlineDataSource,
                                    public platform::ui::OutlineDelegate,
                                    public std::enable_shared_from_this<SummaryViewController> {
    struct Token {};

public:
    static constexpr const char* kOutline = "SummaryOutline";
    // Points: the outline's size in the pane.
    static constexpr double kOutlineWidth = 560;
    static constexpr double kOutlineHeight = 260;
    static constexpr const char* kRelocatedItemsDescription = "SummaryRelocatedItemsDescription";
    static constexpr const char* kBullet = "\u2022  ";
    // Where the names of incompatible applications are looked up.
    using ApplicationNameLookup = std::function<std::string(const std::string& name)>;

    static std::shared_ptr<SummaryViewController> make(const MigrationPaneCreation& creation,
                                                       ApplicationNameLookup lookup = {});
    SummaryViewController(Token, std::shared_ptr<MigrationPaneParent> parent, ApplicationNameLookup lookup);

    MigrationPaneID paneID() const override { return MigrationPaneError; }
    bool implements(MigrationPaneOperation) const override { return false; }
    std::shared_ptr<platform::ui::View> view() override;

    // The outline's groups, in order.
    const std::vector<std::shared_ptr<SummaryNode>>& contentNodes() const { return contentNodes_; }
    // The explanation lines of an error: the recovery options of its innermost cause.
    std::vector<std::shared_ptr<SummaryNode>> getDescriptionForError(const platform::Error& error) const;
    void viewWillAppear();
    void viewDidAppear();

    long numberOfChildren(platform::ui::OutlineView& outline, platform::ui::OutlineItem item) override;
    platform::ui::OutlineItem child(platform::ui::OutlineView& outline, long index, platform::ui::OutlineItem item) override;
    bool isExpandable(platform::ui::OutlineView& outline, platform::ui::OutlineItem item) override;
    std::shared_ptr<platform::ui::View> viewFor(platform::ui::OutlineView& outline, const platform::ui::TableColumn* column,
                                                platform::ui::OutlineItem item) override;
    bool shouldSelectItem(platform::ui::OutlineView&, platform::ui::OutlineItem) override { return false; }

private:
    void loadView();
    void generateAlertsTree();
    void generateWarningsTree();
    void generateIncompatibleAppsTree();
    void generateErrorsTreeForAlerts(bool alerts);
    std::vector<std::shared_ptr<SummaryNode>> extractIncompatibleAppInfo() const;

    std::shared_ptr<MigrationPaneParent> parent_;
    ApplicationNameLookup lookup_;
    std::vector<std::shared_ptr<SummaryNode>> contentNodes_;
    std::shared_ptr<PaneAppearanceView> view_;
    std::shared_ptr<platform::ui::OutlineView> outlineView_;
    std::shared_ptr<platform::ui::TextField> relocatedItemsDescription_;
};

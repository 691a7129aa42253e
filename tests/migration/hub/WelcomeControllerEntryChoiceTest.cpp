// A migration mode chosen before the hub (the migration entry's choice)
// passes over pane 1, whose radios would record the choice: the hub records
// it as that radio, so that a transfer from a network source offers the
// Connection Details button and a cancel names its side. Without a mode,
// pane 1 shows and its radios decide.

#include "HubFixture.h"

namespace {

using namespace hubtests;

TEST_F(WelcomeControllerTest, TheEntrysModeIsRecordedAsThePassedOverRadio) {
    struct Case {
        std::uint64_t mode;
        MigrationPaneID pane;
        WelcomeChoice choice;
    };
    const std::vector<Case> cases = {
        {MigrationModeFromKivo, MigrationPaneChooseSystem, WelcomeChoice::FromKivoSources},
        {MigrationModeFromWindows, MigrationPanePairing, WelcomeChoice::FromWindows},
        {MigrationModeToKivo, MigrationPaneToAnotherKivo, WelcomeChoice::ToAnotherKivo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        setMode(c.mode);
        auto made = makeHub();
        EXPECT_EQ(made->currentPaneID(), c.pane);
        EXPECT_EQ(made->finalOptionSelected(), c.choice);
        made->tearDown();
    }
    WelcomeController::resetPrimaryProgressClientValuesForTesting();
    setMode(MigrationModeNone);
    auto welcome = makeHub();
    EXPECT_EQ(welcome->currentPaneID(), MigrationPaneWelcome);
    welcome->view();
    EXPECT_EQ(welcome->finalOptionSelected(), WelcomeChoice::FromKivoSources) << "pane 1's radio, as it loads";
    welcome->tearDown();
}

}  // namespace

#pragma once
// A state object over fakes with the real prelogin tasks manager, whose
// machine facts and rules the test sets. Analytics events, stamps and
// rule calls go to one journal, in order.

#include "flow/prelogin/PreloginTasksManager.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"
#include "support/Journal.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// The lines of `all` whose operation (first word) is one of `names`, in order.
std::vector<std::string> callsOf(const std::vector<std::string>& all, const std::set<std::string>& names);

class PreloginFixture : public ::testing::Test {
protected:
    PreloginFixture();
    ~PreloginFixture() override;

    // The state object of a run; the agent exists unless `n.userAgent` was emptied.
    std::shared_ptr<SetupStateManager> makeState(HXPrimaryType primary, HXSecondaryType secondary);
    std::shared_ptr<PreloginTasksManager> tasks() const;
    // Runs the task list from this thread and drives the main queue until it completes.
    void runTaskList();
    // Clears what the fakes recorded while the state object was made.
    void forgetCreation();

    testing_support::TempRoot root;
    platform::log::Capture capture;
    testing_support::FakeNeighbours n = testing_support::FakeNeighbours::all();
    testing_support::Journal journal;
    PreloginTasksManager::Options options;
    // What the machine answers.
    std::vector<std::pair<std::string, platform::Value>> accessibilityDomains;
    int theme = 0;
    bool themeSwitchesAutomatically = false;
    std::set<std::string> flagsOn;
    std::shared_ptr<SetupStateManager> state;
};

#pragma once
// A fresh machine root and fresh process state for each test of the setup
// state, with a log capture.

#include "platform/log/Log.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <string>

class StateTest : public ::testing::Test {
protected:
    StateTest();
    ~StateTest() override;

    void makeInternalBuild();
    void setSystemVersion(const std::string& productVersion, const std::string& buildVersion);
    bool logged(const std::string& text) const;
    bool loggedStartingWith(const std::string& prefix) const;

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

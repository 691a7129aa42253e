/*
 * Lifecycle requests leave a record and do nothing else, while the flags are read and written
 * without one. The two sides are not linked: shutdown() leaves okToQuit() as it was, so whoever
 * needs a flag changed must set it.
 */
#pragma once
// The lifecycle manager: records "goBackToLanguageChooser", "shutdown" and
// "restart"; the quit flags are plain fields.

#include "app/system/FrankenDrummetManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>

namespace fakes {

class FakeFrankenDrummetManager : public FrankenDrummetManagerProtocol, public Fake {
public:
    // Neither task hook leaves a record, so a test cannot tell from this fake whether they ran.
    void preDrummetTasks(std::uint64_t, std::uint64_t) override {}
    void postDrummetTasks(std::uint64_t, std::uint64_t, uid_t) override {}
    void goBackToLanguageChooser() override { record("goBackToLanguageChooser"); }
    void shutdown() override { record("shutdown"); }
    void restart() override { record("restart"); }
    bool okToQuit() const override { return okToQuit_; }
    void setOkToQuit(bool value) override { okToQuit_ = value; }
    bool isQuittingForSU() const override { return quittingForSU_; }
    void setIsQuittingForSU(bool value) override { quittingForSU_ = value; }
    bool isQuittingPostUserAccountCreation() const override { return quittingPostUserAccountCreation_; }
    void setIsQuittingPostUserAccountCreation(bool value) override { quittingPostUserAccountCreation_ = value; }
    bool isGoingBackToLanguageChooser() const override { return goingBackToLanguageChooser_; }
    void setIsGoingBackToLanguageChooser(bool value) override { goingBackToLanguageChooser_ = value; }
    std::int64_t originalKeyboardAccessMode() const override { return keyboardAccessMode_; }
    void setOriginalKeyboardAccessMode(std::int64_t value) override { keyboardAccessMode_ = value; }

private:
    // Atomic, so a flag may be set on one thread and read on another; setting two flags is still
    // two separate steps. okToQuit() answers false until setOkToQuit(true).
    std::atomic<bool> okToQuit_{false};
    std::atomic<bool> quittingForSU_{false};
    std::atomic<bool> quittingPostUserAccountCreation_{false};
    std::atomic<bool> goingBackToLanguageChooser_{false};
    std::atomic<std::int64_t> keyboardAccessMode_{0};
};

}  // namespace fakes

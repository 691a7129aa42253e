#pragma once
// The lifecycle manager: the system-level steps at the edges of a setup run.
//
// Protocol. The application delegate makes the one instance in its
// initialiser and keeps it (make it with std::make_shared: the main-queue
// half of the return to the language chooser holds it weakly); the state object and the quit
// manager hold it through FrankenDrummetManagerProtocol.
// - preDrummetTasks() from launch (main thread): turns services in context
//   menus off; in the first-boot and migration runs turns full keyboard
//   access on and, in a first boot that is not a resume, waits for the
//   daemon's tasks before setup.
// - postDrummetTasks() from the termination tasks (any thread): restores the
//   keyboard mode, starts the daemon's tasks after setup (first boot) and
//   unloads the key bag.
// - goBackToLanguageChooser() (blocks its caller while the firmware-variable
//   tool runs; when the tool fails, setup stays and nothing quits),
//   shutdown() and restart() (return at once).
// - The quit flags: set by the flows that expect a quit, read by the
//   application delegate's termination rules; any thread.
//
// Daemon replies arrive on the connection's queue. A missing daemon client
// answers as an unreachable daemon does: FAILURE, at once.

#include "app/system/FrankenDrummetManagerProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class HXDistributedNotificationPosting;
class HXKeyBagService;
class HXSAConnectionProtocol;

class FrankenDrummetManager : public FrankenDrummetManagerProtocol,
                              public std::enable_shared_from_this<FrankenDrummetManager> {
public:
    // The program's own preference domain, where the toolkit reads whether
    // services are offered in context menus.
    static constexpr const char* kApplicationDomain = "corvane.Arvenel";
    static constexpr const char* kServicesInContextMenusKey = "ContextMenuServicesEnabled";
    // Full keyboard access: a bit of the user's keyboard mode in the global domain.
    static constexpr const char* kKeyboardUIModeKey = "CorvaneKeyboardUIMode";
    static constexpr const char* kKeyboardUIModeDidChangeNotification = "corvane.KeyboardUIModeDidChange";
    static constexpr std::int64_t kFullKeyboardAccessBit = 2;
    // Deleting it sends the next start to the firmware's language chooser.
    static constexpr const char* kPriorLanguageAndKeyboardVariable = "prior-lang-kbd";

    struct Services {
        // The daemon client (HXSAConnection.sharedConnection).
        std::shared_ptr<HXSAConnectionProtocol> systemAdministration;
        std::shared_ptr<HXDistributedNotificationPosting> distributedNotifications;
        // Absent until the platform provides one: nothing is unloaded.
        std::shared_ptr<HXKeyBagService> keyBag;
        // The path of the firmware-variable tool, run as "<tool> -d <name>".
        std::string firmwareVariableTool;
    };

    explicit FrankenDrummetManager(Services services);
    ~FrankenDrummetManager() override;
    FrankenDrummetManager(const FrankenDrummetManager&) = delete;
    FrankenDrummetManager& operator=(const FrankenDrummetManager&) = delete;

    void preDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t secondaryDrummetType) override;
    void postDrummetTasks(std::uint64_t primaryDrummetType, std::uint64_t secondaryDrummetType,
                          uid_t targetUID) override;
    // Deletes the language variable (waiting for the tool), then on the main
    // queue: the delegate's window out, okToQuit and isGoingBackToLanguageChooser
    // YES, and the delegate's quit.
    void goBackToLanguageChooser() override;
    void shutdown() override;
    void restart() override;

    // Saves the keyboard mode and sets its full-access bit; the notification
    // tells running applications.
    void enableFullKeyboardAccess();
    // Writes the saved mode back.
    void disableFullKeyboardAccess();

    bool okToQuit() const override { return okToQuit_.load(); }
    void setOkToQuit(bool value) override { okToQuit_.store(value); }
    bool isQuittingForSU() const override { return isQuittingForSU_.load(); }
    void setIsQuittingForSU(bool value) override { isQuittingForSU_.store(value); }
    bool isQuittingPostUserAccountCreation() const override { return isQuittingPostUserAccountCreation_.load(); }
    void setIsQuittingPostUserAccountCreation(bool value) override { isQuittingPostUserAccountCreation_.store(value); }
    bool isGoingBackToLanguageChooser() const override { return isGoingBackToLanguageChooser_.load(); }
    void setIsGoingBackToLanguageChooser(bool value) override { isGoingBackToLanguageChooser_.store(value); }
    std::int64_t originalKeyboardAccessMode() const override { return originalKeyboardAccessMode_.load(); }
    void setOriginalKeyboardAccessMode(std::int64_t value) override { originalKeyboardAccessMode_.store(value); }

private:
    void disableServicesInContextMenus();
    void writeKeyboardUIMode(std::int64_t mode, const char* caller);
    void postKeyboardUIModeDidChange();
    // True when the tool ran and exited with status 0.
    bool deletePriorLanguageAndKeyboard();
    void unloadKeyBag();

    const Services services_;
    std::atomic<bool> okToQuit_{false};
    std::atomic<bool> isGoingBackToLanguageChooser_{false};
    std::atomic<bool> isQuittingForSU_{false};
    std::atomic<bool> isQuittingPostUserAccountCreation_{false};
    std::atomic<std::int64_t> originalKeyboardAccessMode_{0};
};

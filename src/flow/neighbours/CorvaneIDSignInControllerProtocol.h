#pragma once
// The process-wide cloud sign-in controller (cloud-account subsystem), as far
// as the spine asks it: removing a signed-in cloud account from the machine.
// The cloud-account subsystem's registration installs the one instance;
// without it there is none, and a log-out fails (logoutUser() below).

#include <memory>
#include <mutex>
#include <string>

class CorvaneIDSignInControllerProtocol {
public:
    virtual ~CorvaneIDSignInControllerProtocol() = default;
    // Removes the cloud account the identifier names (callers pass the
    // account name): YES when it was removed or was not there. Blocks the
    // calling thread for at most 10 seconds: never call it on the main
    // thread, nor on a thread the account store's reply needs.
    virtual bool logoutUser(const std::string& identifier) = 0;

    // The installed controller; empty without the cloud-account subsystem.
    static std::shared_ptr<CorvaneIDSignInControllerProtocol> shared() {
        std::lock_guard lock(slotMutex());
        return slot();
    }
    static void install(std::shared_ptr<CorvaneIDSignInControllerProtocol> controller) {
        std::lock_guard lock(slotMutex());
        slot() = std::move(controller);
    }

private:
    static std::mutex& slotMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::shared_ptr<CorvaneIDSignInControllerProtocol>& slot() {
        static std::shared_ptr<CorvaneIDSignInControllerProtocol> controller;
        return controller;
    }
};

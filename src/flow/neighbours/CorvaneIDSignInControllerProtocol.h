#pragma once
// The process-wide cloud sign-in controller (cloud-account subsystem), as far
// as the spine asks it: removing a signed-in cloud account from the machine.
// The state object holds the one instance its factory gives; without the
// subsystem there is none, and a log-out fails (HXNeighbourDefaults).

#include <string>

class CorvaneIDSignInControllerProtocol {
public:
    virtual ~CorvaneIDSignInControllerProtocol() = default;
    // Removes the cloud account the identifier names (callers pass the
    // account name): YES when it was removed or was not there. Blocks the
    // calling thread for at most 10 seconds: never call it on the main
    // thread, nor on a thread the account store's reply needs.
    virtual bool logoutUser(const std::string& identifier) = 0;
};

#pragma once
// The platform's key-bag service, as far as the end of setup needs it:
// unloading the key bag of a user session. Handle 0 is the current user's.
// Wired by the composition root once the platform provides it.

class HXKeyBagService {
public:
    virtual ~HXKeyBagService() = default;
    // The service's result code; 0 means unloaded.
    virtual unsigned long unloadKeyBag(int handle) = 0;
};

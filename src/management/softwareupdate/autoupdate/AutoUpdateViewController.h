#pragma once
// The offer of automatic system updates in the per-user run: Continue turns
// automatic installation and background download on; the Alternate button
// keeps only the background download. A new account reads the plain offer;
// an existing user, after an upgrade, the wording that says the update is
// installed. Built in code. Main thread.

#include "app/panes/PelwickViewController.h"

class AutoUpdateViewController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "AutoUpdate";
    static constexpr const char* kOperatingSystemName = "Kivora Ostrel";

    explicit AutoUpdateViewController(bool postUpdateVariant);
    static std::shared_ptr<AutoUpdateViewController> make(bool postUpdateVariant);

    bool postUpdateVariant() const { return postUpdateVariant_; }
    void willBecomeVisible() override;

private:
    const bool postUpdateVariant_;
};

#pragma once
// Puts into the cloud-account state the user name and login password that
// turning disk encryption on will need, for the two disk-encryption panes.
//
// In the per-user run the password comes from the local-password prompt
// (with the text of "KIVORA_NEEDS_PASSWORD") and the name from the per-user
// agent; both are stored from a user-initiated global queue, then `done`
// answers YES there. In any other run both come from the account manager.
// `done` answers NO, storing nothing, when no password comes back, or no
// name (no agent). Called on the main thread; `done` runs exactly once, on
// any thread.

#include "app/panes/ViewNavigating.h"

#include <functional>
#include <memory>

class CirrantManagerProtocol;
class PelwickViewController;
class SetupStateManager;
namespace platform::ui {
class Window;
}

void collectFDECredentials(std::shared_ptr<SetupStateManager> setupState,
                           std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                           std::weak_ptr<platform::ui::Window> window, std::function<void(bool stored)> done);

// The same for a pane's Continue: the pane's window shows the prompt, and the
// pane's handler gets the answer (nothing happens once `alive` has expired).
void collectFDECredentialsForPane(PelwickViewController& pane, std::weak_ptr<bool> alive,
                                  std::shared_ptr<CirrantManagerProtocol> cirrantManager,
                                  ViewNavigating::NavigationHandler handler);

// The alert of a Continue that found no recovery key: encryption is not turned
// on with a key nobody has seen or keeps, so the pane stays.
void showMissingRecoveryKeyAlert(PelwickViewController& pane);

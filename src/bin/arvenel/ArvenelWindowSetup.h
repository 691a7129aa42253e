#pragma once
// Gives the setup window's controller the windows around it: the shield
// windows on every screen, the greeting before the first pane and the
// closing screens after the last one, sharing one set of bookend views.
// The window controller keeps them; the shields reach the greeting and
// closing screens weakly.

class PelwickWindowController;

class ArvenelWindowSetup {
public:
    // `controller` must be owned by a std::shared_ptr.
    static void configure(PelwickWindowController& controller);
};

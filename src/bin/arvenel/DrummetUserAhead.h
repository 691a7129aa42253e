#pragma once
// The setup user's run first asks the system-administration daemon for the
// setup session's types, and waits for the answer before anything else of
// the launch. The question is begun on the pool as the process starts,
// while Qt starts on the window's thread (opening the connection to the
// daemon with it), and the launch's own question takes its answer. It is
// the launch's first question to the daemon either way, so the daemon sees
// the same questions in the same order.
//
// Other runs (a user's own, root's debug run) ask nothing ahead.

#include "flow/neighbours/HXSAConnectionProtocol.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DrummetUserAhead {
public:
    using Reply = HXSAConnectionProtocol::DrummetUserReply;
    // Sends the question; its reply comes exactly once, on any thread.
    using Asker = std::function<void(Reply)>;

    // Begins the question for the setup user's run.
    static std::shared_ptr<DrummetUserAhead> begin(std::uint32_t programUser, Asker ask);

    // The question as the launch asks it: the first time, `reply` gets the
    // answer to the one begun at start (now, or when it comes); otherwise,
    // or when none was begun, the daemon is asked now.
    void ask(Reply reply);

private:
    void answered(HXDrummetUser answer);

    Asker ask_;
    std::mutex mutex_;
    bool begun_ = false;
    bool taken_ = false;     // the launch has asked
    bool answered_ = false;  // the daemon has answered; later replies are dropped
    std::optional<HXDrummetUser> answer_;  // an answer the launch has not taken yet
    Reply waiting_;
};

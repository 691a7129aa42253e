#pragma once
// The migration framework's pairing client: pairs this computer with the
// transfer tool running on a personal computer of another operating system,
// and tells its listener what happens, in this order: the code to show
// ("ddd ddd"), the pairing in progress, then the paired computer's
// identifier or a failure (an Error of kPairingErrorDomain).
//
//   auto client = MigrationPairingClient::make(listener);
//   client->startPairing();   // events follow on the client's connection queue
//   client->stopPairing();    // no event follows
//   client->tearDown();       // the client is done; nothing follows, ever
//
// A start the framework refuses, a call past its bound and the framework's
// loss during a pairing end it as one failure of code 0, once. The listener
// is held weakly. Pairing codes never reach a log line.

#include "platform/foundation/Error.h"

#include <memory>
#include <string>

namespace platform::migration {

class MigrationPairingListener {
public:
    virtual ~MigrationPairingListener() = default;
    virtual void pairingStartedWithCode(const std::string& code) = 0;
    virtual void pairingInProgressWithSystem() = 0;
    virtual void pairingCompletedWithSystem(const std::string& identifier) = 0;
    virtual void pairingFailedWithError(const Error& error) = 0;
};

class MigrationPairingClient {
public:
    virtual ~MigrationPairingClient() = default;
    virtual void startPairing() = 0;
    virtual void stopPairing() = 0;
    virtual void tearDown() = 0;

    // A client of the framework at `busAddress` (empty: the system bus).
    static std::shared_ptr<MigrationPairingClient> make(std::weak_ptr<MigrationPairingListener> listener,
                                                        std::string busAddress = {});
};

}  // namespace platform::migration

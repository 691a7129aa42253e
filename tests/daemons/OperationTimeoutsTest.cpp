// Every operation of the daemon's and the agent's contracts has a finite
// time-out: two minutes, except the few whose callers name a bound or which
// do long work, each named here.

#include "daemons/HXSAInterface.h"
#include "daemons/HXUAInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
using Bounds = std::map<std::string, platform::ipc::Timeout>;

// Holds a contract's operations against a table of exceptions keyed by selector. A selector in the
// table must have exactly its listed time-out, and one that is not must have two minutes, so an
// operation given some other bound fails until it is listed. Each test passes one contract with
// its own exceptions, and the last check turns the comparison round, from table to contract.
template <typename Operations>
void expectBounds(const Operations& operations, const Bounds& named) {
    // Counts table entries met in the contract. An entry whose selector was renamed or removed is
    // never looked up in the loop, so only this count, one short of the table's size, shows it.
    std::size_t found = 0;
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.member.selector);
        auto it = named.find(operation.member.selector);
        if (it == named.end()) {
            EXPECT_EQ(operation.timeout, 2min);
        } else {
            EXPECT_EQ(operation.timeout, it->second);
            ++found;
        }
        // Checked for listed operations too, so a table entry cannot permit zero or more than ten
        // minutes. The longest entries, 600s and 10min, are equal and sit on the limit.
        EXPECT_GT(operation.timeout, 0s);
        EXPECT_LE(operation.timeout, 10min);
    }
    EXPECT_EQ(found, named.size()) << "a named operation is not in the contract";
}

TEST(OperationTimeouts, EveryDaemonOperationHasItsBound) {
    expectBounds(HXSAOperations(), {
                                       {"getDrummetPassword:", 300s},
                                       {"getSWAdminCredentials:", 30s},
                                       {"getProgressPercentForInProgressTracepackCapture:", 600s},
                                       {"captureTracepackOnSide:withCompletionBlock:", 10min},
                                   });
}

TEST(OperationTimeouts, EveryAgentOperationHasItsBound) {
    expectBounds(HXUAOperations(),
                 {
                     {"performSilentCorvaneIDReauthForUser:password:authResults:signInStoreAccount:"
                      "usingCachedResults:withCompletionHandler:",
                      600s},
                     {"enableFDEWithDictionary:withCompletionHandler:", 10min},
                     {"runFLOWithCompletionHandler:", 10min},
                 });
    EXPECT_EQ(kHXTrampolineStepTimeout, 2min);
}

}  // namespace

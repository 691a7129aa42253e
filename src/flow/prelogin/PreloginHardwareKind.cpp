/*
 * Ranks the processor first: with both facts true the kind is 2.
 */
#include "flow/prelogin/PreloginHardwareKind.h"

std::int64_t preloginHardwareKind(const platform::systeminfo::MachineFacts& facts) {
    if (facts.makerProcessor) return 2;
    return facts.secureCoprocessor ? 1 : 0;
}

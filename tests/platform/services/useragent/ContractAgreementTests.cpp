// The program's client and the stand-in services speak one contract: the
// same members, in the same order, with the same argument, reply and secret
// types, at the same names on the bus.

#include "daemons/HXUAInterface.h"
#include "platform/services/useragent/UserAgentContract.h"

#include <gtest/gtest.h>

using namespace platform::services::useragent;

TEST(ContractAgreementTest, TheClientAndTheStandInsDescribeTheSameOperations) {
    const auto& client = HXUAOperations();
    const auto& services = UserAgentContract::operations();
    ASSERT_EQ(client.size(), services.size());
    for (std::size_t i = 0; i < client.size(); ++i) {
        SCOPED_TRACE(client[i].member.selector);
        EXPECT_EQ(client[i].member.selector, services[i].member.selector);
        EXPECT_EQ(client[i].member.arguments, services[i].member.arguments);
        EXPECT_EQ(client[i].member.reply, services[i].member.reply);
        EXPECT_EQ(client[i].member.secretKeys, services[i].member.secretKeys);
    }
    EXPECT_EQ(HXUTStartTrampolineMember().memberName(), UserAgentContract::startTrampolineMember().memberName());
    EXPECT_EQ(HXUTStartTrampolineMember().arguments, UserAgentContract::startTrampolineMember().arguments);
    EXPECT_EQ(HXUTStartTrampolineMember().reply, UserAgentContract::startTrampolineMember().reply);
    EXPECT_STREQ(kHXUTServiceName, kTrampolineServiceName);
    EXPECT_STREQ(kHXUTObjectPath, kTrampolineObjectPath);
    EXPECT_STREQ(kHXUTInterfaceName, kTrampolineInterfaceName);
    EXPECT_STREQ(kHXUAInterfaceName, kAgentInterfaceName);
    EXPECT_EQ(HXFDEStateSecretKeys(), UserAgentContract::diskEncryptionSecretKeys());
}

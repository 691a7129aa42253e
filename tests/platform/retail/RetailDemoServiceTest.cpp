// The retail-demonstration client against the platform services' stand-in
// on a private bus: the service's answers come from its root-only file, the
// passwords only as secrets and apart from the records, a code is checked
// without ever being logged, and the package is "installed" only when its
// digest is the one the file names.

#include "PrivateBus.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sha256.h"
#include "platform/log/Log.h"
#include "platform/retail/RetailDemoServiceClient.h"
#include "platform/services/platformd/PlatformServices.h"
#include "platform/services/platformd/RetailDemoInterface.h"
#include "platform/services/platformd/RetailDemoStandIn.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>

namespace {

using namespace platform;
using namespace platform::retail;
using ipc_testing::PrivateBus;
using platform::services::platformd::PlatformInterface;
using platform::services::platformd::PlatformServices;
using platform::services::platformd::RetailDemoInterface;

// The digest in demoUnit() is computed from this text, so the two match unless a test changes one
// of them.
constexpr const char* kPackage = "demonstration package, version 3";
constexpr const char* kDemoPassword = "demo-pass-4417";
constexpr const char* kAdminPassword = "admin-pass-8821";

class RetailDemoServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus has to run before the service can start on its address, and the client comes
        // last. A failed ASSERT in SetUp skips the test body, so no test uses a client that was
        // never made.
        ASSERT_TRUE(bus.running());
        std::vector<std::unique_ptr<PlatformInterface>> interfaces;
        interfaces.push_back(std::make_unique<RetailDemoInterface>());
        services = std::make_unique<PlatformServices>(std::move(interfaces));
        Error error;
        ASSERT_TRUE(services->start(bus.address(), &error)) << error.description();
        client = std::make_unique<RetailDemoServiceClient>(bus.address());
    }

    void writeFile(Dictionary contents, mode_t mode = 0600) {
        auto path = root.write("/var/lib/arvenel/services/retail.plist", plist::serialize(Value(std::move(contents))));
        // The mode is set explicitly after writing, because the one a new file gets depends on the
        // process's umask, and the service judges the file by its mode.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // A complete file that the tests alter one key at a time. The first user has neither FullName
    // nor IsAdminUser, so it shows how absent fields come back.
    static Dictionary demoUnit() {
        return {{"Enrolled", Value(true)},
                {"AcceptedCodes", Value::array({"4711"})},
                {"PackageSHA256", Value(sha256Hex(kPackage))},
                {"Credentials",
                 Value::array({Value::dictionary({{"UserName", "demo"}, {"Password", kDemoPassword}}),
                               Value::dictionary({{"UserName", "demoadmin"},
                                                  {"FullName", "Demo Administrator"},
                                                  {"Password", kAdminPassword},
                                                  {"IsAdminUser", true}})})}};
    }

    template <typename T>
    static T await(std::future<T> answer) {
        // The answer may come on another thread, so it is waited for, and a late one is reported
        // as a failure. A future gives its value once, which is why it is handed in by value.
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return answer.get();
    }
    RetailServiceStatus status() {
        std::promise<RetailServiceStatus> answer;
        // The callback refers to a promise on this stack frame. Waiting before the return keeps
        // that promise alive until the answer is in; the helpers below rely on the same.
        client->serviceStatus([&](RetailServiceStatus s) { answer.set_value(s); });
        return await(answer.get_future());
    }
    RetailValidation validate(std::string_view code) {
        std::promise<RetailValidation> answer;
        client->validateCode(Secret(code), [&](RetailValidation v) { answer.set_value(v); });
        return await(answer.get_future());
    }
    bool download() {
        std::promise<bool> answer;
        client->downloadPackage([&](bool downloaded) { answer.set_value(downloaded); });
        return await(answer.get_future());
    }
    std::string actions() const {
        // Without a log file the stream yields nothing and the result is an empty text, so
        // searching it simply finds no action.
        std::ifstream file(root / "/var/log/arvenel/actions.jsonl");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Members are destroyed in reverse order: the client and the service go before the bus they
    // talk over, and the log capture and the files outlast all three.
    testing_support::TempRoot root;
    log::Capture capture;
    PrivateBus bus;
    std::unique_ptr<PlatformServices> services;
    std::unique_ptr<RetailDemoServiceClient> client;
};

TEST_F(RetailDemoServiceTest, TheUsersComeWithTheirPasswordsOnlyAsSecretsApartFromTheRecords) {
    // The service is already running when the file is written, so its answers come from what the
    // file holds when it is asked, not from what it held at the start.
    writeFile(demoUnit());
    EXPECT_TRUE(status().offersCredentials);
    std::promise<bool> enrolled;
    client->isDeviceEnrolled([&](bool answer) { enrolled.set_value(answer); });
    EXPECT_TRUE(await(enrolled.get_future()));

    std::promise<std::vector<RetailCredential>> answer;
    client->demoUserCredentials([&](std::vector<RetailCredential> users) { answer.set_value(std::move(users)); });
    auto users = await(answer.get_future());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].userName, "demo");
    // A field missing from the file stays absent: it is not turned into an empty name or a false.
    EXPECT_FALSE(users[0].fullName);
    EXPECT_FALSE(users[0].isAdminUser);
    EXPECT_EQ(users[0].password.reveal(), kDemoPassword);
    EXPECT_EQ(users[1].fullName, "Demo Administrator");
    EXPECT_EQ(users[1].isAdminUser, true);
    EXPECT_EQ(users[1].password.reveal(), kAdminPassword);
    // The records themselves never hold a password.
    const platform::services::platformd::RetailDemoStandIn standIn([](uid_t) { return true; });
    // As one serialized text, a password would be found in whatever field it sat.
    const std::string records = plist::serialize(standIn.credentialRecords());
    // Shows that the records were really read; in an empty list the search for a password would
    // prove nothing.
    EXPECT_NE(records.find("demoadmin"), std::string::npos);
    EXPECT_EQ(records.find(kDemoPassword), std::string::npos);
    EXPECT_FALSE(capture.contains(kDemoPassword));
    EXPECT_FALSE(capture.contains(kAdminPassword));
}

TEST_F(RetailDemoServiceTest, CodesAreCheckedAgainstTheFileAndNeverLogged) {
    struct Case {
        const char* name;
        Dictionary file;
        const char* code;
        bool accepted, skip;
    };
    // An empty text among the accepted codes is how the file says that no code is needed. Without
    // it, an empty code is refused like any wrong one.
    Dictionary emptyAccepted = demoUnit();
    emptyAccepted["AcceptedCodes"] = Value::array({"", "4711"});
    // Skipping the screen and accepting a code are separate answers: the last case expects skip
    // true and accepted false.
    Dictionary skipping = demoUnit();
    skipping["SkipCodeEntry"] = Value(true);
    // The comparison takes the whole code: 4712 differs in its last digit, and 47110 begins with
    // an accepted code and is still refused.
    const Case cases[] = {
        {"the right code", demoUnit(), "4711", true, false},
        {"a wrong code", demoUnit(), "4712", false, false},
        {"a longer code that starts right", demoUnit(), "47110", false, false},
        {"the empty code where none is needed", emptyAccepted, "", true, false},
        {"the empty code where one is needed", demoUnit(), "", false, false},
        {"a service that skips the code screen", skipping, "", false, true},
    };
    for (const auto& c : cases) {
        writeFile(c.file);
        auto validation = validate(c.code);
        // A refused code is an answer too. This flag is what separates a wrong code from a service
        // that could not be reached.
        EXPECT_TRUE(validation.answered) << c.name;
        EXPECT_EQ(validation.accepted, c.accepted) << c.name;
        EXPECT_EQ(validation.skipCodeEntry, c.skip) << c.name;
    }
    // The search also covers the longer code, as 47110 contains 4711.
    EXPECT_FALSE(capture.contains("4711"));
}

TEST_F(RetailDemoServiceTest, ThePackageIsInstalledOnlyWhenItsDigestMatches) {
    struct Case {
        const char* name;
        // Applied to a fresh copy of the complete file, so a change made for one case does not
        // reach the next.
        std::function<void(Dictionary&)> change;
        const char* package;  // nothing: no package file
        bool downloaded;
    };
    const Case cases[] = {
        {"the package of the digest", [](Dictionary&) {}, kPackage, true},
        {"another package", [](Dictionary&) {}, "tampered package", false},
        {"no package", [](Dictionary&) {}, nullptr, false},
        {"no digest", [](Dictionary& d) { d.erase("PackageSHA256"); }, kPackage, false},
        {"a failing download", [](Dictionary& d) { d["DownloadFails"] = Value(true); }, kPackage, false},
        {"no download offered", [](Dictionary& d) { d["OffersDownload"] = Value(false); }, kPackage, false},
    };
    for (const auto& c : cases) {
        // Both files are cleared before each case. An install logged earlier would pass for a new
        // one, and the case without a package would find the previous case's. Removing a file that
        // isn't there is no error.
        std::filesystem::remove(root / "/var/log/arvenel/actions.jsonl");
        std::filesystem::remove(root / "/var/lib/arvenel/retail/DemoPackage.pkg");
        Dictionary file = demoUnit();
        c.change(file);
        writeFile(file);
        if (c.package) root.write("/var/lib/arvenel/retail/DemoPackage.pkg", c.package);
        EXPECT_EQ(download(), c.downloaded) << c.name;
        // Checked both ways: a successful download must leave the install in the log, and a failed
        // one must not.
        EXPECT_EQ(actions().find("retailPackageInstall") != std::string::npos, c.downloaded) << c.name;
    }
    writeFile(demoUnit());
    // The complete file says nothing about OffersDownload, so a download is offered by default; it
    // takes an explicit false to withdraw it.
    EXPECT_TRUE(status().offersDownload);
    Dictionary noDownload = demoUnit();
    noDownload["OffersDownload"] = Value(false);
    writeFile(noDownload);
    EXPECT_FALSE(status().offersDownload);
}

TEST_F(RetailDemoServiceTest, AMissingOrRefusedFileIsAMachineWithoutTheService) {
    // No file has been written yet, so this is the missing one.
    EXPECT_FALSE(status().offersCredentials);
    // The same contents that other tests read at mode 0600. 0620 adds the group's write bit, and
    // that alone gets the file refused.
    writeFile(demoUnit(), 0620);
    EXPECT_FALSE(status().offersCredentials);
    // 4711 is an accepted code in that file, so the refusal shows that nothing of its contents is
    // used.
    EXPECT_FALSE(validate("4711").accepted);
    std::promise<std::vector<RetailCredential>> answer;
    client->demoUserCredentials([&](std::vector<RetailCredential> users) { answer.set_value(std::move(users)); });
    EXPECT_TRUE(await(answer.get_future()).empty());
    EXPECT_TRUE(capture.contains("Refusing the retail-demonstration file: it is writable by group or others"));
}

TEST_F(RetailDemoServiceTest, WithoutTheServiceEveryAnswerIsAFailedOne) {
    // The bus keeps running and the client stays; only the service behind its calls is gone.
    services.reset();
    EXPECT_FALSE(status().offersCredentials);
    auto validation = validate("4711");
    // Here nobody judged the code, so answered is false, unlike the case of a wrong code.
    EXPECT_FALSE(validation.answered);
    EXPECT_FALSE(validation.accepted);
    EXPECT_FALSE(download());
    std::promise<void> started;
    // This callback carries no result. It still has to come when the service is gone, or a caller
    // waiting for it would never go on.
    client->startDemoEnrollment([&] { started.set_value(); });
    EXPECT_EQ(started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace

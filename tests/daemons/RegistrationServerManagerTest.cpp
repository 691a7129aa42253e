// Product registration against a loopback HTTPS server whose certificate
// only the test trusts. The body the server received is read back with an
// XML reader of its own (not the program's property-list parser).

#include "daemons/RegistrationMachineInfo.h"
#include "daemons/RegistrationServerManager.h"

#include "LoopbackHttpsServer.h"
#include "platform/foundation/StringTable.h"
#include "platform/http/HttpsRequest.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace {

using testing_support::logged;
using testing_support::LoopbackHttpsServer;

// A property list read into plain maps: a dictionary's entries by key path
// ("CustomerInfo/Address/Country"), each string, integer or array of strings
// as text ("a|b" for an array).
std::map<std::string, std::string> flatten(const std::string& xml) {
    pugi::xml_document document;
    std::map<std::string, std::string> found;
    // Text that does not parse gives an empty map, so the caller's lookups fail one by one as
    // missing keys.
    if (!document.load_string(xml.c_str())) return found;
    // A std::function and not an auto lambda, because the body calls itself for nested
    // dictionaries.
    std::function<void(pugi::xml_node, const std::string&)> walk = [&](pugi::xml_node dict, const std::string& prefix) {
        // Keys and values alternate as siblings, so stepping to the next "key" element jumps over
        // the value between them.
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
            const std::string path = prefix + key.text().get();
            // The value is whatever node follows the key. The parser's default options drop text
            // made only of white space, so indentation between the two is not taken for the value.
            const pugi::xml_node value = key.next_sibling();
            const std::string kind = value.name();
            if (kind == "dict") {
                // The dictionary gets an entry of its own, so an empty one can still be told from
                // an absent one. Its children follow under the longer path, as "MachineInfo" and
                // then "MachineInfo/SerialNumber".
                found[path] = "<dict>";
                walk(value, path + "/");
            } else if (kind == "array") {
                std::string joined;
                for (pugi::xml_node item : value.children()) joined += (joined.empty() ? "" : "|") + std::string(item.text().get());
                found[path] = joined;
            } else {
                // An element without text, such as <true/>, is recorded as an empty string: its
                // presence is kept but not its value.
                found[path] = value.text().get();
            }
        }
    };
    walk(document.child("plist").child("dict"), "");
    return found;
}

// Compares only the start of a message, because some end in error details that a test cannot
// predict.
bool loggedStartingWith(const platform::log::Capture& capture, const std::string& prefix) {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.starts_with(prefix); });
}

// Gives each test a temporary root filled with the system files the manager reads, a log capture,
// and the settings passed to the manager. Tests change the files or settings first and create the
// manager afterwards.
class RegistrationServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.write("/etc/arvenel/system-version.plist", plist("<key>ProductName</key><string>Kivo</string>"
                                                              "<key>ProductVersion</key><string>15.1</string>"));
        root.write("/var/lib/arvenel/services/systeminfo.plist",
                   plist("<key>ModelName</key><string>Kivo Studio</string>"
                         "<key>ProcessorSpeed</key><integer>3200000000</integer>"
                         "<key>SerialNumber</key><string>C02XK1ABCDEF</string>"));
        // The list mixes interfaces that must be sent with ones that have no line in the expected
        // request: bridge0 is of kind Bridge, and lo0 has no hardware address. en5 is not built in
        // but is still expected, as BLUETOOTH_PAN.
        root.write("/var/lib/arvenel/services/network-interfaces.plist",
                   plist("<key>Interfaces</key><array>" + interface("en0", "aa:00:00:00:00:01", true, "Ethernet") +
                         interface("en1", "aa:00:00:00:00:02", true, "IEEE80211") +
                         interface("en2", "aa:00:00:00:00:03", true, "Thunderbolt") +
                         interface("bridge0", "aa:00:00:00:00:04", true, "Bridge") +
                         interface("en5", "aa:00:00:00:00:05", false, "BluetoothPAN") +
                         interface("lo0", "", true, "Other") + "</array>"));
        root.write("/var/db/.CorvaneInstallType.plist", plist("<key>InstallType</key><string>Fresh</string>"));
        // A default table, so that the resource files exist in every test. Tests about choosing a
        // server write their own over it, and those that send pass the loopback server's address
        // directly.
        writeServers("<key>DE</key><string>" + std::string("https://127.0.0.1:1/de") +
                     "</string><key>Other</key><string>https://127.0.0.1:1/other</string>");
        // The loopback servers are constructed with this same path, which is how client and server
        // come to agree on a certificate.
        settings.trustFile = root / "/trust.pem";
    }

    static std::string plist(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
    }
    static std::string interface(const char* name, const char* address, bool builtIn, const char* kind) {
        std::string entry = std::string("<dict><key>Name</key><string>") + name + "</string>";
        if (*address) entry += std::string("<key>HardwareAddress</key><string>") + address + "</string>";
        entry += std::string("<key>BuiltIn</key>") + (builtIn ? "<true/>" : "<false/>") + "<key>Kind</key><string>" +
                 kind + "</string><key>Up</key><true/><key>IPv4Addresses</key><array><string>17.8.9.10</string>"
                 "</array></dict>";
        return entry;
    }
    // Besides the server table this writes the language table and points the settings at their
    // directory, so it has to run before a manager is created from those settings.
    void writeServers(const std::string& entries) {
        root.write("/resources/registration/CountryToRegInfo.plist",
                   plist("<key>RegServer</key><dict>" + entries + "</dict>"));
        root.write("/resources/registration/QVLanguageTrelq.plist", plist("<key>de</key><string>DE</string>"));
        settings.resources = root / "/resources/registration";
    }
    // Nothing undoes this within a test: every manager created afterwards sees an internal build.
    void makeInternalBuild() {
        root.write("/etc/arvenel/build.plist", plist("<key>InternalContent</key><true/>"));
    }
    // Sends and waits (bounded, real time: a real exchange) for the answer.
    std::optional<bool> send(RegistrationServerManager& manager) {
        // The promise and the thread id are shared with the block, since after a time-out this
        // function returns while the block may still run, and it must not then write into a stack
        // frame that is gone.
        auto answer = std::make_shared<std::promise<bool>>();
        auto future = answer->get_future();
        const auto caller = std::this_thread::get_id();
        auto answeredOn = std::make_shared<std::thread::id>();
        manager.sendRegistrationInfoWithCompletionBlock([answer, answeredOn](bool success) {
            *answeredOn = std::this_thread::get_id();
            answer->set_value(success);
        });
        // No answer is kept apart from a failed one: a time-out gives nullopt, which equals
        // neither true nor false, so a test that expects false does not pass because the server
        // hung.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
        // The block stores its thread id before it sets the promise, so the id is complete once
        // the future is ready.
        EXPECT_NE(*answeredOn, caller) << "the caller never waits for the server";
        return future.get();
    }
    // Skips the choice of server: the country is fixed to DE and the address is used as given, so
    // a test can aim at a loopback port.
    std::shared_ptr<RegistrationServerManager> managerFor(const std::string& url) {
        return std::make_shared<RegistrationServerManager>("DE", url, settings);
    }

    testing_support::TempRoot root;
    // Gathers messages over the whole test. Loops clear it before each case, or a line from an
    // earlier case could satisfy a later one.
    platform::log::Capture capture;
    RegistrationServerManager::Settings settings;
};

TEST_F(RegistrationServerManagerTest, TheServerReceivesTheExactRequestHeadersAndPropertyList) {
    platform::StringTable::setPreferredLanguages({"de-DE"});
    LoopbackHttpsServer server(settings.trustFile, 200, "OK");
    auto manager = managerFor(server.url());
    manager->setEmailAddress("anna@example.com");
    manager->setUserSetUpCirrant(true);
    manager->setKeyboardInputDefault("xkb:de");
    manager->setUserMigrated(true);

    EXPECT_EQ(send(*manager), true);
    auto request = server.received();
    // The language list is shared by the whole process. It is cleared before the ASSERT below,
    // which leaves the test on failure and would otherwise let de-DE reach later tests.
    platform::StringTable::setPreferredLanguages({});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target, "/register");
    EXPECT_EQ(request->headers["content-type"], "application/x-xml");
    EXPECT_EQ(request->headers["user-agent"], "Arvenel");
    EXPECT_EQ(request->headers["content-length"], std::to_string(request->body.size()));

    const auto body = flatten(request->body);
    // Several values are derived. Country DE becomes its numeric code 276. "Fresh" from the
    // install type file gains the digit 1, because the user was migrated and the network was not,
    // giving "Fresh1". The address of en0 appears twice, as EthernetAddress and under
    // MAC_Addresses.
    const std::map<std::string, std::string> expected{
        {"ClientVersion", "X 1.0"},
        {"CustomerInfo/Address/Country", "276"},
        {"CustomerInfo/Address/ExistingEmailAddress", "anna@example.com"},
        {"CustomerInfo/Cirrantpath", "Y"},
        {"CustomerInfo/ISOLanguageCode", "de-DE"},
        {"CustomerInfo/RegistrationInfo/LanguagePreference", "DE-DE"},
        {"MachineInfo/MachineTypeName", "Kivo Studio"},
        {"MachineInfo/MachineSpeed", "3200000000"},
        {"MachineInfo/EthernetAddress", "aa:00:00:00:00:01"},
        {"MachineInfo/MAC_Addresses/ETHERNET", "aa:00:00:00:00:01"},
        {"MachineInfo/MAC_Addresses/WIFI", "aa:00:00:00:00:02"},
        {"MachineInfo/MAC_Addresses/THUNDERBOLT", "aa:00:00:00:00:03"},
        {"MachineInfo/MAC_Addresses/BLUETOOTH_PAN", "aa:00:00:00:00:05"},
        {"MachineInfo/KivoraVersion", "15.1"},
        {"MachineInfo/SerialNumber", "C02XK1ABCDEF"},
        {"MachineInfo/SoftwareName", "Kivo"},
        {"MachineInfo/KeyboardInputDefault", "xkb:de"},
        {"MachineInfo/InstallType", "Fresh1"},
    };
    // The count comes first because at() throws on a missing key; this way each missing key is
    // reported by name and the loop goes on. Keys outside the table are not noticed here, so those
    // that must not be sent are listed below.
    for (const auto& [key, value] : expected) EXPECT_EQ(body.count(key) ? body.at(key) : "<missing>", value) << key;
    for (const char* absent : {"SessionToken", "PrsID", "CustomerInfo/Address/City", "CustomerInfo/Address/FirstName"})
        EXPECT_EQ(body.count(absent), 0u) << absent;
}

// A run without a cloud account gives no account name: the request then
// claims no e-mail address at all, not an empty one.
TEST_F(RegistrationServerManagerTest, NoAccountNameSendsNoExistingEmailAddress) {
    auto manager = managerFor("https://127.0.0.1:1/de");
    manager->setEmailAddress("anna@example.com");
    // Setting an address first and then an empty one shows that the empty string removes the
    // earlier value and does not merely leave it unset.
    manager->setEmailAddress("");
    // The request is only built, not sent, so nothing has to listen at the manager's address.
    const platform::Value request = manager->registrationRequest();
    const platform::Value* address = request.find("CustomerInfo") ? request.find("CustomerInfo")->find("Address") : nullptr;
    ASSERT_TRUE(address);
    EXPECT_EQ(address->find("ExistingEmailAddress"), nullptr);
    // Country must remain, which shows that only the e-mail entry was dropped and not the contents
    // of the whole dictionary.
    EXPECT_NE(address->find("Country"), nullptr);
}

TEST_F(RegistrationServerManagerTest, OnlyATwoHundredReplyWithABodyIsASuccess) {
    struct Case {
        int status;
        // A null pointer stands for a long reply of 100 * 1024 = 102400 characters, made in the
        // loop.
        const char* body;
        bool success;
        const char* log;
    };
    // The status is judged before the body: 200 and 201 succeed, while 302 and 500 fail although
    // they carry text. With status 200 the body decides, and both an empty one and an overlong one
    // fail, each with its own message.
    const Case cases[] = {
        {200, "OK", true, nullptr},
        {201, "created", true, nullptr},
        {500, "Internal error", false, "Registration server answered with status 500"},
        {302, "moved", false, "Registration server answered with status 302"},
        {200, "", false, "Registration server returned zero length info."},
        // Nothing in the reply is used: a long one is not read into memory.
        {200, nullptr, false, "Get registration info failed with error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        capture.clear();
        LoopbackHttpsServer server(settings.trustFile, c.status, c.body ? c.body : std::string(100 * 1024, 'x'));
        // The temporary manager lives until the end of the full expression, so it is still there
        // while send waits for the answer.
        EXPECT_EQ(send(*managerFor(server.url())), c.success);
        if (c.log) {
            EXPECT_TRUE(loggedStartingWith(capture, c.log)) << c.log;
        }
        // The request arrived in the failing cases too, so each failure comes from the reply and
        // not from the connection.
        EXPECT_TRUE(server.received());
    }
}

TEST_F(RegistrationServerManagerTest, AServerTheSystemDoesNotTrustGetsNothing) {
    LoopbackHttpsServer server(settings.trustFile, 200, "OK");
    // The order matters: the first server keeps the certificate it was set up with, while the
    // manager, created after this change, trusts only the file of the second.
    settings.trustFile = root / "/other-trust.pem";
    LoopbackHttpsServer other(settings.trustFile, 200, "OK");  // a different certificate, never contacted
    EXPECT_EQ(send(*managerFor(server.url())), false);
    EXPECT_FALSE(server.received()) << "no request crosses an untrusted connection";
    EXPECT_TRUE(loggedStartingWith(capture, "Get registration info failed with error: "));
    // Unblock the other server's accept.
    platform::http::HttpsRequest unblock;
    unblock.url = other.url();
    // By now this is the second server's own trust file, so this request can complete where the
    // manager's could not.
    unblock.trustFile = settings.trustFile;
    platform::http::perform(unblock);
}

TEST_F(RegistrationServerManagerTest, TheServerIsChosenByCountryAndMustBeHttps) {
    struct Case {
        const char* servers;
        const char* country;
        const char* url;  // nullptr: no client
    };
    // An exact country entry wins over "Other", so DE gets /de and FR gets /o. With neither entry
    // there is no manager. An http or ftp address gives none either, even when the country
    // matches.
    const Case cases[] = {
        {"<key>DE</key><string>https://reg.example/de</string><key>Other</key><string>https://reg.example/o</string>",
         "DE", "https://reg.example/de"},
        {"<key>DE</key><string>https://reg.example/de</string><key>Other</key><string>https://reg.example/o</string>",
         "FR", "https://reg.example/o"},
        {"<key>DE</key><string>https://reg.example/de</string>", "FR", nullptr},
        {"<key>DE</key><string>http://reg.example/de</string>", "DE", nullptr},
        {"<key>DE</key><string>ftp://reg.example/de</string>", "DE", nullptr},
    };
    for (const Case& c : cases) {
        // The file is replaced for each case, so the factory has to read it anew on every call; a
        // table kept from the first case would fail the later ones.
        writeServers(c.servers);
        auto manager = RegistrationServerManager::initWithCountryCode(c.country, settings);
        if (!c.url) {
            EXPECT_FALSE(manager) << c.servers << " " << c.country;
            continue;
        }
        ASSERT_TRUE(manager) << c.servers << " " << c.country;
        EXPECT_EQ(manager->registrationURL(), c.url);
        EXPECT_EQ(manager->countryCode(), c.country);
        EXPECT_FALSE(manager->signedIn());
    }
}

TEST_F(RegistrationServerManagerTest, TheFirmwareOverrideServesOnlyInternalBuildsOnTheMakersNetwork) {
    // The only table entry is "Other", so this address appears whenever the override is not used,
    // and each step below can be read from the address alone.
    writeServers("<key>Other</key><string>https://reg.example/o</string>");
    root.write("/var/lib/arvenel/firmware/QVRegDebugURL", "https://debug.example/reg");
    EXPECT_EQ(RegistrationServerManager::initWithCountryCode("DE", settings)->registrationURL(), "https://reg.example/o")
        << "customer build";
    // The build stays internal from here on, so each later return to the table's address has
    // another cause.
    makeInternalBuild();
    EXPECT_EQ(RegistrationServerManager::initWithCountryCode("DE", settings)->registrationURL(),
              "https://debug.example/reg");
    // The override may also be a property list whose root is a plain string, not just the bare
    // address.
    root.write("/var/lib/arvenel/firmware/QVRegDebugURL",
               "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>https://plist.example/r</string></plist>");
    EXPECT_EQ(RegistrationServerManager::initWithCountryCode("DE", settings)->registrationURL(), "https://plist.example/r");
    // An override that is not https is passed over in favour of the table. It does not leave the
    // caller without a manager, as an http entry in the table itself does.
    root.write("/var/lib/arvenel/firmware/QVRegDebugURL", "http://debug.example/reg");
    EXPECT_EQ(RegistrationServerManager::initWithCountryCode("DE", settings)->registrationURL(), "https://reg.example/o");
    settings.internalNetworkPrefix = "10.";
    // Back to an https override that worked above, so only the network prefix can explain the
    // different result.
    root.write("/var/lib/arvenel/firmware/QVRegDebugURL", "https://debug.example/reg");
    EXPECT_EQ(RegistrationServerManager::initWithCountryCode("DE", settings)->registrationURL(), "https://reg.example/o")
        << "not on the maker's network";
}

TEST_F(RegistrationServerManagerTest, TheRequestIsDumpedOnlyOnInternalBuilds) {
    // The dump is asked for in both rounds, so the kind of build is the only thing that differs
    // between them.
    root.write("/var/db/.CorvaneSetupDebugInitialization", plist("<key>DumpRegInfo</key><true/>"));
    // false has to come first, because an internal build cannot be turned back within the test.
    for (bool internal : {false, true}) {
        if (internal) makeInternalBuild();
        capture.clear();
        LoopbackHttpsServer server(settings.trustFile, 200, "OK");
        auto manager = managerFor(server.url());
        manager->setEmailAddress("anna@example.com");
        EXPECT_EQ(send(*manager), true);
        EXPECT_EQ(loggedStartingWith(capture, "registration info: "), internal);
    }
}

TEST(RegistrationCountryCode, TwoLetterCodesGiveTheirNumericCodeWithoutLeadingZeros) {
    platform::log::Capture capture;
    // The numeric codes have three digits in the standard, so 004 for AF is expected as "4" and
    // 020 for AD as "20". Lower case, an unassigned pair, three letters and an empty string all
    // give no code.
    const std::pair<const char*, const char*> cases[] = {
        {"AF", "4"}, {"AD", "20"}, {"DE", "276"}, {"US", "840"}, {"de", nullptr}, {"ZZ", nullptr}, {"DEU", nullptr}, {"", nullptr}};
    for (auto [code, numeric] : cases) {
        auto found = RegistrationServerManager::iso3166CodeForCountryCode(code);
        EXPECT_EQ(found.value_or("<none>"), numeric ? numeric : "<none>") << code;
    }
    EXPECT_TRUE(logged(capture, "Country code length too small for IS03166 lookup: DEU"));
}

TEST_F(RegistrationServerManagerTest, TheInstallTypeCarriesTheMigrationDigitAndACustomSystemSendsNeither) {
    // The digit is a sum: 1 for a migrated user and 2 for the network flag, so both together give
    // "Fresh3". These cases must run before the custom system file below is written, since after
    // it there is no install type.
    const std::tuple<bool, bool, const char*> cases[] = {
        {false, false, "Fresh0"}, {true, false, "Fresh1"}, {false, true, "Fresh2"}, {true, true, "Fresh3"}};
    for (auto [migrated, network, type] : cases)
        EXPECT_EQ(RegistrationMachineInfo::installType(migrated, network).value_or("<none>"), type);
    // The file is empty: its presence alone marks a custom system.
    root.write("/var/db/.CorvaneCustomKivo", "");
    EXPECT_FALSE(RegistrationMachineInfo::installType(true, true));
    const auto info = RegistrationMachineInfo::build(false, false, std::nullopt);
    EXPECT_EQ(info.count("SoftwareName"), 0u);
    EXPECT_EQ(info.count("InstallType"), 0u);
    // The version is still sent, so a custom system loses single entries and not the whole set.
    EXPECT_EQ(info.count("KivoraVersion"), 1u);
}

}  // namespace

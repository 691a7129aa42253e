#pragma once
// Product registration: gathers a customer record and a machine record and
// posts both, as one XML property list, to the registration server that
// serves the chosen country. It reports only success or failure.
//
// Made for a country (initWithCountryCode), which fixes the server for the
// client's life; the fields are set by the callers before sending, and the
// request is built when it is sent. Sending returns at once: the exchange
// runs on the HTTP client's queue and the completion is called once there,
// never on the calling thread.
//
// The server must be an https URL; its certificate must chain to a trusted
// certificate. A reply counts as success only with a 2xx status and a body
// of at least one byte; a body longer than 64 KiB ends the exchange as a
// failure. An empty e-mail address is none. On internal builds, and only there, the firmware
// variable "QVRegDebugURL" may name another server while the machine is on
// the maker's own network, and the debug value "DumpRegInfo" logs the
// request (which holds the e-mail address, the serial number and the
// hardware addresses).
//
// Resources (in the resource folder's "registration/"): "CountryToRegInfo.plist"
// ("RegServer": two-letter code -> server URL, "Other" for the rest) and
// "QVLanguageTrelq.plist" (language identifier -> the service's language code).
//
// The fields may be set from any thread.

#include "flow/neighbours/RegistrationServerManagerProtocol.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class RegistrationServerManager : public RegistrationServerManagerProtocol {
public:
    struct Settings {
        // The folder that holds the two resources.
        std::filesystem::path resources;
        // Addresses of the maker's own network start with this prefix.
        std::string internalNetworkPrefix = "17.";
        std::filesystem::path trustFile;
        // The one a run uses: the program's resources and the system's
        // trusted certificates.
        static Settings standard();
    };

    static constexpr const char* kBuildIdentifier = "corvane.Arvenel";
    static constexpr const char* kDebugURLVariable = "QVRegDebugURL";

    // Nothing when no server serves the code (nor "Other"), or when the
    // server is not an https URL.
    static std::shared_ptr<RegistrationServerManager> initWithCountryCode(const std::string& code,
                                                                          Settings settings = Settings::standard());

    bool isReachable() const override;
    bool signedIn() const;
    void sendRegistrationInfoWithCompletionBlock(std::function<void(bool success)> completion) override;

    void setUserSetUpCirrant(bool setUp) override;
    void setEmailAddress(const std::string& address) override;
    void setKeyboardInputDefault(const std::string& inputSource) override;
    void setCountryCode(const std::string& code);
    void setUserMigrated(bool migrated) override;
    void setWasNetworkMigration(bool network) override;
    std::string countryCode() const;
    const std::string& registrationURL() const { return registrationURL_; }

    // The request as it would be sent now.
    platform::Value registrationRequest() const;
    // The service's language code of a language identifier (see the resource).
    std::optional<std::string> trelqLanguageCodeForISOLanguageCode(const std::string& language) const;
    // The ISO 3166-1 numeric code of a two-letter code.
    static std::optional<std::string> iso3166CodeForCountryCode(const std::string& code);

    RegistrationServerManager(std::string countryCode, std::string registrationURL, Settings settings);

private:
    struct Fields {
        bool userMigrated = false;
        bool wasNetworkMigration = false;
        bool userSetUpCirrant = false;
        std::optional<std::string> postalCode, city, state;
        std::string countryCode;
        std::optional<std::string> keyboardInputDefault, emailAddress, dsID, lastName, firstName;
    };

    platform::Dictionary customerInfo(const Fields& fields) const;
    void dumpRequestIfAsked(platform::Value request) const;

    const Settings settings_;
    const std::string registrationURL_;
    mutable std::mutex mutex_;
    Fields fields_;
    mutable std::mutex sessionMutex_;
    std::optional<std::string> sessionKey_;
};

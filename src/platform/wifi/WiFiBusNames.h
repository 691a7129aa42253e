#pragma once
// The Wi-Fi interface of the platform-services process, as both sides name it.

namespace platform::wifi {

inline constexpr const char* kWiFiInterfaceName = "corvane.platform.WiFi";
// The bus error of an argument the service refuses.
inline constexpr const char* kWiFiInvalidArgumentError = "corvane.platform.WiFi.Error.InvalidArgument";

// Members (selector with ':' as '_'); every object travels as a variant.
inline constexpr const char* kInterfaceNamesMember = "interfaceNames";                       // () -> (v)
inline constexpr const char* kPowerOnMember = "powerOn_";                                    // (v) -> (b)
inline constexpr const char* kSetPowerMember = "setPower_on_";                               // (v b) -> (error)
inline constexpr const char* kScanMember = "scan_ssid_";                                     // (v v) -> (v error)
inline constexpr const char* kCurrentNetworkMember = "currentNetwork_";                      // (v) -> (v)
inline constexpr const char* kLastJoinedNetworkMember = "lastJoinedNetwork_";                // (v) -> (v)
// The request: "Network" (a network dictionary), "Remember" (boolean),
// "Username" and "TrustServerCertificate" for 802.1X; the secret entries
// "Password" and "EnterprisePassword".
inline constexpr const char* kJoinMember = "join_request_";                                  // (v a{sv}) -> (error)
inline constexpr const char* kNetworkIsCaptiveMember = "networkIsCaptive_";                  // (v) -> (b)
inline constexpr const char* kCaptiveLoginIsRunningMember = "captiveLoginIsRunning";         // () -> (b)
inline constexpr const char* kStoredPasswordMember = "storedPassword_";                      // (v) -> (i v)
inline constexpr const char* kStoredEnterpriseCredentialsMember = "storedEnterpriseCredentials_";  // (v) -> (i v v)
inline constexpr const char* kTrustExceptionsMember = "trustExceptions_ssid_";               // (v v) -> (v)
inline constexpr const char* kSaveJoinConfigurationMember = "saveJoinConfiguration_";        // (v) -> (v error)
inline constexpr const char* kRestoreJoinConfigurationMember = "restoreJoinConfiguration_identifier_";  // (v v) -> (error)
inline constexpr const char* kObtainWiFiRightMember = "obtainWiFiRight";                     // () -> (error)
inline constexpr const char* kStopHostAPModeMember = "stopHostAPMode_";                      // (v) -> (error)

inline constexpr const char* kJoinPasswordKey = "Password";
inline constexpr const char* kJoinEnterprisePasswordKey = "EnterprisePassword";

}  // namespace platform::wifi

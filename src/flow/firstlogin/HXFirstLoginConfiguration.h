#pragma once
// What a first-login plug-in is: work another component installs so that it
// runs at a user's first login. A plug-in is a shared object named
// "<Name>.flplugin" in the plug-in folder (HXFirstLoginPlugins.h) that
// exports, with C linkage:
//
//   const char* HXFirstLoginPluginBundleIdentifier();   its bundle identifier
//   int HXFirstLoginPluginConfigurationVersion();       kHXFirstLoginConfigurationVersion
//   HXFirstLoginConfiguration* HXFirstLoginPluginPrincipalClass();
//                                                       a new instance, owned by the caller
//
// An object whose version differs does not conform to this interface.

#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kHXFirstLoginConfigurationVersion = 1;

class HXFirstLoginConfiguration {
public:
    using CompletionHandler = std::function<void(bool success, const std::optional<std::string>& error)>;
    using ProgressHandler = std::function<void(float progress, const std::string& status)>;

    virtual ~HXFirstLoginConfiguration() = default;

    virtual std::string pluginIdentifier() const = 0;
    virtual std::string pluginDisplayName() const = 0;
    virtual double estimatedCompletionTime() const = 0;
    virtual double maximumTimeToLive() const = 0;
    virtual bool isDiskIOBound() const = 0;
    virtual void completeSetupWithHandler(CompletionHandler completion, ProgressHandler progress) = 0;

    // Optional requirements: nothing means not implemented (no dependencies, false).
    virtual std::optional<std::vector<std::string>> pluginDependencies() const { return std::nullopt; }
    virtual std::optional<bool> canRunBeforeLogin() const { return std::nullopt; }
    virtual std::optional<bool> mustRunFirst() const { return std::nullopt; }
};

extern "C" {
using HXFirstLoginPluginBundleIdentifierFunction = const char*();
using HXFirstLoginPluginConfigurationVersionFunction = int();
using HXFirstLoginPluginPrincipalClassFunction = HXFirstLoginConfiguration*();
}

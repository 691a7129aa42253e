// A first-login plug-in for the loader's tests; its answers come from the
// definitions it is built with.

#include "flow/firstlogin/HXFirstLoginConfiguration.h"

#include <sstream>
#include <stdexcept>

#ifndef PLUGIN_VERSION
#define PLUGIN_VERSION 1
#endif
#ifndef PLUGIN_DEPENDENCIES
#define PLUGIN_DEPENDENCIES ""
#endif

namespace {

class TestPlugin : public HXFirstLoginConfiguration {
public:
    std::string pluginIdentifier() const override {
#ifdef PLUGIN_THROWS
        // Only this method throws. The display name and the exported functions below still answer,
        // so the plug-in can be loaded and constructed before it fails.
        throw std::runtime_error("no identifier today");
#else
        return PLUGIN_ID;
#endif
    }
    std::string pluginDisplayName() const override { return PLUGIN_ID; }
    double estimatedCompletionTime() const override { return 1; }
    double maximumTimeToLive() const override { return 10; }
    bool isDiskIOBound() const override { return false; }
    void completeSetupWithHandler(CompletionHandler completion, ProgressHandler) override { completion(true, {}); }
    std::optional<std::vector<std::string>> pluginDependencies() const override {
        std::vector<std::string> found;
        std::istringstream list(PLUGIN_DEPENDENCIES);
        // "a,b" gives two items and "a,,b" three, the middle one empty; a trailing comma adds
        // none.
        for (std::string item; std::getline(list, item, ',');) found.push_back(item);
        // A list without items is answered as no value at all, not as an empty vector.
        if (found.empty()) return std::nullopt;
        return found;
    }
#ifdef PLUGIN_MUST_RUN_FIRST
    // Without the macro there is no override, and the base class's answer stands.
    std::optional<bool> mustRunFirst() const override { return true; }
#endif
};

}  // namespace

extern "C" const char* HXFirstLoginPluginBundleIdentifier() { return PLUGIN_ID; }
extern "C" int HXFirstLoginPluginConfigurationVersion() { return PLUGIN_VERSION; }
// Each call makes a new object and hands it out as a raw pointer; nothing here keeps it.
extern "C" HXFirstLoginConfiguration* HXFirstLoginPluginPrincipalClass() { return new TestPlugin; }

/*
 * Decides whether the deferred mandatory update is required by combining the update service's
 * answer with a firmware override. Both overrides go through debugVariableSet(), which consults
 * the firmware just on builds with internal content.
 */
#include "management/softwareupdate/QVSoftwareUpdateManager.h"

#include "app/panes/HXLogManager.h"
#include "platform/build/BuildInfo.h"
#include "platform/firmware/FirmwareVariables.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"

namespace {

bool debugVariableSet(const char* variable, const char* logLine) {
    if (!platform::BuildInfo::hasInternalContent("corvane.Arvenel")) return false;
    if (!platform::FirmwareVariables::value(variable)) return false;
    HXLOG_AT("+[QVSoftwareUpdateManager debugFlag]", logLine);
    return true;
}

}  // namespace

bool QVSoftwareUpdateManager::requiresDeferredMandatoryUpdate() {
    platform::Error error;
    auto answer = platform::softwareupdate::SoftwareUpdateController::isUpdateFromFactoryVersionRequired(&error);
    if (!answer) {
        HXLOGF_FAULT_AT("-[QVSoftwareUpdateManager requiresDeferredMandatoryUpdate]",
                        "Error checking for deferred mandatory update: {}", HXSafeErrorString(&error));
    }
    // A failed query counts as "not required", so an error alone does not force an update. The
    // override is consulted when the service did not say yes, and can turn a no or an error into a
    // yes.
    const bool required = answer.value_or(false) || forceDeferredMandatoryUpdate();
    HXLOGF_AT("-[QVSoftwareUpdateManager requiresDeferredMandatoryUpdate]", "Requires deferred mandatory update: {}",
              required ? 1 : 0);
    return required;
}

bool QVSoftwareUpdateManager::forceNoMandatoryUpdateFound() {
    // The static keeps the first result, so changing the variable later has no effect until the
    // process restarts, and the log line appears at most once.
    static const bool forced =
        debugVariableSet("hx_debug_forceupdatenotfound", "Debug flag set. Forcing mandatory update not found");
    return forced;
}

bool QVSoftwareUpdateManager::forceDeferredMandatoryUpdate() {
    static const bool forced =
        debugVariableSet("hx_debug_deferredmandatoryupdate", "Debug flag set. Checking for deferred mandatory update");
    return forced;
}

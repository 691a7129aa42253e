#pragma once
// The neighbours an update pane reaches, taken from the state object when
// its flow item makes it: the enrollment client (bootstrap token), the
// daemon, analytics, networking, and the migration utilities (the
// template-migration preparation). Also the concrete update and cloud
// configuration managers of this subsystem, as the state object holds them.

#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"

#include <memory>

class SetupStateManager;

SoftwareUpdateViewController::Services softwareUpdatePaneServicesOf(const std::shared_ptr<SetupStateManager>& state);
std::shared_ptr<SoftwareUpdateManager> softwareUpdateManagerOf(const std::shared_ptr<SetupStateManager>& state);
std::shared_ptr<CloudConfigurationManager> cloudConfigurationManagerOf(const std::shared_ptr<SetupStateManager>& state);

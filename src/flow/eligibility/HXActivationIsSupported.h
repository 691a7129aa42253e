#pragma once
// Whether device activation (the anti-theft lock) is supported on this
// computer. The platform's device-activation service is asked once per
// process; every call answers that first answer. Any thread.

bool HXActivationIsSupported();

#pragma once
// The eligibility rules and stamps the shipped prelogin tasks call: the
// table of callables filled with the real functions.

#include "flow/prelogin/PreloginRules.h"

PreloginRules shippedPreloginRules();

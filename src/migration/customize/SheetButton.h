#pragma once
// A push button of the customization's sheets: its localised title, its
// identifier for the accessibility tree, and what it does.

#include "platform/ui/controls/Button.h"

#include <functional>
#include <memory>

std::shared_ptr<platform::ui::Button> makeSheetButton(const char* titleKey, const char* identifier,
                                                      std::function<void()> action);

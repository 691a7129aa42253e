#pragma once
// An image by name: the toolkit's named image, else the application's PNG
// resource "<resource root>/<name>.png" loaded through the toolkit's
// rendering service and given the name; nothing when neither exists, when
// no application object exists, or when the name is empty or could reach
// outside the resources (it holds "/", ".." or a NUL). Main thread, like the
// toolkit it asks.

#include "platform/ui/Image.h"

#include <optional>
#include <string>

std::optional<platform::ui::Image> HXImageNamedOrBundlePNG(const std::string& name);

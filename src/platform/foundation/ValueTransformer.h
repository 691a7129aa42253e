#pragma once
// Value transformers, and the process's registry that finds them by name:
// a subsystem registers its transformer once at start-up, and another one,
// which cannot include it, looks it up under the same name when it needs
// it. Any thread.

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual Value transformedValue(const Value& value) const = 0;
    // The kind of value transformedValue gives ("string", ...).
    virtual std::string transformedValueClass() const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
};

class ValueTransformerRegistry {
public:
    // Registers (or, with nullptr, removes) the transformer under `name`.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, std::string name);
    // Nothing when no transformer has the name.
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(std::string_view name);
};

}  // namespace platform

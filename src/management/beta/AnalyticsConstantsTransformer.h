#pragma once
// Turns a beta re-enrollment status (a number) into the text the migration
// analytics send; registered by name in the platform's value-transformer
// registry, where the analytics collector finds it.

#include "platform/foundation/ValueTransformer.h"

#include <string>

class AnalyticsConstantsTransformer : public platform::ValueTransformer {
public:
    static constexpr const char* kName = "AnalyticsConstantsTransformer";

    // Registers one under kName (again: replaces it).
    static void registerTransformer();

    platform::Value transformedValue(const platform::Value& value) const override;
    std::string transformedValueClass() const override { return "string"; }
};

#pragma once
// One argument or reply value of a call on the bus, as the program holds it,
// and the mapping between C++ types and wire types that typed callers use:
//
//   bool              Bool            std::int32_t   Int32
//   std::uint32_t     UInt32          std::int64_t   Int64
//   std::uint64_t     UInt64          double         Double
//   platform::Value   Object          std::optional<platform::Error>   Error
//   std::optional<platform::Secret>   SecretString
//   SecretDictionary  SecretDictionary
//   std::vector<SecretDictionary>     SecretDictionaryArray
//
// The alternatives of Argument are in the order of WireType, so the index of
// an Argument is its wire type.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ipc/SecretDictionary.h"
#include "platform/ipc/WireType.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace platform::ipc {

using Argument = std::variant<bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, double, Value,
                              std::optional<Error>, std::optional<Secret>, SecretDictionary,
                              std::vector<SecretDictionary>>;
using Arguments = std::vector<Argument>;

inline WireType wireTypeOf(const Argument& argument) { return static_cast<WireType>(argument.index()); }

template <typename T>
struct ArgTraits {
    static_assert(sizeof(T) == 0, "this type cannot travel on the bus");
};

namespace detail {
template <typename T, WireType W>
struct SimpleArgTraits {
    static constexpr WireType type = W;
    static Argument wrap(T value) { return Argument(std::in_place_index<static_cast<std::size_t>(W)>, std::move(value)); }
    static T unwrap(Argument& argument) { return std::move(std::get<static_cast<std::size_t>(W)>(argument)); }
    // The value a caller receives when the call could not be delivered.
    static T failureValue(const Error&) { return T{}; }
};
}  // namespace detail

template <> struct ArgTraits<bool> : detail::SimpleArgTraits<bool, WireType::Bool> {};
template <> struct ArgTraits<std::int32_t> : detail::SimpleArgTraits<std::int32_t, WireType::Int32> {};
template <> struct ArgTraits<std::uint32_t> : detail::SimpleArgTraits<std::uint32_t, WireType::UInt32> {};
template <> struct ArgTraits<std::int64_t> : detail::SimpleArgTraits<std::int64_t, WireType::Int64> {};
template <> struct ArgTraits<std::uint64_t> : detail::SimpleArgTraits<std::uint64_t, WireType::UInt64> {};
template <> struct ArgTraits<double> : detail::SimpleArgTraits<double, WireType::Double> {};
template <> struct ArgTraits<Value> : detail::SimpleArgTraits<Value, WireType::Object> {};
template <> struct ArgTraits<std::optional<Secret>> : detail::SimpleArgTraits<std::optional<Secret>, WireType::SecretString> {};
template <> struct ArgTraits<SecretDictionary> : detail::SimpleArgTraits<SecretDictionary, WireType::SecretDictionary> {};
template <>
struct ArgTraits<std::vector<SecretDictionary>>
    : detail::SimpleArgTraits<std::vector<SecretDictionary>, WireType::SecretDictionaryArray> {};

// The error position of a reply receives the delivery error itself.
template <>
struct ArgTraits<std::optional<Error>> : detail::SimpleArgTraits<std::optional<Error>, WireType::Error> {
    static std::optional<Error> failureValue(const Error& deliveryError) { return deliveryError; }
};

// Strings travel as Objects carrying a string (or null for nil).
template <>
struct ArgTraits<std::optional<std::string>> {
    static constexpr WireType type = WireType::Object;
    static Argument wrap(std::optional<std::string> value) { return value ? Value(std::move(*value)) : Value(); }
    static std::optional<std::string> unwrap(Argument& argument) {
        Value& value = std::get<Value>(argument);
        if (const std::string* text = value.stringValue())
            return *text;
        return std::nullopt;
    }
    static std::optional<std::string> failureValue(const Error&) { return std::nullopt; }
};
template <>
struct ArgTraits<std::string> {
    static constexpr WireType type = WireType::Object;
    static Argument wrap(std::string value) { return Value(std::move(value)); }
    static std::string unwrap(Argument& argument) {
        const std::string* text = std::get<Value>(argument).stringValue();
        return text ? *text : std::string();
    }
    static std::string failureValue(const Error&) { return {}; }
};

// Numbers that may be nil travel as Objects carrying a number (or null).
template <>
struct ArgTraits<std::optional<std::int64_t>> {
    static constexpr WireType type = WireType::Object;
    static Argument wrap(std::optional<std::int64_t> value) { return value ? Value(*value) : Value(); }
    static std::optional<std::int64_t> unwrap(Argument& argument) {
        const Value& value = std::get<Value>(argument);
        if (auto integer = value.integerValue())
            return integer;
        if (auto real = value.realValue())
            return static_cast<std::int64_t>(*real);
        return std::nullopt;
    }
    static std::optional<std::int64_t> failureValue(const Error&) { return std::nullopt; }
};
template <>
struct ArgTraits<std::optional<double>> {
    static constexpr WireType type = WireType::Object;
    static Argument wrap(std::optional<double> value) { return value ? Value(*value) : Value(); }
    static std::optional<double> unwrap(Argument& argument) { return std::get<Value>(argument).realValue(); }
    static std::optional<double> failureValue(const Error&) { return std::nullopt; }
};
// Dictionaries that may be nil.
template <>
struct ArgTraits<std::optional<Value>> {
    static constexpr WireType type = WireType::Object;
    static Argument wrap(std::optional<Value> value) { return value ? std::move(*value) : Value(); }
    static std::optional<Value> unwrap(Argument& argument) {
        Value& value = std::get<Value>(argument);
        if (value.isNull())
            return std::nullopt;
        return std::move(value);
    }
    static std::optional<Value> failureValue(const Error&) { return std::nullopt; }
};

// Lists of C++ types naming a member's arguments and its reply values.
template <typename... T>
struct In {};
template <typename... T>
struct Out {};

template <typename... T>
std::vector<WireType> wireTypesOf() {
    return {ArgTraits<std::decay_t<T>>::type...};
}

template <typename... T>
Arguments packArguments(T&&... values) {
    Arguments arguments;
    arguments.reserve(sizeof...(T));
    (arguments.push_back(ArgTraits<std::decay_t<T>>::wrap(std::forward<T>(values))), ...);
    return arguments;
}

namespace detail {
template <typename... T, std::size_t... I>
void applyArguments(const std::function<void(T...)>& function, Arguments& arguments, std::index_sequence<I...>) {
    function(ArgTraits<std::decay_t<T>>::unwrap(arguments[I])...);
}
template <typename... T, std::size_t... I>
void applyFailure(const std::function<void(T...)>& function, const Error& error, std::index_sequence<I...>) {
    function(ArgTraits<std::decay_t<T>>::failureValue(error)...);
}
}  // namespace detail

// Calls `function` with the values of `arguments`, whose wire types the
// decoder has already checked against wireTypesOf<T...>().
template <typename... T>
void applyArguments(const std::function<void(T...)>& function, Arguments& arguments) {
    if (arguments.size() != sizeof...(T))
        throw std::invalid_argument("argument count does not match");
    detail::applyArguments(function, arguments, std::index_sequence_for<T...>{});
}

// Calls `function` with the failure value of each of its parameters: NO, 0,
// nil, and the delivery error itself in an error position.
template <typename... T>
void applyFailure(const std::function<void(T...)>& function, const Error& deliveryError) {
    detail::applyFailure(function, deliveryError, std::index_sequence_for<T...>{});
}

}  // namespace platform::ipc

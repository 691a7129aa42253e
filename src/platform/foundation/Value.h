#pragma once
// The property-list value: what preferences, property-list files, messages on
// the bus and the data-only dictionaries of the program are made of.

#include "platform/foundation/Date.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
// Ordered by key, so the same dictionary always serialises the same way.
using Dictionary = std::map<std::string, Value, std::less<>>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {}) {
        return Value(Dictionary(items));
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed reads: nothing when the value holds another type.
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> integerValue() const;
    // Integers read as reals too, as a number does.
    std::optional<double> realValue() const;
    const std::string* stringValue() const { return std::get_if<std::string>(&v_); }
    const Data* dataValue() const { return std::get_if<Data>(&v_); }
    std::optional<Date> dateValue() const;
    const Array* arrayValue() const { return std::get_if<Array>(&v_); }
    Array* arrayValue() { return std::get_if<Array>(&v_); }
    const Dictionary* dictionaryValue() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* dictionaryValue() { return std::get_if<Dictionary>(&v_); }

    // Truth value as the program reads a flag: booleans, and numbers other than 0.
    bool truthValue() const;

    // Dictionary access. find() answers nothing for a missing key or a value that
    // is not a dictionary; operator[] turns a null value into a dictionary.
    const Value* find(std::string_view key) const;
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);
    // Array append; turns a null value into an array.
    void push_back(Value v);
    std::size_t size() const;

    // A readable description for log lines, in the style of a property list's
    // old-style text form.
    std::string description() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> v_;
};

}  // namespace platform

/*
 * Reads, edits and prints a property-list value held in one variant. Reads of the wrong type
 * answer nothing, null, false or 0, while operator[] and push_back turn null into a container and
 * throw on any other wrong type. The description is built by one recursive walk that appends to a
 * single string.
 */
#include "platform/foundation/Value.h"

#include <fmt/format.h>

#include <cctype>

namespace platform {

std::optional<bool> Value::boolValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integerValue() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    return std::nullopt;
}

std::optional<double> Value::realValue() const {
    if (auto d = std::get_if<double>(&v_)) return *d;
    // Integers beyond 2^53 may be rounded here.
    if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<Date> Value::dateValue() const {
    if (auto d = std::get_if<Date>(&v_)) return *d;
    return std::nullopt;
}

// Strings are false whatever they say, even "1"; a NaN is true, since it differs from 0.
bool Value::truthValue() const {
    switch (type()) {
        case Type::Bool: return std::get<bool>(v_);
        case Type::Integer: return std::get<std::int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0.0;
        default: return false;
    }
}

const Value* Value::find(std::string_view key) const {
    const auto* dict = dictionaryValue();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    // The pointer leads into this value's own dictionary and dangles once the entry is erased or
    // the value is replaced.
    return it == dict->end() ? nullptr : &it->second;
}

// A missing key is inserted with a null value, so even a read through this operator adds it; use
// find() to test for a key. References to other entries survive the insertion, as map nodes do not
// move.
Value& Value::operator[](std::string_view key) {
    if (isNull()) v_ = Dictionary{};
    auto& dict = std::get<Dictionary>(v_);  // throws on a non-dictionary: a programming error
    auto it = dict.find(key);
    if (it == dict.end()) it = dict.emplace(std::string(key), Value{}).first;
    return it->second;
}

bool Value::erase(std::string_view key) {
    auto* dict = dictionaryValue();
    if (!dict) return false;
    auto it = dict->find(key);
    if (it == dict->end()) return false;
    dict->erase(it);
    return true;
}

void Value::push_back(Value v) {
    if (isNull()) v_ = Array{};
    std::get<Array>(v_).push_back(std::move(v));
}

// Strings count bytes, not characters; null and scalar values answer 0.
std::size_t Value::size() const {
    if (auto a = arrayValue()) return a->size();
    if (auto d = dictionaryValue()) return d->size();
    if (auto s = stringValue()) return s->size();
    if (auto d = dataValue()) return d->size();
    return 0;
}

namespace {

// An empty string is quoted so that it stays visible. Bytes from 0x80 up pass, which leaves UTF-8
// letters unquoted. The unsigned type matters, because isalnum is undefined for negative values.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    for (unsigned char c : s) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '/' || c >= 0x80)) return true;
    }
    return false;
}

// The caller has already placed the cursor, so the opening bracket goes where the line stands; pad
// only indents the entries and the closing bracket. Each nested level adds four spaces.
void describe(const Value& v, std::string& out, int indent) {
    const std::string pad(static_cast<std::size_t>(indent) * 4, ' ');
    switch (v.type()) {
        case Value::Type::Null: out += "<null>"; break;
        case Value::Type::Bool: out += *v.boolValue() ? "1" : "0"; break;
        case Value::Type::Integer: out += fmt::format("{}", *v.integerValue()); break;
        case Value::Type::Real: out += fmt::format("{}", *v.realValue()); break;
        case Value::Type::String: {
            const auto& s = *v.stringValue();
            if (!needsQuotes(s)) {
                out += s;
            } else {
                out += '"';
                for (char c : s) {
                    // For example, a"b is written as "a\"b"; line breaks go out unchanged inside
                    // the quotes.
                    if (c == '"' || c == '\\') out += '\\';
                    out += c;
                }
                out += '"';
            }
            break;
        }
        case Value::Type::Data: {
            out += "{length = ";
            out += fmt::format("{}", v.dataValue()->size());
            out += ", bytes = 0x";
            std::size_t n = 0;
            for (auto b : *v.dataValue()) {
                // 24 bytes print in full; from the 25th on, dots stand for the rest, while the
                // length above still gives the true size.
                if (n++ == 24) { out += "..."; break; }
                out += fmt::format("{:02x}", b);
            }
            out += '}';
            break;
        }
        case Value::Type::Date: out += v.dateValue()->iso8601(); break;
        case Value::Type::Array: {
            out += "(\n";
            const auto& a = *v.arrayValue();
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += pad + "    ";
                describe(a[i], out, indent + 1);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            out += pad + ")";
            break;
        }
        case Value::Type::Dictionary: {
            out += "{\n";
            for (const auto& [k, val] : *v.dictionaryValue()) {
                out += pad + "    ";
                // Wrapping the key in a Value gives it the same quoting as a string: my key gets
                // quotes, name does not.
                describe(Value(k), out, indent + 1);
                out += " = ";
                describe(val, out, indent + 1);
                out += ";\n";
            }
            out += pad + "}";
            break;
        }
    }
}

}  // namespace

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0);
    return out;
}

}  // namespace platform

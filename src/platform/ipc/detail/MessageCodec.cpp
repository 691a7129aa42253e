/*
 * Translates between the program's values and D-Bus messages in both directions. Writing goes
 * through writeArguments, whose visitor sends plain types bare and wraps the others in variants or
 * structs, with writeValue recursing through nested values. Reading goes through one Reader per
 * message, which checks each type before extracting it and adds up elements and bytes, so the
 * limits hold for all arguments together. The two halves must stay in step: a signature, null form
 * or nesting depth changed on one side needs the same change on the other.
 */
#include "platform/ipc/detail/MessageCodec.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::ipc::detail {
namespace {

// Null travels as a variant holding an empty signature value. writeNull produces this form and
// readNull insists on it.
constexpr const char* kNullSignature = "g";

// Reads values, counting what it has read against the limits.
class Reader {
public:
    // Keeps references to both the message and the limits, so they must outlive the Reader.
    Reader(sdbus::Message& message, const DecodeLimits& limits) : m_(message), limits_(limits) {}

    // The type code of the next value, "" at the end of the current container.
    std::string peek() {
        std::string type, contents;
        m_.peekType(type, contents);
        // The end of a container may show as an empty string or as one that starts with a NUL
        // character; both count as the end.
        if (type.empty() || type[0] == '\0')
            return {};
        return type;
    }

    // `depth` is the level of the value about to be read, and containers pass depth + 1 for what
    // they hold. For [[5]] read at 0, the inner array is at 1 and the 5 at 2. The limit is tested
    // before the variant is entered, which bounds the recursion.
    Value variant(std::size_t depth) {
        if (depth > limits_.maxDepth)
            throw DecodeError("value nested too deeply");
        std::string type, contents;
        m_.peekType(type, contents);
        if (type != "v")
            throw DecodeError("expected a variant, found '" + type + "'");
        m_.enterVariant(contents);
        Value value = valueOfSignature(contents, depth);
        m_.exitVariant();
        return value;
    }

    // Null gives an empty optional. The text goes straight into a Secret and never passes through
    // valueOfSignature, which would make an ordinary string of it.
    std::optional<Secret> secretString() {
        std::string type, contents;
        m_.peekType(type, contents);
        if (type != "v")
            throw DecodeError("expected a variant holding a string");
        m_.enterVariant(contents);
        std::optional<Secret> secret;
        if (contents == "s") {
            secret.emplace(secretText());
        } else if (contents == kNullSignature) {
            readNull();
        } else {
            throw DecodeError("expected a string, found '" + contents + "'");
        }
        m_.exitVariant();
        return secret;
    }

    SecretDictionary secretDictionary(const std::vector<std::string>& secretKeys, std::size_t depth) {
        SecretDictionary result;
        forEachEntry([&](std::string key) {
            count();
            // A key becomes a secret only if it is listed and its variant holds a string. A listed
            // key with another content, such as null, is read as an ordinary value.
            bool isSecret = std::find(secretKeys.begin(), secretKeys.end(), key) != secretKeys.end();
            if (isSecret && innerSignature() == "s") {
                m_.enterVariant("s");
                result.setSecret(key, secretText());
                m_.exitVariant();
            } else {
                // When an ordinary key occurs twice, the later value replaces the earlier one.
                result.values().insert_or_assign(std::move(key), variant(depth + 1));
            }
        });
        return result;
    }

    SecretDictionary secretDictionaryInVariant(const std::vector<std::string>& secretKeys) {
        std::string contents = enterVariantOf("a{sv}");
        // The comma expression consumes the null before yielding an empty dictionary, so null and
        // an empty dictionary look the same to the caller. The dictionary itself is level 1, which
        // puts its values at 2, as in writeSecretDictionary.
        SecretDictionary result = contents == kNullSignature ? (readNull(), SecretDictionary()) : secretDictionary(secretKeys, 1);
        m_.exitVariant();
        return result;
    }

    std::vector<SecretDictionary> secretDictionaryArrayInVariant(const std::vector<std::string>& secretKeys) {
        std::string contents = enterVariantOf("av");
        std::vector<SecretDictionary> result;
        // Null reads as an empty list. Otherwise each item is a variant of its own that holds a
        // dictionary or null.
        if (contents == kNullSignature) {
            readNull();
        } else {
            m_.enterContainer("v");
            while (!peek().empty()) {
                count();
                result.push_back(secretDictionaryInVariant(secretKeys));
            }
            m_.exitContainer();
        }
        m_.exitVariant();
        return result;
    }

    // An empty domain means that there is no error. The code and the info value are still read and
    // the struct is left first, so the next argument starts at the right place.
    std::optional<Error> error() {
        std::string type, contents;
        m_.peekType(type, contents);
        if (type != "r" || contents != "sxv")
            throw DecodeError("expected an error (sxv)");
        m_.enterStruct("sxv");
        std::string domain;
        std::int64_t code = 0;
        m_ >> domain >> code;
        checkString(domain);
        Value info = variant(1);
        m_.exitStruct();
        if (domain.empty())
            return std::nullopt;
        return Error(std::move(domain), code, std::move(info));
    }

    double real() { return finite(basic<double>("d")); }

    // Compares the type before extracting, so a mismatch is reported with both types, such as
    // expected 'i', found 's'.
    template <typename T>
    T basic(const char* signature) {
        std::string type, contents;
        m_.peekType(type, contents);
        if (type != signature)
            throw DecodeError(std::string("expected '") + signature + "', found '" + type + "'");
        T value{};
        m_ >> value;
        return value;
    }

private:
    // The signature inside the variant that comes next.
    std::string innerSignature() {
        std::string type, contents;
        m_.peekType(type, contents);
        // Only peeks, so the variant is still there to be entered. Anything but a variant gives an
        // empty string, which matches no signature the caller compares with.
        return type == "v" ? contents : std::string();
    }

    // Enters the next variant, which must hold `expected` or null.
    std::string enterVariantOf(const std::string& expected) {
        // Returns the signature found, so the caller can tell null from the expected content. The
        // message is left inside the variant, and the caller must read the content and call
        // exitVariant.
        std::string type, contents;
        m_.peekType(type, contents);
        if (type != "v" || (contents != expected && contents != kNullSignature))
            throw DecodeError("expected a variant holding '" + expected + "'");
        m_.enterVariant(contents);
        return contents;
    }

    // Reads a string as a secret, so its text is kept nowhere else.
    Secret secretText() {
        char* text = nullptr;
        // Extracting to a char pointer borrows the text from the message's own buffer, where a
        // std::string would leave another copy in memory.
        m_ >> text;
        checkString(text);
        return Secret(std::string_view(text));
    }

    // Reads the entries of a dictionary ("a{sv}"): `onEntry(key)` gets each
    // key, checked against the limits, and reads the entry's value itself.
    template <typename OnEntry>
    void forEachEntry(OnEntry onEntry) {
        m_.enterContainer("{sv}");
        while (true) {
            m_.enterDictEntry("sv");
            // Failing to enter another entry is how the end of the dictionary shows. The failure
            // flag has to be cleared, or later reads of the message would be taken as failed too.
            if (!m_) {
                m_.clearFlags();
                break;
            }
            std::string key;
            m_ >> key;
            checkString(key);
            // The callback must consume exactly the entry's value; otherwise the message is not at
            // the end of the entry when it is left.
            onEntry(std::move(key));
            m_.exitDictEntry();
        }
        m_.exitContainer();
    }

    // Expects the variant to be entered already, and leaves it to the caller to exit.
    void readNull() {
        sdbus::Signature signature;
        m_ >> signature;
        if (!signature.empty())
            throw DecodeError("a null value must be the empty signature");
    }

    void count() {
        // Counts before comparing: with the default limit, element 65536 passes and element 65537
        // throws.
        if (++elements_ > limits_.maxElements)
            throw DecodeError("too many elements");
    }

    void checkString(const std::string& text) { checkLength(text.size()); }
    void checkString(const char* text) { checkLength(text ? std::strlen(text) : 0); }
    void checkLength(std::size_t length) {
        if (length > limits_.maxStringBytes)
            throw DecodeError("string too long");
        // Each string also draws on the budget of the whole message. By default 24 strings of
        // 1048576 bytes use up the 25165824 allowed, and one more byte throws.
        spend(length);
    }
    void spend(std::size_t bytes) {
        bytes_ += bytes;
        if (bytes_ > limits_.maxTotalBytes)
            throw DecodeError("message too large");
    }

    // Widens every integer type to 64 bits signed. The caller has already checked the signature,
    // so whatever matches none of the tests below is "t".
    Value integerValue(const std::string& signature) {
        if (signature == "x") return Value(basicRaw<std::int64_t>());
        if (signature == "i") return Value(basicRaw<std::int32_t>());
        if (signature == "u") return Value(basicRaw<std::uint32_t>());
        if (signature == "n") return Value(basicRaw<std::int16_t>());
        if (signature == "q") return Value(basicRaw<std::uint16_t>());
        if (signature == "y") return Value(static_cast<std::int64_t>(basicRaw<std::uint8_t>()));
        auto unsignedValue = basicRaw<std::uint64_t>();
        // Only unsigned 64-bit values can fail to fit: 9223372036854775807 passes, and one more
        // throws instead of turning negative.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("integer out of range");
        return Value(static_cast<std::int64_t>(unsignedValue));
    }

    // Not a number and the infinities are no value of a property list.
    static double finite(double real) {
        if (!std::isfinite(real))
            throw DecodeError("a real number that is not finite");
        return real;
    }

    // Makes no type check of its own; T has to match the signature of the variant or struct
    // already entered.
    template <typename T>
    T basicRaw() {
        T value{};
        m_ >> value;
        return value;
    }

    // Reads the content of a variant that has been entered. Each value counts once here,
    // containers included, so the array [1, 2] uses three elements.
    Value valueOfSignature(const std::string& signature, std::size_t depth) {
        count();
        if (signature == kNullSignature) {
            readNull();
            return Value();
        }
        if (signature == "b") return Value(basicRaw<bool>());
        // writeValue sends integers as "x" only, but other senders may pick any width.
        if (signature == "x" || signature == "i" || signature == "u" || signature == "n" || signature == "q" ||
            signature == "y" || signature == "t")
            return integerValue(signature);
        if (signature == "d")
            return Value(finite(basicRaw<double>()));
        if (signature == "s") {
            std::string text;
            m_ >> text;
            checkString(text);
            return Value(std::move(text));
        }
        if (signature == "ay") return dataValue();
        // A date is a double inside a struct, which keeps it apart from a plain real number.
        if (signature == "(d)") {
            m_.enterStruct("d");
            double seconds = basicRaw<double>();
            m_.exitStruct();
            if (!std::isfinite(seconds))
                throw DecodeError("invalid date");
            return Value(Date::fromUnixSeconds(seconds));
        }
        if (signature == "av") {
            Array items;
            m_.enterContainer("v");
            while (!peek().empty())
                items.push_back(variant(depth + 1));
            m_.exitContainer();
            return Value(std::move(items));
        }
        if (signature == "a{sv}") {
            Dictionary entries;
            // Entries need no count of their own because variant counts each value. With a
            // repeated key the last value wins.
            forEachEntry([&](std::string key) { entries.insert_or_assign(std::move(key), variant(depth + 1)); });
            return Value(std::move(entries));
        }
        // Typed containers such as "as" end up here: arrays must hold variants or bytes, and
        // dictionaries must map strings to variants.
        throw DecodeError("a value cannot have the type '" + signature + "'");
    }

    Value dataValue() {
        Data bytes;
        m_.enterContainer("y");
        std::uint8_t byte = 0;
        // The extraction turns false at the end of the array, and that flag is cleared below so
        // reading can go on. Testing the size for every byte stops an oversized array just past
        // the limit instead of after all of it is stored.
        while (m_ >> byte) {
            bytes.push_back(byte);
            if (bytes.size() > limits_.maxDataBytes)
                throw DecodeError("data too long");
            spend(1);
        }
        m_.clearFlags();
        m_.exitContainer();
        return Value(std::move(bytes));
    }

    sdbus::Message& m_;
    const DecodeLimits& limits_;
    // Never reset, so both totals run over all arguments of the message.
    std::size_t elements_ = 0;
    std::size_t bytes_ = 0;
};

// Writes `value` as the one value of a variant of `signature`.
template <typename T>
void writeInVariant(sdbus::Message& m, const char* signature, const T& value) {
    m.openVariant(signature);
    m << value;
    m.closeVariant();
}

void writeNull(sdbus::Message& m) { writeInVariant(m, kNullSignature, sdbus::Signature("")); }

// The one place a secret's text is written out, in a variant of its own.
void writeSecret(sdbus::Message& m, const Secret& secret) { writeInVariant(m, "s", secret.reveal().data()); }

// `depth` is the level of the dictionary itself; its values are written one deeper. `secrets` is
// null for an ordinary dictionary.
void writeEntries(sdbus::Message& m, const Dictionary& values, const SecretDictionary::Secrets* secrets,
                  std::size_t depth) {
    m.openContainer("{sv}");
    for (const auto& [key, value] : values) {
        m.openDictEntry("sv");
        m << key;
        MessageCodec::writeValue(m, value, depth + 1);
        m.closeDictEntry();
    }
    // A secret looks like any other string entry in the message, so the reader can recognise it
    // only through its list of secret keys.
    if (secrets) {
        for (const auto& [key, secret] : *secrets) {
            m.openDictEntry("sv");
            m << key;
            writeSecret(m, secret);
            m.closeDictEntry();
        }
    }
    m.closeContainer();
}

void writeSecretDictionary(sdbus::Message& m, const SecretDictionary& dictionary) {
    m.openVariant("a{sv}");
    writeEntries(m, dictionary.values(), &dictionary.secrets(), 1);
    m.closeVariant();
}

// Visitor for one argument. Scalars are written bare, because the method signature already gives
// their type.
struct ArgumentWriter {
    sdbus::Message& m;
    void operator()(bool v) { m << v; }
    void operator()(std::int32_t v) { m << v; }
    void operator()(std::uint32_t v) { m << v; }
    void operator()(std::int64_t v) { m << v; }
    void operator()(std::uint64_t v) { m << v; }
    void operator()(double v) { m << v; }
    void operator()(const Value& v) { MessageCodec::writeValue(m, v); }
    void operator()(const std::optional<Error>& error) {
        m.openStruct("sxv");
        // Without an error the struct is still written, with an empty domain, code 0 and null
        // info; Reader::error turns the empty domain back into no error.
        m << (error ? error->domain : std::string()) << (error ? error->code : std::int64_t{0});
        MessageCodec::writeValue(m, error ? error->userInfo : Value());
        m.closeStruct();
    }
    void operator()(const std::optional<Secret>& secret) {
        if (secret)
            writeSecret(m, *secret);
        else
            writeNull(m);
    }
    void operator()(const SecretDictionary& dictionary) { writeSecretDictionary(m, dictionary); }
    void operator()(const std::vector<SecretDictionary>& dictionaries) {
        m.openVariant("av");
        m.openContainer("v");
        // Each dictionary gets its own variant, matching the one that
        // secretDictionaryArrayInVariant enters for every item.
        for (const auto& dictionary : dictionaries)
            writeSecretDictionary(m, dictionary);
        m.closeContainer();
        m.closeVariant();
    }
};

}  // namespace

// If a nested value throws, the containers around it are still open, so the message must be
// dropped and not sent.
void MessageCodec::writeValue(sdbus::Message& m, const Value& value, std::size_t depth) {
    if (depth > kMaxValueDepth)
        throw EncodeError("value nested too deeply for the bus");
    // Scalar cases return because writeInVariant has closed their variant. Container cases break
    // to reach the closeVariant at the end.
    switch (value.type()) {
    case Value::Type::Null: writeNull(m); return;
    case Value::Type::Bool: writeInVariant(m, "b", *value.boolValue()); return;
    case Value::Type::Integer: writeInVariant(m, "x", *value.integerValue()); return;
    case Value::Type::Real: writeInVariant(m, "d", *value.realValue()); return;
    case Value::Type::String: writeInVariant(m, "s", *value.stringValue()); return;
    case Value::Type::Data:
        m.openVariant("ay");
        m.openContainer("y");
        for (std::uint8_t byte : *value.dataValue())
            m << byte;
        m.closeContainer();
        break;
    case Value::Type::Date:
        m.openVariant("(d)");
        m.openStruct("d");
        m << value.dateValue()->unixSeconds();
        m.closeStruct();
        break;
    case Value::Type::Array:
        m.openVariant("av");
        m.openContainer("v");
        for (const Value& item : *value.arrayValue())
            writeValue(m, item, depth + 1);
        m.closeContainer();
        break;
    case Value::Type::Dictionary:
        m.openVariant("a{sv}");
        // Passes its own depth unchanged because writeEntries adds the one level, whereas the
        // array case above adds it itself.
        writeEntries(m, *value.dictionaryValue(), nullptr, depth);
        break;
    }
    m.closeVariant();
}

void MessageCodec::writeArguments(sdbus::Message& message, const Arguments& arguments) {
    ArgumentWriter writer{message};
    for (const Argument& argument : arguments)
        std::visit(writer, argument);
}

Arguments MessageCodec::readArguments(sdbus::Message& message, const std::vector<WireType>& types,
                                      const std::vector<std::string>& secretKeys, const DecodeLimits& limits) {
    Reader reader(message, limits);
    Arguments arguments;
    arguments.reserve(types.size());
    try {
        for (WireType type : types) {
            switch (type) {
            case WireType::Bool: arguments.emplace_back(reader.basic<bool>("b")); break;
            case WireType::Int32: arguments.emplace_back(reader.basic<std::int32_t>("i")); break;
            case WireType::UInt32: arguments.emplace_back(reader.basic<std::uint32_t>("u")); break;
            case WireType::Int64: arguments.emplace_back(reader.basic<std::int64_t>("x")); break;
            case WireType::UInt64: arguments.emplace_back(reader.basic<std::uint64_t>("t")); break;
            case WireType::Double: arguments.emplace_back(reader.real()); break;
            case WireType::Object: arguments.emplace_back(reader.variant(0)); break;
            case WireType::Error: arguments.emplace_back(reader.error()); break;
            case WireType::SecretString: arguments.emplace_back(reader.secretString()); break;
            case WireType::SecretDictionary: arguments.emplace_back(reader.secretDictionaryInVariant(secretKeys)); break;
            case WireType::SecretDictionaryArray:
                arguments.emplace_back(reader.secretDictionaryArrayInVariant(secretKeys));
                break;
            }
        }
        // Extra values are refused, so the message must match `types` in number as well as in
        // order.
        if (!reader.peek().empty())
            throw DecodeError("the message holds more values than expected");
    } catch (const sdbus::Error& error) {
        // Callers need to handle DecodeError only, whether the content was wrong or the bus
        // library failed to read it.
        throw DecodeError(error.getMessage());
    }
    return arguments;
}

Value MessageCodec::readValue(sdbus::Message& message, const DecodeLimits& limits) {
    Reader reader(message, limits);
    try {
        // Reads the next variant only. Unlike readArguments, it does not look at what follows.
        return reader.variant(0);
    } catch (const sdbus::Error& error) {
        throw DecodeError(error.getMessage());
    }
}

}  // namespace platform::ipc::detail

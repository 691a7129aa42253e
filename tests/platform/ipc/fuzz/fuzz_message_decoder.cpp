// The bus message decoder over messages shaped by arbitrary bytes: the bytes
// pick what a message holds (any D-Bus type, nested, of any size, not only
// what the encoder writes) and the types a member expects; decoding answers
// the arguments or a DecodeError, never crashes, never throws anything else,
// and never builds more than its limits allow.

#include "platform/ipc/detail/MessageCodec.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Message.h>
#include <sdbus-c++/Types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Exported by sdbus-c++ (it backs its Variant type): a message that needs no bus.
namespace sdbus {
PlainMessage createPlainMessage();
}

namespace {

using platform::ipc::WireType;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <typename T>
    T raw() {
        T value{};
        uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    std::string text() {
        std::string s;
        for (size_t n = byte() % 40; n > 0; --n)
            s += static_cast<char>(0x20 + byte() % 0x5f);  // printable ASCII: always valid text
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Signatures a variant may hold: what the codec reads and what it must refuse.
const char* const kInner[] = {"b", "y", "n", "q", "i", "u", "x", "t", "d", "s", "g", "ay", "av", "a{sv}",
                              "(d)", "(sxv)", "as", "a{ss}", "(ii)", "v", "ai", "a{sx}", "aav", "o"};
// Signatures of a message's top-level items.
const char* const kTop[] = {"b", "i", "u", "x", "t", "d", "v", "(sxv)", "s", "ay", "a{sv}", "g"};

// The length of the complete type that starts at sig[pos].
size_t typeLength(const std::string& sig, size_t pos) {
    char c = sig[pos];
    if (c == 'a')
        return 1 + typeLength(sig, pos + 1);
    if (c == '(' || c == '{') {
        char close = c == '(' ? ')' : '}';
        size_t end = pos + 1;
        while (sig[end] != close)
            end += typeLength(sig, end);
        return end - pos + 1;
    }
    return 1;
}

void write(sdbus::Message& m, const std::string& sig, Input& in, int depth);

void writeContents(sdbus::Message& m, const std::string& contents, Input& in, int depth) {
    for (size_t pos = 0; pos < contents.size(); pos += typeLength(contents, pos))
        write(m, contents.substr(pos, typeLength(contents, pos)), in, depth);
}

void write(sdbus::Message& m, const std::string& sig, Input& in, int depth) {
    switch (sig[0]) {
    case 'b': m << static_cast<bool>(in.byte() & 1); return;
    case 'y': m << in.byte(); return;
    case 'n': m << in.raw<int16_t>(); return;
    case 'q': m << in.raw<uint16_t>(); return;
    case 'i': m << in.raw<int32_t>(); return;
    case 'u': m << in.raw<uint32_t>(); return;
    case 'x': m << in.raw<int64_t>(); return;
    case 't': m << in.raw<uint64_t>(); return;
    case 'd': m << in.raw<double>(); return;  // NaN and infinities too
    case 's': m << in.text(); return;
    case 'o': m << sdbus::ObjectPath("/a/b"); return;
    case 'g': m << sdbus::Signature(in.byte() % 2 ? "" : kInner[in.byte() % std::size(kInner)]); return;
    case 'v': {
        std::string inner = depth > 40 ? "b" : kInner[in.byte() % std::size(kInner)];
        m.openVariant(inner);
        write(m, inner, in, depth + 1);
        m.closeVariant();
        return;
    }
    case '(': {
        std::string contents = sig.substr(1, sig.size() - 2);
        m.openStruct(contents);
        writeContents(m, contents, in, depth + 1);
        m.closeStruct();
        return;
    }
    case 'a': {
        std::string element = sig.substr(1);
        // Mostly a few items; now and then very many small ones.
        size_t count = in.byte() % 6;
        if (count == 5 && (element == "y" || element == "v"))
            count = in.raw<uint16_t>() * 2u;
        if (element[0] == '{') {
            std::string entry = element.substr(1, element.size() - 2);
            m.openContainer(entry);
            for (; count > 0 && !in.empty(); --count) {
                m.openDictEntry(entry);
                writeContents(m, entry, in, depth + 1);
                m.closeDictEntry();
            }
        } else {
            m.openContainer(element);
            for (; count > 0; --count)
                write(m, element, in, depth + 1);
        }
        m.closeContainer();
        return;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    std::vector<WireType> types;
    for (size_t n = in.byte() % 5; n > 0; --n)
        types.push_back(static_cast<WireType>(in.byte() % (static_cast<int>(WireType::SecretDictionaryArray) + 1)));
    auto message = sdbus::createPlainMessage();
    try {
        for (size_t n = in.byte() % 5; n > 0; --n)
            write(message, kTop[in.byte() % std::size(kTop)], in, 0);
        message.seal();
        message.rewind(true);
    } catch (const sdbus::Error&) {
        return 0;  // a message the bus itself would not carry (nested too deeply, too large)
    }
    try {
        auto arguments = platform::ipc::detail::MessageCodec::readArguments(message, types, {"kPassword"});
        if (arguments.size() != types.size())
            std::abort();
    } catch (const platform::ipc::detail::DecodeError&) {
    }
    return 0;
}

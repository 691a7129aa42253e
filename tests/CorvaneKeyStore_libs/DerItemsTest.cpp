// The DER item codecs: what they write, what they accept, and that a failed
// decode consumes nothing and never reads past the range.

#include "CorvaneKeyStore_libs/DerItems.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace keystore_test {
namespace {

// A write range over a buffer of `size` bytes; `written()` is what it holds.
struct Writer {
    // Encoders fill the range from its high end and lower range.end, so the finished bytes are the
    // tail from range.end to the end of the buffer. The range holds raw pointers into this
    // object's own buffer, so a copied Writer would still point at the first one's.
    explicit Writer(std::size_t size) : buffer(size, 0xee) { range = {buffer.data(), buffer.data() + size}; }
    Bytes written() const { return Bytes(static_cast<const std::uint8_t*>(range.end), buffer.data() + buffer.size()); }
    Bytes buffer;
    der_range range;
};

// A read range over a copy of the bytes, which lives in its own allocation so
// that reading past it shows under the address sanitizer.
struct Reader {
    // The range is set in the body, after bytes has been copied, and points into that copy. Data
    // decoded by reference therefore stays valid only as long as the Reader does.
    explicit Reader(const Bytes& b) : bytes(b) { range = {bytes.data(), bytes.data() + bytes.size()}; }
    // A failed decode has to pass this check on both ends: neither begin nor end may have moved,
    // even if part of the input had already parsed.
    bool untouched() const { return range.begin == bytes.data() && range.end == bytes.data() + bytes.size(); }
    bool consumed() const { return range.begin == range.end; }
    Bytes bytes;
    der_range range;
};

TEST(DerItemsTest, OctetStringItemsAreWrittenBackwards) {
    Bytes abc = text("abc");
    zorm_data item = {abc.data(), abc.size()};
    Writer w(16);
    ASSERT_TRUE(der_encode_data(&w.range, &item));
    // The second call lands in front of the first, so the empty item comes out before "abc". A
    // caller must encode the fields of a record last to first. A null item still takes two bytes,
    // 0400, which keeps its place in the record.
    ASSERT_TRUE(der_encode_data(&w.range, nullptr));
    EXPECT_EQ(toHex(w.written()), "0400" "0403616263");
    EXPECT_EQ(der_sizeof_data(&item), 5u);
    EXPECT_EQ(der_sizeof_data(nullptr), 2u);

    // The 24 id bytes get the header 04 18, since 0x18 is 24. A null id becomes an empty octet
    // string, not 24 zero bytes.
    Bytes id(24);
    for (std::size_t i = 0; i < 24; ++i) id[i] = static_cast<std::uint8_t>(i);
    Writer ids(64);
    ASSERT_TRUE(der_encode_id24(&ids.range, id.data()));
    ASSERT_TRUE(der_encode_id24(&ids.range, nullptr));
    EXPECT_EQ(toHex(ids.written()), "0400" "0418" + toHex(id));
}

TEST(DerItemsTest, LongLengthsUseTheShortestLongForm) {
    // Each header is the tag 04 plus the length. 127 still fits the one-byte form. 128 needs 81
    // and one length byte, 300 is 0x012c and needs 82 and two, and 70000 is 0x011170 and needs 83
    // and three.
    for (const auto& [size, header] : std::vector<std::pair<std::size_t, std::string>>{
             {127, "047f"}, {128, "048180"}, {200, "0481c8"}, {300, "0482012c"}, {70000, "0483011170"}}) {
        Bytes body(size, 7);
        zorm_data item = {body.data(), body.size()};
        // The longest header here is five bytes, 04 83 01 11 70, so eight spare bytes are enough
        // for each size in the table.
        Writer w(size + 8);
        ASSERT_TRUE(der_encode_data(&w.range, &item));
        EXPECT_EQ(toHex(w.written()).substr(0, header.size()), header);
        EXPECT_EQ(w.written().size(), der_sizeof_data(&item));
        Reader r(w.written());
        // The zeroed record offers no buffer. Passing true asks for a reference into the input, so
        // the decode succeeds without any room to copy to.
        zorm_data back = {};
        ASSERT_TRUE(der_decode_data(&r.range, true, &back));
        EXPECT_EQ(back.length, size);
    }
}

TEST(DerItemsTest, EncodersLeaveAFullRangeUnchanged) {
    Bytes abc = text("abc");
    zorm_data item = {abc.data(), abc.size()};
    // The encoded item needs 2 + 3 = 5 bytes, one more than the range has.
    Writer w(4);
    const der_range before = w.range;
    EXPECT_FALSE(der_encode_data(&w.range, &item));
    EXPECT_EQ(w.range.end, before.end);
    zorm_data_word word = {abc.data(), abc.size(), 1, 0};
    // The data takes 5 bytes and the word 6, so the record needs 11 and has 10. Either element
    // alone would fit, so the encoder must put range.end back after a record that was only partly
    // possible.
    Writer w2(10);
    EXPECT_FALSE(der_encode_data_word(&w2.range, &word));
    EXPECT_EQ(w2.range.end, w2.buffer.data() + w2.buffer.size());
    // An id needs 2 + 24 = 26 bytes, so 25 is the largest buffer that must still be refused.
    Writer w3(25);
    Bytes id(24);
    EXPECT_FALSE(der_encode_id24(&w3.range, id.data()));
    EXPECT_EQ(w3.range.end, w3.buffer.data() + w3.buffer.size());
}

TEST(DerItemsTest, DataWordRoundTripsWithTheWordLeastSignificantFirst) {
    Bytes abc = text("abc");
    // The word 0x11223344 goes out as 44 33 22 11, behind the data element. The whole record is 5
    // + 6 = 11 bytes, which der_sizeof_data_word must agree with, because callers size their
    // buffers by it.
    zorm_data_word in = {abc.data(), abc.size(), 0x11223344, 0};
    Writer w(32);
    ASSERT_TRUE(der_encode_data_word(&w.range, &in));
    EXPECT_EQ(toHex(w.written()), "0403616263" "040444332211");
    EXPECT_EQ(der_sizeof_data_word(&in), w.written().size());

    // A null record is written as empty data and a zero word. The word keeps its full four bytes
    // and is not shortened to an empty element.
    Writer absent(16);
    ASSERT_TRUE(der_encode_data_word(&absent.range, nullptr));
    EXPECT_EQ(toHex(absent.written()), "0400" "040400000000");

    Reader r(w.written());
    // The reserved field is not on the wire. The decoder must leave it alone, and the marker
    // 0x5a5a shows that it does.
    zorm_data_word out = {nullptr, 0, 0, 0x5a5a};
    ASSERT_TRUE(der_decode_data_word(&r.range, true, &out));
    EXPECT_TRUE(r.consumed());
    EXPECT_EQ(out.length, 3u);
    EXPECT_EQ(std::memcmp(out.data, "abc", 3), 0);
    EXPECT_EQ(out.word, 0x11223344u);
    EXPECT_EQ(out.reserved, 0x5a5au);

    // Shorter words fill from the least significant byte.
    Reader shortWord(hex("0400" "04023412"));
    // The bytes 34 12 give 0x1234. The word held 0x11223344 from the decode before, so the result
    // also proves that the missing high bytes are cleared and not kept.
    ASSERT_TRUE(der_decode_data_word(&shortWord.range, true, &out));
    EXPECT_EQ(out.word, 0x1234u);

    // Five bytes cannot fit the 32-bit word. The empty data element in front decodes well, so this
    // failure comes halfway through the record, and neither the range nor the caller's length 9
    // and word 7 may show a trace of it.
    Reader longWord(hex("0400" "04050102030405"));
    zorm_data_word keep = {nullptr, 9, 7, 0};
    EXPECT_FALSE(der_decode_data_word(&longWord.range, true, &keep));
    EXPECT_TRUE(longWord.untouched());
    EXPECT_EQ(keep.length, 9u);
    EXPECT_EQ(keep.word, 7u);

    // By copy: the data must fit the record's buffer.
    Bytes small(2);
    // With false the record's length is the capacity of its buffer on entry. Two bytes cannot take
    // "abc", and the decode must not copy the part that would fit.
    zorm_data_word copy = {small.data(), small.size(), 0, 0};
    Reader tooBig(w.written());
    EXPECT_FALSE(der_decode_data_word(&tooBig.range, false, &copy));
    EXPECT_TRUE(tooBig.untouched());
    EXPECT_EQ(small, Bytes(2, 0));
}

TEST(DerItemsTest, CopyNeedsRoomAndLeavesTheRangeOnFailure) {
    Reader r(hex("0403616263"));
    Bytes dest(2, 0);
    // The length is the capacity going in and the byte count coming out. After a refusal it still
    // holds the capacity, so a caller cannot read a needed size from it.
    std::uint64_t length = 2;
    EXPECT_FALSE(der_decode_copy(&r.range, DER_TAG_OCTET_STRING, dest.data(), &length));
    EXPECT_TRUE(r.untouched());
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(dest, Bytes(2, 0));

    dest.assign(3, 0);
    length = 3;
    // The same Reader is used again: this works only because the refused call left the range at
    // the start of the element.
    ASSERT_TRUE(der_decode_copy(&r.range, DER_TAG_OCTET_STRING, dest.data(), &length));
    EXPECT_EQ(dest, text("abc"));
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(r.consumed());

    Reader skip(hex("0403616263"));
    // With no destination and no length the element is stepped over. The tag is still compared, so
    // the INTEGER below is refused in the same mode.
    EXPECT_TRUE(der_decode_copy(&skip.range, DER_TAG_OCTET_STRING, nullptr, nullptr));
    EXPECT_TRUE(skip.consumed());
    Reader wrongTag(hex("0203010203"));
    EXPECT_FALSE(der_decode_copy(&wrongTag.range, DER_TAG_OCTET_STRING, nullptr, nullptr));
    EXPECT_TRUE(wrongTag.untouched());
}

TEST(DerItemsTest, MalformedElementsAreRefusedWithoutConsuming) {
    // DER allows one encoding for each length, so 81 01 is refused because 01 would do, and 82 00
    // 01 because of its leading zero. 80 is BER's indefinite form, and 1f announces a tag number
    // in further bytes. A length of eight ff bytes would wrap around if it were added to a
    // pointer, so it has to be compared with the bytes that are left.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"tag only", "04"},
        {"body past the end", "0405010203"},
        {"long form past the end", "048201"},
        {"indefinite length", "0480010200"},
        {"long form for a short length", "04810161"},
        {"leading zero in a long length", "0482000161"},
        {"high tag number form", "1f0401"},
        {"length field wider than the input", "0489ffffffffffffffffff"},
        {"huge length", "0488ffffffffffffffff00"},
    };
    for (const auto& [name, bytes] : cases) {
        Reader r(hex(bytes));
        zorm_data item = {};
        EXPECT_FALSE(der_decode_data(&r.range, true, &item)) << name;
        EXPECT_TRUE(r.untouched()) << name;
        // Zero is the failure value of der_element_size. It cannot be mistaken for a real size,
        // since the smallest element has a tag and a length byte.
        EXPECT_EQ(der_element_size(r.bytes.data(), r.bytes.data() + r.bytes.size()), 0u) << name;
    }
}

TEST(DerItemsTest, FixedSizeDecoders) {
    Bytes id(24, 9);
    Reader r24(hex("0418") + id);
    Bytes dest(24, 0);
    ASSERT_TRUE(der_decode_id24(&r24.range, dest.data()));
    EXPECT_EQ(dest, id);

    // The buffer has room for 30 bytes, so the 25-byte body is refused for being longer than an
    // id, not for lack of space.
    Bytes dest25(30, 0);
    Reader too(hex("0419") + Bytes(25, 1));
    EXPECT_FALSE(der_decode_id24(&too.range, dest25.data()));
    EXPECT_TRUE(too.untouched());

    // A body shorter than 24 bytes is accepted and fills only the front. The fourth byte keeps its
    // 0xcc, so a caller that needs zeros behind a short id must clear the buffer first.
    Bytes partial(24, 0xcc);
    Reader three(hex("0403010203"));
    ASSERT_TRUE(der_decode_id24(&three.range, partial.data()));
    EXPECT_EQ(toHex(Bytes(partial.begin(), partial.begin() + 4)), "010203cc");

    Bytes exact(3);
    Reader e1(hex("8003616263"));
    EXPECT_TRUE(der_decode_exact(&e1.range, DER_TAG_CONTEXT(0), exact.data(), 3));
    Reader e2(hex("8003616263"));
    EXPECT_FALSE(der_decode_exact(&e2.range, DER_TAG_CONTEXT(0), exact.data(), 4));
    EXPECT_TRUE(e2.untouched());
    // With a null destination the size is not enforced: 4 is asked for, the body has 3, and the
    // element is still skipped with success.
    Reader e3(hex("8003616263"));
    EXPECT_TRUE(der_decode_exact(&e3.range, DER_TAG_CONTEXT(0), nullptr, 4));

    // The truncating decoder succeeds where the exact one fails. It keeps the first two of the
    // three bytes and gives no sign that one was dropped.
    Bytes truncated(2);
    Reader t(hex("0403616263"));
    EXPECT_TRUE(der_decode_truncated(&t.range, DER_TAG_OCTET_STRING, truncated.data(), truncated.size()));
    EXPECT_EQ(truncated, text("ab"));
}

TEST(DerItemsTest, AllocAndReferenceDecoders) {
    Reader r(hex("0403616263"));
    std::uint8_t* copy = nullptr;
    std::size_t length = 0;
    // The decoder hands over a heap copy, which the caller owns and releases with free.
    ASSERT_TRUE(der_decode_alloc(&r.range, DER_TAG_OCTET_STRING, &copy, &length));
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(copy, "abc", 3), 0);
    std::free(copy);

    // The variable copy still holds the pointer freed above. The decoder must overwrite it even
    // for an empty body, or the free below would release the same block twice.
    Reader empty(hex("0400"));
    ASSERT_TRUE(der_decode_alloc(&empty.range, DER_TAG_OCTET_STRING, &copy, &length));
    EXPECT_EQ(length, 0u);
    std::free(copy);

    // Two elements follow each other here. The reference points at "hi" inside the input, at
    // offset 2 behind the header, and the range stops at offset 4, where the next element begins.
    Reader ref(hex("0c0268690400"));
    const std::uint8_t* data = nullptr;
    std::uint32_t refLength = 0;
    ASSERT_TRUE(der_decode_ref(&ref.range, DER_TAG_UTF8_STRING, &refLength, &data));
    EXPECT_EQ(refLength, 2u);
    EXPECT_EQ(data, ref.bytes.data() + 2);
    EXPECT_EQ(ref.range.begin, ref.bytes.data() + 4);
}

TEST(DerItemsTest, UnsignedIntegers) {
    // Leading zero bytes do not count towards the width, so nine or ten bytes can still hold a
    // 64-bit value. 01 followed by eight zero bytes is 2^64, one past the largest value, and is
    // refused.
    const std::vector<std::tuple<std::string, bool, std::uint64_t>> cases = {
        {"800100", true, 0},
        {"80020080", true, 128},
        {"8008ffffffffffffffff", true, ~std::uint64_t{0}},
        {"800900ffffffffffffffff", true, ~std::uint64_t{0}},
        {"800a0000ffffffffffffffff", true, ~std::uint64_t{0}},
        {"8009010000000000000000", false, 0},
        {"8000", false, 0},
        {"810101", false, 0},
    };
    for (const auto& [bytes, ok, value] : cases) {
        Reader r(hex(bytes));
        // On failure the output becomes 0 and does not keep its 99, so the return value is the
        // only way to tell a refusal from a real zero.
        std::uint64_t out = 99;
        EXPECT_EQ(der_decode_uint64(&r.range, DER_TAG_CONTEXT(0), &out), ok) << bytes;
        EXPECT_EQ(out, value) << bytes;
        EXPECT_EQ(r.consumed(), ok) << bytes;
    }
}

TEST(DerItemsTest, ElementHelpers) {
    // The body is a signed two's complement number: ff7f is -129, and 128 needs the leading zero
    // in 0080 to stay positive. Nine-byte, empty, wrongly tagged and cut-off input reads as 0, the
    // same as a genuine zero.
    const std::vector<std::pair<std::string, std::int64_t>> integers = {
        {"020100", 0},        {"0201ff", -1},   {"02020080", 128}, {"0202ff7f", -129},
        {"02087fffffffffffffff", INT64_MAX},   {"02088000000000000000", INT64_MIN},
        {"0209000000000000000001", 0},         {"0200", 0},       {"010101", 0}, {"0205", 0},
    };
    for (const auto& [bytes, value] : integers) {
        Bytes b = hex(bytes);
        EXPECT_EQ(der_read_integer(b.data(), b.data() + b.size()), value) << bytes;
    }
    EXPECT_EQ(der_read_integer(nullptr, nullptr), 0);

    // Any nonzero byte counts as true, although DER itself writes only ff. A two-byte body or
    // another tag reads as false.
    for (const auto& [bytes, value] : std::vector<std::pair<std::string, bool>>{
             {"0101ff", true}, {"010101", true}, {"010100", false}, {"01020101", false}, {"020101", false}}) {
        Bytes b = hex(bytes);
        EXPECT_EQ(der_read_bool(b.data(), b.data() + b.size()), value) << bytes;
    }

    // Only the first element of each range is compared, so the ffff behind it makes no difference.
    // Cut to three bytes, the same element no longer decodes and equals nothing.
    Bytes a = hex("0403616263ffff");
    Bytes b = hex("0403616263");
    Bytes c = hex("0403616264");
    EXPECT_EQ(der_element_size(a.data(), a.data() + a.size()), 5u);
    EXPECT_TRUE(der_element_equal(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()));
    EXPECT_FALSE(der_element_equal(a.data(), a.data() + a.size(), c.data(), c.data() + c.size()));
    EXPECT_FALSE(der_element_equal(a.data(), a.data() + 3, b.data(), b.data() + b.size()));
}

TEST(DerItemsTest, SequenceWalk) {
    struct Seen {
        std::vector<std::size_t> sizes;
        std::size_t stopAfter = 100;
    };
    // Returning true goes on to the next element, false ends the walk. The lambda captures
    // nothing, so it can be passed as a plain function pointer, and its state travels through the
    // context argument.
    auto callback = [](const std::uint8_t*, std::size_t size, void* context) {
        auto* seen = static_cast<Seen*>(context);
        seen->sizes.push_back(size);
        return seen->sizes.size() < seen->stopAfter;
    };
    Bytes seq = hex("3009" "0400" "020101" "0402aabb");
    Seen all;
    EXPECT_TRUE(der_sequence_foreach(seq.data(), seq.size(), callback, &all));
    EXPECT_EQ(all.sizes, (std::vector<std::size_t>{2, 3, 4}));

    // A stop asked for by the callback is still a successful walk. The return value therefore does
    // not say that all elements were seen.
    Seen first;
    first.stopAfter = 1;
    EXPECT_TRUE(der_sequence_foreach(seq.data(), seq.size(), callback, &first));
    EXPECT_EQ(first.sizes.size(), 1u);

    // An element that does not decode is a failed walk, not a short success.
    Bytes broken = hex("3005" "0400" "0405aa");
    Seen partial;
    EXPECT_FALSE(der_sequence_foreach(broken.data(), broken.size(), callback, &partial));
    // 0x31 is the tag of a SET. Its contents are well formed, but the walk accepts only a
    // SEQUENCE.
    Bytes notSeq = hex("3103020101");
    EXPECT_FALSE(der_sequence_foreach(notSeq.data(), notSeq.size(), callback, &partial));

    Reader r(seq);
    // Decoding a sequence enters it: begin moves past the two header bytes and end marks the end
    // of the contents, ready for the elements inside.
    ASSERT_TRUE(der_decode_sequence(&r.range));
    EXPECT_EQ(r.range.begin, r.bytes.data() + 2);
    EXPECT_EQ(r.range.end, r.bytes.data() + r.bytes.size());
}

}  // namespace
}  // namespace keystore_test

// Encoding and decoding of a framework message of 20 IEs, each a number and
// a short text, beside a serialiser that writes the same bytes with plain
// stores and copies and reads them back into a plain record.
#include "framework/messaging/Fields.h"
#include "framework/messaging/IE.h"
#include "framework/messaging/Message.h"
#include "util/md5/MD5Checksum.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace Zeq::Ng::Messaging;

// Sizes the tuple, the plain array and the item count each benchmark reports, so all rates are per
// element and can be compared directly.
constexpr int kElements = 20;

// Each N makes a distinct type, so the static string in GetName exists once per element and every
// IE in the message has its own name.
template<int N> class CElementIE : public CIE
{
public:
    const char* GetName() const override
    {
        // Static, so the pointer returned by c_str() outlives the call. PlainOf hashes this name
        // to get the element's wire id.
        static const std::string sName = "Element" + std::to_string(N);
        return sName.c_str();
    }
    size_t GetSize() const override { return sizeof(*this); }

    CUnsignedIntField uiNumber;
    CStringField sText;
};

template<int... N> class CElementsMessage : public CMessage
{
public:
    std::tuple<CElementIE<N>...> elements;

    // Expands the tuple elements and the pack N in step, so element 7 gets number 1007 and the
    // text "element text 7".
    void Fill()
    {
        std::apply([](auto&... ie) { (FillOne(ie, N), ...); }, elements);
    }

private:
    template<class TIE> static void FillOne(TIE& ie, int i)
    {
        ie.SetPresent(true);
        ie.uiNumber.Set(1000u + static_cast<uint32_t>(i));
        ie.sText.Set("element text " + std::to_string(i));
    }
};

// Declared without a body because it is used only inside decltype: the sequence 0 to 19 deduces
// CElementsMessage<0, ..., 19>.
template<int... N> auto MakeMessage(std::integer_sequence<int, N...>) -> CElementsMessage<N...>;
using TMessage = decltype(MakeMessage(std::make_integer_sequence<int, kElements> {}));

// The peer's record and its wire form: per element its 8-byte id and
// 4-byte length, the member list's version byte, the number, the text's
// length with its NUL and the text.
struct TPlainElement
{
    // An input to PlainDecode as well as to PlainEncode: decoding compares the wire id with this
    // value and does not store it, so it must be set beforehand.
    uint64_t uiId = 0;
    uint32_t uiNumber = 0;
    std::string sText;
};
using TPlainMessage = std::array<TPlainElement, kElements>;

// Writes the most significant byte first and advances the caller's pointer: 1000 goes out as 00 00
// 03 E8.
void Put32(uint8_t*& p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    p += 4;
}

uint32_t Get32(const uint8_t* p)
{
    // The bytes are widened to unsigned before shifting; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t {p[0]} << 24 | uint32_t {p[1]} << 16 | uint32_t {p[2]} << 8 | p[3];
}

uint64_t Get64(const uint8_t* p)
{
    return uint64_t {Get32(p)} << 32 | Get32(p + 4);
}

// Takes no capacity, so the caller must supply room for the whole message. Returns the number of
// bytes written.
size_t PlainEncode(const TPlainMessage& m, uint8_t* pOut)
{
    uint8_t* p = pOut;
    for (const TPlainElement& e : m) {
        // Counts the terminating NUL, which the copy from c_str() below then includes.
        const auto uiText = static_cast<uint32_t>(e.sText.size() + 1);
        Put32(p, static_cast<uint32_t>(e.uiId >> 32));
        Put32(p, static_cast<uint32_t>(e.uiId));
        // Covers what follows the 12-byte header. "element text 0" has 14 characters, so uiText is
        // 15, this length is 24 and the element takes 36 bytes.
        Put32(p, 1 + 4 + 4 + uiText);
        *p++ = 1;
        Put32(p, e.uiNumber);
        Put32(p, uiText);
        std::memcpy(p, e.sText.c_str(), uiText);
        p += uiText;
    }
    return static_cast<size_t>(p - pOut);
}

// Expects the elements in the order of m. On failure, elements before the bad one have already
// been overwritten.
bool PlainDecode(const uint8_t* pData, size_t uiLength, TPlainMessage& m)
{
    const uint8_t* p = pData;
    const uint8_t* pEnd = pData + uiLength;
    for (TPlainElement& e : m) {
        if (pEnd - p < 12) {
            return false;
        }
        const uint32_t uiLen = Get32(p + 8);
        // The order of tests matters: a length of at least 9 that fits the remaining input makes
        // p[12] readable, and keeps uiLen - 9 below from wrapping.
        if (Get64(p) != e.uiId || uiLen < 9 || static_cast<size_t>(pEnd - p - 12) < uiLen || p[12] != 1) {
            return false;
        }
        e.uiNumber = Get32(p + 13);
        const uint32_t uiText = Get32(p + 17);
        // The text starts at 21 = 8 + 4 + 1 + 4 + 4. Its size is tested for zero and against the
        // element length before it is used to index the final NUL.
        if (uiText == 0 || uiText != uiLen - 9 || p[21 + uiText - 1] != 0) {
            return false;
        }
        e.sText.assign(reinterpret_cast<const char*>(p + 21), uiText - 1);
        p += 12 + uiLen;
    }
    // Bytes left over after the last element also count as failure.
    return p == pEnd;
}

// The tuple builds its last member first, and IEs are encoded in the
// order they were built.
TPlainMessage PlainOf(const TMessage& message)
{
    TPlainMessage m;
    // Tuple element 0 lands in slot 19 and element 19 in slot 0. The comma fold runs left to
    // right, so each assignment finishes before i drops.
    int i = kElements - 1;
    std::apply(
        [&](const auto&... ie) {
            ((m[i] = TPlainElement {Md5Hash64OfCharString(ie.GetName()), ie.uiNumber.Get(), ie.sText.Get()},
                 --i),
                ...);
        },
        message.elements);
    return m;
}

void BM_Message_Encode(benchmark::State& state)
{
    TMessage message;
    message.Fill();
    for (auto _ : state) {
        message.Encode();
        benchmark::DoNotOptimize(message.GetEncodedData());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Message_Encode);

void BM_Message_Decode(benchmark::State& state)
{
    TMessage source;
    source.Fill();
    source.Encode();
    const std::vector<uint8_t> wire(
        source.GetEncodedData(), source.GetEncodedData() + source.GetEncodedLength());
    TMessage message;
    // One decode is tried before timing, so that the loop does not measure an early failure.
    if (!message.Decode(wire.data(), static_cast<uint32_t>(wire.size()))) {
        state.SkipWithError("the message does not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.Decode(wire.data(), static_cast<uint32_t>(wire.size())));
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Message_Decode);

// The peer is checked to write our bytes exactly before it is timed.
bool PeerMatches(TPlainMessage& plain, std::vector<uint8_t>& out)
{
    TMessage message;
    message.Fill();
    message.Encode();
    plain = PlainOf(message);
    // The 64 spare bytes leave room for a somewhat longer plain encoding, which the length
    // comparison then reports as a mismatch.
    out.assign(message.GetEncodedLength() + 64, 0);
    const size_t uiLength = PlainEncode(plain, out.data());
    const bool bSame = uiLength == message.GetEncodedLength()
        && std::memcmp(out.data(), message.GetEncodedData(), uiLength) == 0;
    // Trimmed to the exact size because PlainDecode rejects trailing bytes.
    out.resize(uiLength);
    return bSame;
}

void BM_Plain_Encode(benchmark::State& state)
{
    TPlainMessage plain;
    std::vector<uint8_t> out;
    if (!PeerMatches(plain, out)) {
        state.SkipWithError("the plain serialiser's bytes differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainEncode(plain, out.data()));
        // Makes the compiler treat the bytes in out as observed, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Plain_Encode);

void BM_Plain_Decode(benchmark::State& state)
{
    TPlainMessage plain;
    std::vector<uint8_t> wire;
    // PeerMatches must run first: it fills the ids that PlainDecode compares with.
    if (!PeerMatches(plain, wire) || !PlainDecode(wire.data(), wire.size(), plain)) {
        state.SkipWithError("the plain serialiser's bytes differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainDecode(wire.data(), wire.size(), plain));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_Plain_Decode);

} // namespace

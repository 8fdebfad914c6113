// Encoding and decoding of the two messages the client sends most: the
// log-on message and a contact list of 500 user informations. The log-on
// decode runs beside a hand-written walk over the same bytes that extracts
// the same values into a plain record.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

// Clears the message first, then sets each information together with its Has flag. WalkLogOnPeer
// compares the user name, the unique id and the third version number after its trial walk, so a
// new name or version here must be changed there too.
void FillLogOn(Msg& m)
{
    m.Clear();
    m.Header.uiMessageType = 1;
    m.Header.sUsername = "someone";
    m.PasswordV1.sPassword = "secret-password";
    m.HasPasswordV1 = true;
    m.UserstatusV2 = {1, false};
    m.HasUserstatusV2 = true;
    m.ProductInfoV1 = {3, 7};
    m.HasProductInfoV1 = true;
    m.QevInfoV1 = {12345, 2};
    m.HasQevInfoV1 = true;
    // Three codecs are counted but all five slots are filled; WalkLogOn reads the five slots
    // whatever the count says.
    m.LogonMediaInfoV1 = {3, {18, 4, 8, 0, 0}, {true, false, true, false}};
    m.HasLogonMediaInfoV1 = true;
    m.MacAddressV1.aMac = {0, 1, 2, 3, 4, 5};
    m.HasMacAddressV1 = true;
    m.UniqueIdV1.sUniqueId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    m.HasUniqueIdV1 = true;
    m.PrivateAddressV1.tAddress = {0x0100000A, 5060};
    m.HasPrivateAddressV1 = true;
    m.ProcessVersionV1 = {1, {1, 0, 1}};
    m.HasProcessVersionV1 = true;
}

void FillContactList(Msg& m)
{
    m.Clear();
    m.Header.uiMessageType = 23;
    for (int i = 0; i < 500; ++i) {
        Msg::IEUserInfoV2 tContact;
        tContact.uiContactKind = 1;
        tContact.sUsername = "contact" + std::to_string(i);
        tContact.sDisplayName = "Contact Number " + std::to_string(i);
        // Adding 1000 keeps the suffix at four digits, 1000 to 1499, so the phone numbers all have
        // one length, while the names grow from one to three digits.
        tContact.aPhoneNumbers[0] = {Msg::pntOffice, "+3161234" + std::to_string(1000 + i)};
        tContact.aTexts[0] = "Amsterdam";
        m.AddUserInfoV2(tContact);
    }
}

void Encode(benchmark::State& state, void (*fill)(Msg&))
{
    Msg message;
    fill(message);
    // A trial run before timing: SkipWithError does not leave the function, so the return is
    // needed to keep a failing encode out of the loop.
    if (!message.Encode(Msg::ptClient, 18, true)) {
        state.SkipWithError("the message does not encode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.Encode(Msg::ptClient, 18, true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.GetEncodedLength());
}

void Decode(benchmark::State& state, void (*fill)(Msg&))
{
    Msg source;
    fill(source);
    Msg message;
    // The source is encoded once, and only if that succeeds is its buffer decoded. The loop then
    // reads the same unchanged bytes each time, into a message that has already been decoded into.
    if (!source.Encode(Msg::ptClient, 0, false)
        || !message.Decode(
            Msg::ptConnectionServer, source.GetEncodedData(), source.GetEncodedLength(), true)) {
        state.SkipWithError("the message does not encode and decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.Decode(
            Msg::ptConnectionServer, source.GetEncodedData(), source.GetEncodedLength(), true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetEncodedLength());
}

// The peer: the log-on's values as plain members.
struct TPlainLogOn
{
    uint16_t uiVersion = 0;
    uint32_t uiSessionId = 0;
    uint32_t uiSequence = 0;
    uint16_t uiMessageType = 0;
    std::string sUsername;
    bool bForCall = false;
    std::string sPassword;
    uint16_t uiStatus = 0;
    bool bStatusFlag = false;
    uint16_t aProduct[2] = {};
    uint32_t uiQevNumber = 0;
    uint16_t uiQevValue = 0;
    uint8_t uiCodecCount = 0;
    uint16_t aCodecs[5] = {};
    bool aMediaFlags[4] = {};
    uint8_t aMac[6] = {};
    std::string sUniqueId;
    uint32_t uiPrivateAddress = 0;
    uint32_t uiPrivatePort = 0;
    uint16_t uiProcess = 0;
    uint32_t aVersion[3] = {};
};

// Big-endian reads and a counted, NUL-ended text, each checked against the end.
class CPlainReader
{
public:
    CPlainReader(const uint8_t* p, const uint8_t* pEnd)
        : m_p(p)
        , m_pEnd(pEnd)
    {
    }
    // Need stands first so that nothing is read or moved past the end. The comma expression ends
    // in true, because the assigned value alone would make a zero byte look like a failed read.
    bool U8(uint8_t& v) { return Need(1) && (v = *m_p++, true); }
    bool Flag(bool& v)
    {
        uint8_t b = 0;
        return U8(b) && (v = b != 0, true);
    }
    bool U16(uint16_t& v)
    {
        return Need(2) && (v = static_cast<uint16_t>(m_p[0] << 8 | m_p[1]), m_p += 2, true);
    }
    bool U32(uint32_t& v)
    {
        // Each byte is widened to uint32_t before its shift; as a plain int, a first byte of 0x80
        // or more would be shifted into the sign bit.
        return Need(4)
            && (v = uint32_t {m_p[0]} << 24 | uint32_t {m_p[1]} << 16 | uint32_t {m_p[2]} << 8 | m_p[3],
                m_p += 4, true);
    }
    bool Text(std::string& s, uint16_t uiLimit)
    {
        uint16_t n = 0;
        // The count includes the closing NUL, so "someone" has a count of 8 and a limit of 40
        // allows 39 characters. Zero and short data are ruled out before m_p[n - 1] is read.
        if (!U16(n) || n == 0 || n > uiLimit || !Need(n) || m_p[n - 1] != 0) {
            return false;
        }
        // The NUL checked above bounds strlen. An earlier NUL shortens the text, but the cursor
        // still moves by the full count.
        s.assign(reinterpret_cast<const char*>(m_p), std::strlen(reinterpret_cast<const char*>(m_p)));
        m_p += n;
        return true;
    }
    bool Bytes(uint8_t* p, size_t n) { return Need(n) && (std::memcpy(p, m_p, n), m_p += n, true); }
    bool Skip(size_t n) { return Need(n) && (m_p += n, true); }
    const uint8_t* At() const { return m_p; }

private:
    bool Need(size_t n) const { return static_cast<size_t>(m_pEnd - m_p) >= n; }
    const uint8_t* m_p;
    const uint8_t* m_pEnd;
};

// Steps over the first byte, then reads elements of a 16-bit type, a 16-bit payload size and the
// payload until type 46, which ends the walk with success. Data that runs out earlier gives false.
// Values whose element does not occur keep what t held before.
bool WalkLogOn(const uint8_t* pData, uint32_t uiLength, TPlainLogOn& t)
{
    CPlainReader r(pData + 1, pData + uiLength);
    for (;;) {
        uint16_t uiType = 0;
        uint16_t uiSize = 0;
        if (!r.U16(uiType) || !r.U16(uiSize)) {
            return false;
        }
        const uint8_t* pEnd = r.At() + uiSize;
        bool bOk = true;
        switch (uiType) {
        case 46:
            return true;
        case 1:
        case 37:
            // Both header types share this layout; type 37 adds one flag byte. With "someone" the
            // payload is 2 + 4 + 4 + 2 + 2 + 8 = 22 bytes for type 1 and 23 for type 37.
            bOk = r.U16(t.uiVersion) && r.U32(t.uiSessionId) && r.U32(t.uiSequence) && r.U16(t.uiMessageType)
                && r.Text(t.sUsername, 40) && (uiType == 1 || r.Flag(t.bForCall));
            break;
        case 3:
            bOk = r.Text(t.sPassword, 40);
            break;
        case 31:
            bOk = r.U16(t.uiStatus) && r.Flag(t.bStatusFlag);
            break;
        case 5:
            bOk = r.U16(t.aProduct[0]) && r.U16(t.aProduct[1]);
            break;
        case 20:
            bOk = r.U32(t.uiQevNumber) && r.U16(t.uiQevValue);
            break;
        case 52:
            bOk = r.U8(t.uiCodecCount);
            // bOk is tested before each read, so the first failure stops the rest. The payload has
            // a fixed length of 1 + 5 * 2 + 4 = 15 bytes.
            for (uint16_t& uiCodec : t.aCodecs) {
                bOk = bOk && r.U16(uiCodec);
            }
            for (bool& bFlag : t.aMediaFlags) {
                bOk = bOk && r.Flag(bFlag);
            }
            break;
        case 26:
            bOk = r.Bytes(t.aMac, sizeof t.aMac);
            break;
        case 47:
            bOk = r.Text(t.sUniqueId, 512);
            break;
        case 36:
            // The address is copied in the byte order it has in the data, while the port is
            // converted from big-endian.
            bOk = r.Bytes(reinterpret_cast<uint8_t*>(&t.uiPrivateAddress), 4) && r.U32(t.uiPrivatePort);
            break;
        case 43:
            bOk = r.U16(t.uiProcess) && r.U32(t.aVersion[0]) && r.U32(t.aVersion[1]) && r.U32(t.aVersion[2]);
            break;
        default:
            // A type without a case is passed over by its size, so it does not fail the walk.
            bOk = r.Skip(uiSize);
            break;
        }
        // The fields must use up exactly the stated size. For "secret-password" that is 2 bytes of
        // count and 16 of text, so uiSize must be 18.
        if (!bOk || r.At() != pEnd) {
            return false;
        }
    }
}

void WalkLogOnPeer(benchmark::State& state)
{
    Msg source;
    FillLogOn(source);
    TPlainLogOn t;
    // Encodes with the same arguments as Decode, so both measure the same bytes, and compares a
    // few values to show that the walk really extracts them.
    if (!source.Encode(Msg::ptClient, 0, false)
        || !WalkLogOn(source.GetEncodedData(), source.GetEncodedLength(), t) || t.sUsername != "someone"
        || t.sUniqueId != source.UniqueIdV1.sUniqueId || t.aVersion[2] != 1) {
        state.SkipWithError("the walk does not read the log-on");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(WalkLogOn(source.GetEncodedData(), source.GetEncodedLength(), t));
        // Marks the whole record as used; otherwise the compiler could drop stores to members that
        // nothing reads.
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetEncodedLength());
}

} // namespace

// The second argument becomes part of the benchmark's name, as in Encode/LogOn, and the function
// pointer is passed on as fill.
BENCHMARK_CAPTURE(Encode, LogOn, &FillLogOn);
BENCHMARK_CAPTURE(Decode, LogOn, &FillLogOn);
BENCHMARK(WalkLogOnPeer);
BENCHMARK_CAPTURE(Encode, ContactList500, &FillContactList);
BENCHMARK_CAPTURE(Decode, ContactList500, &FillContactList);

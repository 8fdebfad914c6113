// Pins every row of the element table against field lists written down here
// from the catalogue, independently of the table: each element is filled
// with distinctive values, its writer must produce exactly the bytes that
// its field list gives, its reader must give the record back, and each
// limited text is tried one character over its limit. The element names and
// the whole encode order are pinned the same way.
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "platform/TestBytes.h"

#include "protocol/signaling/ElementCodec.h"

using namespace Signaling;

namespace {

using Zeq::Platform::Testing::Hex;

// One element as the catalogue gives it. Fields, in wire order:
//   byte bool u16 i16 u32 i32 u64   numbers and flags
//   date time dt ip4 ip6 mac        calendar values, endpoints, MAC
//   t  tN  tN*                      text, text[N], text[N, any]
//   key blob l5u16 l5i32            short key, blob, list of 5
//   n*field  n*(fields)             repeated
struct TRow
{
    uint16_t uiType;
    const char* pName; // "" for a type without a name
    // The list that ExpectedBytes turns into bytes; it is written by hand and shares nothing with
    // SignalingElements.def, so a changed field in one of them makes the row's check fail. An
    // empty list means a value of zero bytes.
    const char* pFields;
};

// A field list expanded into single fields.
std::vector<std::string> Expand(const std::string& sFields)
{
    // Splits at blanks outside parentheses, then repeats and unwraps groups by recursion. "bool
    // 2*(u16 t39)" gives the tokens "bool" and "2*(u16 t39)", and from them the fields bool, u16,
    // t39, u16, t39.
    std::vector<std::string> tokens;
    size_t uiDepth = 0;
    std::string sToken;
    // The blank added at the end closes the last token, so no extra flush is needed after the
    // loop.
    for (char c : sFields + " ") {
        if (c == ' ' && uiDepth == 0) {
            if (!sToken.empty()) {
                tokens.push_back(sToken);
            }
            sToken.clear();
            continue;
        }
        // Inside parentheses the depth is above zero, which keeps blanks as part of the token and
        // holds a group such as "5*(u16 t39)" together until the recursive call splits it.
        uiDepth += c == '(';
        uiDepth -= c == ')';
        sToken += c;
    }
    std::vector<std::string> out;
    for (const std::string& sField : tokens) {
        const size_t uiStar = sField.find('*');
        // A star is a repeat count when a digit comes first. The star of "t255*" marks an
        // any-length text, and that field goes to the output unchanged.
        if (std::isdigit(static_cast<unsigned char>(sField[0])) && uiStar != std::string::npos) {
            std::string sRest = sField.substr(uiStar + 1);
            if (sRest.front() == '(') {
                // Drops the outer parentheses, so the recursive call sees the group's own blanks
                // at depth zero and splits there.
                sRest = sRest.substr(1, sRest.size() - 2);
            }
            const std::vector<std::string> group = Expand(sRest);
            for (size_t k = std::stoul(sField.substr(0, uiStar)); k > 0; --k) {
                out.insert(out.end(), group.begin(), group.end());
            }
        } else {
            out.push_back(sField);
        }
    }
    return out;
}

// How a text field is limited. The limit counts characters without the terminating zero and
// applies when writing; bAny tells whether the reader must still accept a longer text.
struct TText
{
    std::optional<size_t> limit; // none: no limit
    bool bAny = false; // text[N, any]: any count accepted when read
};

// Parses the text notations: "t" has no limit, "t39" has limit 39, and "t255*" has limit 255 with
// bAny set. Other fields give an empty optional, by which callers tell texts from numbers.
std::optional<TText> TextField(const std::string& sField)
{
    // "time" also begins with t but is a calendar value. FillLength and CheckElement pass every
    // field through here, so without this exception std::stoul would be given "ime" and throw.
    if (sField.empty() || sField[0] != 't' || sField == "time") {
        return std::nullopt;
    }
    TText text;
    if (sField.size() > 1) {
        text.bAny = sField.back() == '*';
        text.limit = std::stoul(sField.substr(1, sField.size() - 1 - (text.bAny ? 1 : 0)));
    }
    return text;
}

// Every text of an element is filled with one character more than its
// largest limit (or 40), so that each limited text is cut.
size_t FillLength(const std::vector<std::string>& fields)
{
    // For "t39 t63 t63 t511" this gives 512, so the four texts are cut to 39, 63, 63 and 511
    // characters. Texts without a limit keep the full fill length.
    size_t uiLength = 40;
    for (const std::string& sField : fields) {
        const std::optional<TText> text = TextField(sField);
        if (text && text->limit) {
            uiLength = std::max(uiLength, *text->limit + 1);
        }
    }
    return uiLength;
}

// The distinctive values: each number is one field whose first byte is
// the field's running number and whose further bytes count 01, 02, ...
// (big-endian), so that fields of other widths or in another order give
// other bytes; flags are true and take a field number; text number k
// repeats the letter 'a' + k; keys, blobs and lists of 5 hold 3 entries.
constexpr uint8_t kFirstField = 0x11;
// Below five on purpose of the lists: a list of 5 carries the count 3 but still all five values,
// so the expected bytes tell the count and the number of written values apart.
constexpr uint8_t kEntries = 3;

// Builds an element's value from its field list alone. It must count fields and texts exactly as
// CFiller does, because both sides derive their values from these running numbers. overText picks
// one text by its index and gives it uiOverLength characters instead of the cut length; the other
// texts keep to their limits.
std::vector<uint8_t> ExpectedBytes(const std::vector<std::string>& fields, size_t uiFill,
    std::optional<size_t> overText = std::nullopt, size_t uiOverLength = 0)
{
    std::vector<uint8_t> out;
    uint8_t uiField = kFirstField;
    size_t uiText = 0;
    // Appends uiCount numbers of uiWidth bytes each and uses one field number per number. Starting
    // at 0x11, two numbers of width 4 give 11 01 02 03 12 01 02 03.
    const auto numbers = [&](size_t uiCount, size_t uiWidth) {
        for (size_t n = 0; n < uiCount; ++n) {
            out.push_back(uiField++);
            for (size_t i = 1; i < uiWidth; ++i) {
                out.push_back(static_cast<uint8_t>(i));
            }
        }
    };
    // Fields of several numbers: their count and width.
    static const std::map<std::string, std::pair<size_t, size_t>> kNumbers = {{"byte", {1, 1}},
        {"u16", {1, 2}}, {"i16", {1, 2}}, {"u32", {1, 4}}, {"i32", {1, 4}}, {"u64", {1, 8}}, {"date", {3, 2}},
        {"time", {3, 2}}, {"dt", {6, 2}}, {"mac", {6, 1}}};
    for (const std::string& sField : fields) {
        if (const auto number = kNumbers.find(sField); number != kNumbers.end()) {
            numbers(number->second.first, number->second.second);
        } else if (sField == "ip4") {
            // An endpoint counts as two fields: four address bytes, then the port as a 32-bit
            // number.
            numbers(2, 4);
        } else if (sField == "ip6") {
            // Each of the 16 address bytes takes a field number of its own, so a first field
            // covers 11 to 20 (hexadecimal) and the port follows as 21 01 02 03.
            numbers(16, 1);
            numbers(1, 4);
        } else if (sField == "bool") {
            out.push_back(1);
            // The flag's byte does not show its number, but CFiller moves on by one here as well;
            // without this step every number after a flag would differ between the two.
            ++uiField;
        } else if (const std::optional<TText> text = TextField(sField)) {
            size_t uiLength = text->limit ? std::min(uiFill, *text->limit) : uiFill;
            // An empty overText equals no index, so in the normal run every text keeps the cut
            // length.
            if (overText == uiText) {
                uiLength = uiOverLength;
            }
            // The two-byte length counts the terminating zero. A t39 filled with 40 characters is
            // cut to 39 and goes out as 00 28, 39 letters and 00.
            out.push_back(static_cast<uint8_t>((uiLength + 1) >> 8));
            out.push_back(static_cast<uint8_t>(uiLength + 1));
            out.insert(out.end(), uiLength, static_cast<uint8_t>('a' + uiText % 26));
            out.push_back(0);
            ++uiText;
        } else if (sField == "key") {
            // A key has a one-byte count, whereas a blob below has a two-byte one.
            out.push_back(kEntries);
            numbers(kEntries, 1);
        } else if (sField == "blob") {
            out.push_back(0);
            out.push_back(kEntries);
            numbers(kEntries, 1);
        } else if (sField == "l5u16" || sField == "l5i32") {
            out.push_back(kEntries);
            // All five values follow the count of 3, so a list of 16-bit numbers takes 11 bytes
            // and one of 32-bit numbers 21.
            numbers(5, sField == "l5u16" ? 2 : 4);
        } else {
            // A misspelt field in a row lands here and fails the test without stopping it; it adds
            // no bytes.
            ADD_FAILURE() << "unknown field " << sField;
        }
    }
    return out;
}

// Fills records from the element table with the same values, field by field
// in the table's order.
class CFiller
{
public:
    // One filler serves one record. Its counters start where those of ExpectedBytes start and run
    // on over the whole record, so the order of the Fill calls decides the values.
    explicit CFiller(size_t uiFill)
        : m_uiFill(uiFill)
    {
    }

    // The width comes from the member's C++ type, so a member wider or narrower than its listed
    // field gets a value that does not match the expected bytes.
    template<class T>
    requires std::is_integral_v<T>
    void Fill(T& v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            v = true;
            ++m_uiField;
        } else {
            v = static_cast<T>(Next(sizeof(T)));
        }
    }
    template<class E>
    requires std::is_enum_v<E>
    void Fill(E& v)
    {
        // An enum's size in memory may differ from its size on the wire, so the width is taken
        // from TEnumWire and not from sizeof(E).
        v = static_cast<E>(Next(sizeof(typename TEnumWire<E>::type)));
    }
    // Fills beyond the limit without cutting; shortening a limited text is left to the size and
    // write functions under test.
    void Fill(std::string& v) { v.assign(m_uiFill, static_cast<char>('a' + m_uiText++ % 26)); }
    // The comma operator evaluates from left to right, so the members take their numbers in wire
    // order. The same holds for the other composite values below.
    void Fill(TDate& v) { Fill(v.uiYear), Fill(v.uiMonth), Fill(v.uiDay); }
    void Fill(TTime& v) { Fill(v.uiHour), Fill(v.uiMinute), Fill(v.uiSecond); }
    void Fill(TDateTime& v) { Fill(v.tDate), Fill(v.tTime); }
    void Fill(TIPv4Endpoint& v)
    {
        // The address is laid out in memory in wire order on every host: the value 0x11010203 is
        // stored as the bytes 11 01 02 03. Assigning the number directly would make the result
        // depend on the host's byte order.
        const uint32_t uiAddress = static_cast<uint32_t>(Next(4));
        const uint8_t aAddress[4] = {static_cast<uint8_t>(uiAddress >> 24), static_cast<uint8_t>(uiAddress >> 16),
            static_cast<uint8_t>(uiAddress >> 8), static_cast<uint8_t>(uiAddress)};
        std::memcpy(&v.uiAddress, aAddress, 4);
        Fill(v.iPort);
    }
    void Fill(TIPv6Endpoint& v) { Fill(v.aAddress), Fill(v.iPort); }
    void Fill(TShortKey& v)
    {
        v.aBytes.resize(kEntries);
        Fill(v.aBytes.data(), kEntries);
    }
    void Fill(TPhoneNr& v) { Fill(v.eType), Fill(v.sNumber); }
    void Fill(TForwardNumber& v) { Fill(v.bActive), Fill(v.sNumber); }
    // Elements are filled one after the other, each with its own field number or letter, so
    // swapped entries show up in the bytes.
    template<class T, size_t N> void Fill(std::array<T, N>& a)
    {
        for (T& v : a) {
            Fill(v);
        }
    }
    template<size_t N> void Fill(uint8_t (&a)[N]) { Fill(a, N); }
    void Fill(CVoipSignalingMessageV2::IEBinaryDataV1& v)
    {
        uint8_t aBytes[kEntries];
        Fill(aBytes);
        v.SetData(aBytes, kEntries);
    }
    void Fill(CVoipSignalingMessageV2::IETypedText& v) { Fill(v.sText); }
    void Fill(CVoipSignalingMessageV2::IETypedInt& v) { Fill(v.iValue); }
    // Both header versions share this record. bV2 decides whether the trailing flag is filled; for
    // version 1 it must keep its default, since it is not on the wire and the record read back
    // could not match otherwise.
    void Fill(CVoipSignalingMessageV2::IEHeader& v, bool bV2)
    {
        Fill(v.uiVersion), Fill(v.iSessionId), Fill(v.iSequenceNumber);
        // The member has 32 bits but the wire has 16. As the fourth field it gets 0x1401; a plain
        // Fill would give a four-byte value that does not survive the trip.
        v.uiMessageType = static_cast<uint32_t>(Next(2));
        Fill(v.sUsername);
        if (bV2) {
            Fill(v.bForCall);
        }
    }

// Generates one Fill overload for each record described in SignalingElements.def, with the
// record's members filled in the order of the table. The macros get other definitions before the
// later inclusions.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    void Fill(CVoipSignalingMessageV2::IE##Name& tValue)                                                     \
    {
// The cast keeps the parameter used in records that have no fields.
#define ZD_IE_END(Name)                                                                                      \
    (void)tValue;                                                                                            \
    }
#define ZD_FIELD(T, member) Fill(tValue.member);
#define ZD_ARRAY(T, member, n) Fill(tValue.member);
// The count is set by hand and takes no field number, while all members of the array are filled,
// just as ExpectedBytes writes five values after a count of 3.
#define ZD_LIST5(T, count, member)                                                                           \
    tValue.count = kEntries;                                                                                 \
    Fill(tValue.member);
// The limit N is ignored in all text kinds. The row's own limit is what the written bytes are
// compared with, so a differing N in the table becomes visible.
#define ZD_TEXT(member, N) Fill(tValue.member);
#define ZD_TEXT_CUT(member, N) Fill(tValue.member);
#define ZD_TEXT_ANY(member) Fill(tValue.member);
#define ZD_TEXTS(member, n, N) Fill(tValue.member);
#define ZD_TEXTS_ANY(member, n) Fill(tValue.member);
#include "protocol/signaling/SignalingElements.def"

private:
    // The next field's value in its wire width.
    uint64_t Next(size_t uiBytes)
    {
        // Builds the number from its most significant byte down: field number 0x11 at width 4
        // becomes 0x11010203, which a big-endian writer turns into 11 01 02 03.
        uint64_t uiValue = m_uiField++;
        for (size_t i = 1; i < uiBytes; ++i) {
            uiValue = uiValue << 8 | i;
        }
        return uiValue;
    }
    // Raw bytes take one field number each and have no 01, 02 tail.
    void Fill(uint8_t* pBytes, size_t uiSize)
    {
        for (size_t i = 0; i < uiSize; ++i) {
            pBytes[i] = m_uiField++;
        }
    }

    size_t m_uiFill;
    uint8_t m_uiField = kFirstField;
    size_t m_uiText = 0;
};

// Reads a whole value; true when the reader succeeds and uses every byte.
template<class TRecord>
bool ReadAll(const std::vector<uint8_t>& bytes, TRecord& tRecord, bool (*read)(TRecord&, CValueReader&),
    uint32_t& uiError)
{
    // The reader moves this position along, so comparing it with the size afterwards shows whether
    // bytes were left over.
    uint32_t uiPosition = 0;
    CValueReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), uiPosition, uiError);
    return read(tRecord, reader) && uiPosition == bytes.size();
}

// Runs one row through writing, reading back and the over-limit reads. The three function pointers
// come from the element codec; fill is passed in because the header needs an extra argument.
template<class TRecord>
void CheckElement(const TRow& row, const std::function<void(CFiller&, TRecord&)>& fill,
    uint32_t (*size)(TRecord&), bool (*write)(TRecord&, CValueWriter&), bool (*read)(TRecord&, CValueReader&))
{
    const std::vector<std::string> fields = Expand(row.pFields);
    const size_t uiFill = FillLength(fields);
    CFiller filler(uiFill);
    TRecord tValue {};
    fill(filler, tValue);

    // Written exactly as the field list says, texts cut to their limits.
    std::vector<uint8_t> buffer(0x10000);
    uint32_t uiPosition = 0;
    uint32_t uiError = 0;
    CValueWriter writer(buffer.data(), static_cast<uint32_t>(buffer.size()), uiPosition, uiError);
    // The size is taken before writing and must equal the number of bytes written. Both functions
    // get the record by non-const reference, so they can cut its texts in place.
    const uint32_t uiSize = size(tValue);
    ASSERT_TRUE(write(tValue, writer)) << uiError;
    const std::vector<uint8_t> expected = ExpectedBytes(fields, uiFill);
    EXPECT_EQ(Hex(buffer.data(), uiPosition), Hex(expected));
    EXPECT_EQ(uiSize, uiPosition);

    // Read back into the record as it was written.
    TRecord tRead {};
    EXPECT_TRUE(ReadAll(expected, tRead, read, uiError)) << uiError;
    // The record was filled with texts over their limits, while the bytes hold the cut ones.
    // Equality therefore also requires that sizing or writing shortened the texts in tValue
    // itself.
    EXPECT_TRUE(tRead == tValue);

    // A limited text one character over its limit: refused with code 3,
    // accepted where any length is.
    size_t uiText = 0;
    for (const std::string& sField : fields) {
        const std::optional<TText> text = TextField(sField);
        if (!text) {
            continue;
        }
        if (text->limit) {
            SCOPED_TRACE(testing::Message() << "text " << uiText << " at " << *text->limit + 1);
            TRecord tOver {};
            // Reset for each attempt, since the code 3 of a refused text would otherwise still
            // stand when the next one is checked.
            uiError = 0;
            // Makes this one text too long and leaves the others at their limits, so a refusal can
            // be traced to it. For t39 the length on the wire becomes 00 29.
            const bool bRead = ReadAll(ExpectedBytes(fields, uiFill, uiText, *text->limit + 1), tOver, read, uiError);
            EXPECT_EQ(bRead, text->bAny);
            EXPECT_EQ(uiError, text->bAny ? 0u : 3u);
        }
        // Texts without a limit are counted too, because ExpectedBytes finds the text by its index
        // among all texts.
        ++uiText;
    }
}

using Msg = CVoipSignalingMessageV2;
using TCheck = std::function<void(const TRow&)>;

// Binds a record type and its codec functions into a check that needs just the row. The pointers
// are captured by value, as the returned function outlives this call.
template<class TRecord> TCheck Checker(uint32_t (*size)(TRecord&), bool (*write)(TRecord&, CValueWriter&),
    bool (*read)(TRecord&, CValueReader&))
{
    return [=](const TRow& row) {
        CheckElement<TRecord>(row, [](CFiller& f, TRecord& v) { f.Fill(v); }, size, write, read);
    };
}

// Every element of the table, by type number.
const std::map<uint16_t, TCheck>& Table()
{
    // Built once, on the first call, and shared by all tests.
    static const std::map<uint16_t, TCheck> kTable = [] {
        std::map<uint16_t, TCheck> table;
        // Types 37 and 1 are entered by hand: they share the IEHeader record and differ in the
        // flag given to Fill and in their codec functions.
        table[37] = [](const TRow& row) {
            CheckElement<Msg::IEHeader>(
                row, [](CFiller& f, Msg::IEHeader& v) { f.Fill(v, true); }, &SizeHeaderV2, &WriteHeaderV2,
                &ReadHeaderV2);
        };
        table[1] = [](const TRow& row) {
            CheckElement<Msg::IEHeader>(
                row, [](CFiller& f, Msg::IEHeader& v) { f.Fill(v, false); }, &SizeHeaderV1, &WriteHeaderV1,
                &ReadHeaderV1);
        };
#define ZD_IE_BEGIN(Name, Type, Kind) table[Type] = Checker<Msg::IE##Name>(&Size##Name, &Write##Name, &Read##Name);
// Many type numbers share one record and one set of functions here, as with the typed integers and
// blobs below; what differs between such rows is the number and the name.
#define ZD_TYPED_TEXT(Name, Type, Kind) table[Type] = Checker<Msg::IETypedText>(&SizeTypedText, &WriteTypedText, &ReadTypedText);
#define ZD_TYPED_INT(Name, Type, Kind) table[Type] = Checker<Msg::IETypedInt>(&SizeTypedInt, &WriteTypedInt, &ReadTypedInt);
#define ZD_BLOB(Name, Type) table[Type] = Checker<Msg::IEBinaryDataV1>(&SizeBlob, &WriteBlob, &ReadBlob);
#include "protocol/signaling/SignalingElements.def"
        return table;
    }();
    return kTable;
}

void CheckRows(const std::vector<TRow>& rows)
{
    for (const TRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.uiType << " " << row.pName);
        // A row with an empty name requires that GetIEName answers "unknown" for its type.
        EXPECT_EQ(Msg::GetIEName(row.uiType), *row.pName != '\0' ? row.pName : "unknown");
        const auto check = Table().find(row.uiType);
        // A type without a table entry ends this function, so the remaining rows of the group are
        // not checked. A failure inside CheckElement ends that element alone.
        ASSERT_NE(check, Table().end());
        check->second(row);
    }
}

// GenericTextV1 has the largest limit of this group: it is filled with 4500 characters, cut to
// 4499, and written with the length bytes 11 94, which is 4500 with the terminating zero.
const std::vector<TRow> kHeaderSessionAndGeneral = {
    {1, "HeaderV1", "u16 i32 i32 u16 t39"},
    {37, "HeaderV2", "u16 i32 i32 u16 t39 bool"},
    {10, "ResultV1", "u16 u32 t255"},
    {81, "ReasonV1", "u32 t255*"},
    {54, "QueryIdV1", "i32"},
    {27, "ResponseRequiredV1", ""},
    {22, "SessionInfoV1", "i32 i32 bool"},
    {62, "SessionTypeV1", "u16"},
    {55, "ReUseSessionV1", ""},
    {9, "HeartbeatIntervalV1", "u16 i32"},
    {158, "IntervalV1", "u16 i32"},
    {30, "DateTimeV1", "dt"},
    {114, "ClientDateTimeV1", "dt"},
    {34, "TickCountV1", "i32"},
    {13, "TimezoneV1", "i16"},
    {258, "MultiPartV1", "i32 i32"},
    {302, "MultiPartV2", "3*i32"},
    {263, "WindowMsgV1", "i32 i32 t"},
    {72, "GenericTextV1", "t4499*"},
    {94, "GuidV1", "t254*"},
    {47, "UniqueIdV1", "t511"},
    {25, "CryptoKeyV1", "key"},
    {90, "BinaryDataV1", "blob"},
    {322, "NgAdditionalCallControlVoipBearerMessageV1", "blob"},
    {93, "DemoV1", ""},
    {24, "USRestorationInfoV1", ""},
    {300, "ClientTxAddressAndCoMediaV1", ""},
    {152, "", ""},
    {261, "", ""},
    {272, "", ""},
    {310, "", "bool"},
};

// SubscriptionMutationV1 shows the numbering around a flag: the u64 starts with 11, the four u32
// with 12 to 15, the flag uses up 16, and the next u32 starts with 17, in 37 bytes altogether.
const std::vector<TRow> kAccountLogOnAndProfile = {
    {2, "UsernameV1", "t39"},
    {3, "PasswordV1", "t39"},
    {264, "OldPasswordV1", "t39"},
    {4, "UserstatusV1", "u16"},
    {31, "UserstatusV2", "u16 bool"},
    {5, "ProductInfoV1", "u16 u16"},
    {43, "ProcessVersionV1", "u16 3*i32"},
    {17, "ClientIdentifierV1", "i32 i32"},
    {97, "ClientTypeV1", "u16"},
    {301, "PlatformIdV1", "i16"},
    {26, "MacAddressV1", "mac"},
    {33, "CountryV1", "u16"},
    {38, "LanguageV1", "u16"},
    {280, "LanguageCodeV1", "t"},
    {28, "EmailAddressV1", "t39"},
    {126, "EmailAddressV2", "t"},
    {268, "OldEmailAddressV2", "t"},
    {265, "NoEmailV1", ""},
    {266, "ChangeEmailWithoutVerification", ""},
    {267, "VerificationToOldMailAddressSent", ""},
    {51, "MailRequestV1", "t39 t63 t63 t511 i16 u16"},
    {59, "DisplayNameV1", "t39*"},
    {127, "FirstNameV1", "t"},
    {128, "MiddleNameV1", "t"},
    {129, "LastNameV1", "t"},
    {130, "CompanyV1", "t"},
    {131, "ZipcodeV1", "t"},
    {132, "AreacodeV1", "t"},
    {287, "InitialsV1", "t"},
    {288, "RemarkV1", "t"},
    {141, "DisplayPictureChecksumV1", "i32"},
    {20, "QevInfoV1", "i32 u16"},
    {271, "QevUserPropertiesV1", "bool"},
    {270, "DoNotCreateQevAccountV1", ""},
    {262, "ResellerName", "t"},
    {275, "ResellerModuleV1", "t"},
    {274, "ServiceProcessorV1", "t"},
    {276, "SpecifierV1", "t"},
    {289, "AccountStatusV1", "i16"},
    {316, "AccountStatusV2", "i16 i16"},
    {159, "AccountCreationDateV1", "dt"},
    {110, "SystemUsernameV1", ""},
    {273, "ValidateDateV1", "date"},
    {290, "SubscriptionMutationV1", "u64 4*u32 bool 3*u32"},
    {293, "SubscriptionIdentifier", "u64"},
    {296, "", "bool"},
};

const std::vector<TRow> kAddressesConnectionAndRouting = {
    {44, "PublicAddressV1", "ip4"},
    {319, "PublicAddressIPV6V1", "ip6"},
    {36, "PrivateAddressV1", "ip4"},
    {111, "MediaAddressV1", "ip4"},
    {292, "HttpsProxyAddressV1", "ip4"},
    {294, "HttpsProxyAbleV1", ""},
    {76, "UsingHttpsConnectionV1", ""},
    {84, "UseP2PProxyV1", "bool u16"},
    {291, "ConnectionMethodV1", "i16"},
    {297, "ConnectionTypeV1", "u16"},
    {315, "ConnectionTypeV2", "u16 t"},
    {78, "GatewaySpecifierV1", "i32"},
    {79, "NodeSpecifierV1", "i32"},
    {138, "WanSpecifierV2", "bool i32"},
    {109, "NodeGroupV1", "t"},
    {108, "DpcV1", "i32"},
    {57, "DisablePingTestV1", ""},
    {70, "SAREnabledV1", ""},
    {52, "LogonMediaInfoV1", "l5u16 4*bool"},
};

// UserInfoV2 expands to 27 fields, 13 of them texts with the letters a to m, so it is read 13 more
// times with one text over its limit.
const std::vector<TRow> kContactsGroupsAndSearch = {
    {19, "UserInfoV2", "u16 bool t39 t39 u16 5*(u16 t39) date byte i32 3*t39 u16 i16 2*t39 t39 bool"},
    {60, "ContactGroupV1", "u16 u16 t39"},
    {106, "ContactGroupNrV1", "u64"},
    {107, "ContactTypeV1", "u16"},
    {140, "ContactAttributesV1", "2*i32"},
    {317, "ContactAttributesV2", "6*i32"},
    {56, "GroupAcknowledgeV1", "i32"},
    {61, "ApprovalTextV1", "t255"},
    {139, "DestinationIsContactV1", ""},
    {259, "AutoModifyContactStatsV1", "u32 4*bool"},
    {11, "SearchInfoV1", "t39"},
    {48, "SearchInfoV2", "t39 u16 t39 t39 u16 byte i16 i16"},
    {73, "SearchInfoV3", "i32 t39 u16 t39 t39 u16 byte i16 i16 bool"},
};

// A newer version does not always just append to the older one: MediaInfoV2 adds four flags at the
// end, but SourceV3 inserts a flag after the first number.
const std::vector<TRow> kCallsMediaStatisticsAndForwarding = {
    {12, "CallIdV1", "bool i32"},
    {14, "SourceV1", "u16 t39 bool"},
    {29, "SourceV2", "u16 t39 bool u16"},
    {112, "SourceV3", "u16 bool t39 bool u16"},
    {15, "DestinationV1", "u16 t39"},
    {23, "OtherPartyTypeV1", "i16"},
    {133, "CallerIdV2", "bool t"},
    {45, "VoipInPhoneNrV1", "bool t39"},
    {99, "ClickToCallTypeV1", "u16"},
    {277, "DialoutRequestTypeV1", "u16"},
    {18, "EndCauseV1", "u16 t255"},
    {124, "Q850CauseValueV1", "byte"},
    {147, "CallDurationV1", "i32"},
    {16, "MediaInfoV1", "u16 ip4 ip4 u16 i32 u32 i32 l5u16 bool"},
    {50, "MediaInfoV2", "u16 ip4 ip4 u16 i32 u32 i32 l5u16 bool 4*bool"},
    {74, "RtpPayLoadTypeV1", "l5i32"},
    {120, "RtpRfc2833InfoV1", "i32 bool"},
    {121, "DtmfInfoV1", "u16 t"},
    {122, "CodecInfoV1", "u16 i32"},
    {123, "MediaFrameInfoV1", "l5i32"},
    {278, "T38InfoV1", "2*i32"},
    {39, "ClientStatsV1", "date time 10*i32"},
    {49, "ClientStatsV2", "date time 22*i32"},
    {58, "CallStatsV3", "u16 t99* t99* t25* t17* dt dt 3*i32 3*u16 t15* t39* t39* 2*u16 3*i32"},
    {68, "PSTNCallStartStatsV1", "t39* t39* u16 u16"},
    {69, "PSTNCallEndStatsV1", "3*i32"},
    {119, "UserServerStatsV1", "8*i32"},
    {320, "VoipStatReferenceV1", "t i32"},
    {321, "VoipStatReferenceV2", "t i32 u32 i32 4*byte"},
    {63, "P2PForwardOriginalCallIdV1", "i32"},
    {53, "ForwardInfoV1", "u16 3*(bool t39)"},
    {67, "StartForwardInfoV1", "bool bool 3*t39"},
    {64, "OverruleForwardingV1", ""},
    {65, "ForwardingActiveV1", ""},
    {92, "EndLocationV1", "u16"},
    {154, "PrefixV1", "t39"},
    {148, "Service_ONumberV1", "t39"},
    {313, "VoipGatewayCapabilityPrefixV1", "t"},
    {318, "CustomCallIsoCountryV1", "i32"},
    {145, "FileIdV2", "bool i32"},
    {142, "FilenameV1", "t"},
    {144, "FileSizeV1", "i32"},
};

// BalanceV4 has the field list of BalanceV2, without the date and number that BalanceV3 adds. The
// t4 is written as 00 05, four letters and 00.
const std::vector<TRow> kChargesBalancesAndTariffs = {
    {32, "BalanceV2", "byte u64 3*i16 t4"},
    {77, "BalanceV3", "byte u64 3*i16 t4 date u32"},
    {85, "BalanceV4", "byte u64 3*i16 t4"},
    {269, "BonusV1", "2*bool"},
    {279, "BonusV2", "3*bool"},
    {35, "ChargeInfoV1", "u64 u64 i32"},
    {256, "ChargeInfoV2", "u64 u64 i32 u32"},
    {89, "ClickToCallChargeInfoV1", "u64 u64 i32 u64 u64 i32"},
    {101, "AlternativeChargeInfoV2", "t u64 u64 i32 dt"},
    {95, "SmsChargeInfoV1", "u64"},
    {98, "MaxTariffV1", "u64"},
    {134, "LeastCostChargeInfoV1", "u64 u64 i32"},
    {135, "LeastCostClickToCallChargeInfoV1", "u64 u64 i32 u64 u64 i32"},
    {136, "LeastCostSmsChargeInfoV1", "u64"},
    {137, "ExtendedChargeInfoV1", "u16"},
    {295, "ChargedV1", "bool"},
    {298, "TotalChargeV1", "u64"},
    {286, "CurrencyDetails", "u64 t"},
    {75, "FairUsePolicyExceededV1", ""},
    {87, "VoucherExpirationInfoV1", "dt u32"},
    {105, "FreeDaysExpirationInfoV1", "date u32"},
    {284, "MyGeoNumberId", "i32"},
};

const std::vector<TRow> kChatQueuedMessagesAndSms = {
    {82, "ChatInfoV1", "u16 bool"},
    {66, "ChatTextV1", "t"},
    {88, "QueuedMessageV1", "i32 dt u16 t255*"},
    {91, "QueuedMessageV2", "t39* i32 dt u16 t255*"},
    {146, "SmsIdV1", "u64"},
    {103, "SmsRequestTypeV1", "u16"},
    {155, "SmsResultV1", "u16"},
    {309, "SmsPartCountV1", "i32"},
    {117, "SmsBillingStatisticsInfoV1", "u32 u64 u32 i32"},
    {125, "SmsBillingStatisticsInfoV2", "u32 u64 u32 i32 u32"},
    {150, "SmsVcardV1", "12*t"},
    {257, "SmsCarrierExcludeV1", "i32"},
    {96, "PhoneNrInfoV1", "5*(u16 t39)"},
    {116, "CarrierNumberV1", "i32"},
};

// Type 153 is filled with 100 characters per text: the t39 takes 42 bytes and each of the ten t99
// takes 102, which makes 1082 bytes with the numbers.
const std::vector<TRow> kVerificationLabelsAndRemainingTypes = {
    {104, "VerificationInfoV1", "5*bool"},
    {115, "VerificationCodeV1", "t9*"},
    {118, "VerificationCallDurationV1", "i32"},
    {281, "VerifyTypeV1", "5*u16"},
    {299, "VerificationStatusV1", "u16"},
    {282, "ProcessOriginV1", "i32 t"},
    {157, "SPRuleIdV1", "u16"},
    {303, "TarnwellLabelTypeV1", "i32"},
    {304, "TarnwellLabelNameV1", "t"},
    {149, "", "3*i32"},
    {151, "", "i32"},
    {153, "", "i32 t39 byte 5*u16 5*t99 5*t99 5*byte"},
    {283, "", "t"},
    {285, "", "i32"},
    {305, "", "i32"},
    {306, "", "i32"},
    {307, "", "i32"},
    {308, "", "byte 5*u16"},
    {311, "", "6*bool"},
    {312, "", "i32"},
    {314, "", "t"},
};

// Used by EveryElementIsPinnedOnce alone. A new list needs an entry here and also a test that
// passes it to CheckRows, or its rows are counted but never run.
const std::vector<const std::vector<TRow>*> kGroups = {&kHeaderSessionAndGeneral, &kAccountLogOnAndProfile,
    &kAddressesConnectionAndRouting, &kContactsGroupsAndSearch, &kCallsMediaStatisticsAndForwarding,
    &kChargesBalancesAndTariffs, &kChatQueuedMessagesAndSms, &kVerificationLabelsAndRemainingTypes};

TEST(ElementTable, HeaderSessionAndGeneral)
{
    CheckRows(kHeaderSessionAndGeneral);
}

TEST(ElementTable, AccountLogOnAndProfile)
{
    CheckRows(kAccountLogOnAndProfile);
}

TEST(ElementTable, AddressesConnectionAndRouting)
{
    CheckRows(kAddressesConnectionAndRouting);
}

TEST(ElementTable, ContactsGroupsAndSearch)
{
    CheckRows(kContactsGroupsAndSearch);
}

TEST(ElementTable, CallsMediaStatisticsAndForwarding)
{
    CheckRows(kCallsMediaStatisticsAndForwarding);
}

TEST(ElementTable, ChargesBalancesAndTariffs)
{
    CheckRows(kChargesBalancesAndTariffs);
}

TEST(ElementTable, ChatQueuedMessagesAndSms)
{
    CheckRows(kChatQueuedMessagesAndSms);
}

TEST(ElementTable, VerificationLabelsAndRemainingTypes)
{
    CheckRows(kVerificationLabelsAndRemainingTypes);
}

TEST(ElementTable, EveryElementIsPinnedOnce)
{
    // A multiset keeps repeats, so a type listed in two rows fails the comparison: the table is
    // keyed by type and holds each one once. A type found on one side alone fails as well.
    std::multiset<uint16_t> pinned;
    for (const std::vector<TRow>* pGroup : kGroups) {
        for (const TRow& row : *pGroup) {
            pinned.insert(row.uiType);
        }
    }
    std::multiset<uint16_t> table;
    for (const auto& [uiType, check] : Table()) {
        table.insert(uiType);
    }
    EXPECT_EQ(pinned, table);
}

// Every element present, each list as its single member: the types in the
// order they are sent.
TEST(ElementTable, EncodeOrder)
{
    Msg message;
    // Set by hand, since the header is not among the elements of the .def file; this one flag
    // yields both 37 and 1 at the start of the order.
    message.HasHeader = true;
// The flags alone are set and the records keep their default values, as the test looks at the
// types and not at the contents.
#define ZD_IE_BEGIN(Name, Type, Kind) message.Has##Name = true;
#define ZD_TYPED_TEXT(Name, Type, Kind) message.Has##Name = true;
#define ZD_TYPED_INT(Name, Type, Kind) message.Has##Name = true;
#define ZD_BLOB(Name, Type) message.Has##Name = true;
#include "protocol/signaling/SignalingElements.def"
    // An element outside the table, with an empty value; it is expected after all known elements
    // and before the closing 46.
    message.UnknownIEs.push_back({999, {}});
    ASSERT_TRUE(message.Encode()) << message.GetLastError();

    std::vector<uint16_t> types;
    const uint8_t* pBytes = message.GetEncodedData();
    // Elements start after one leading byte. Each has a two-byte type, a two-byte length and its
    // value, so 00 39 00 00 is type 57 with an empty value and moves on by 4. The loop ends when
    // no complete element header is left.
    for (uint32_t i = 1; i + 4 <= message.GetEncodedLength();) {
        types.push_back(static_cast<uint16_t>(pBytes[i] << 8 | pBytes[i + 1]));
        i += 4 + (pBytes[i + 2] << 8 | pBytes[i + 3]);
    }
    // The order is neither by number nor one entry per flag: 35 stands before and after 256, 269
    // has no place although its flag is set, and 46 closes the list without a row above. Moving an
    // element in the encoder means changing this list too.
    const std::vector<uint16_t> expected = {37, 1, 2, 3, 264, 126, 268, 28, 59, 262, 314, 127, 128, 129, 130,
        131, 132, 142, 144, 31, 4, 33, 38, 5, 52, 43, 20, 258, 302, 19, 9, 158, 10, 48, 73, 11, 12, 145, 13, 112,
        29, 14, 15, 23, 50, 16, 17, 18, 81, 279, 85, 77, 32, 22, 82, 24, 25, 26, 44, 319, 36, 27, 55, 139, 30,
        114, 45, 34, 35, 256, 35, 49, 39, 58, 68, 69, 47, 51, 53, 54, 263, 56, 57, 70, 60, 106, 146, 61, 62, 67,
        63, 64, 65, 66, 72, 74, 75, 76, 78, 79, 138, 84, 105, 87, 91, 88, 89, 90, 322, 92, 93, 265, 266, 272, 267,
        94, 95, 96, 97, 98, 99, 101, 133, 103, 277, 104, 107, 108, 109, 110, 111, 155, 115, 283, 285, 118, 116,
        125, 117, 150, 119, 120, 121, 122, 123, 124, 259, 134, 135, 136, 137, 317, 140, 141, 147, 148, 149, 151,
        152, 153, 154, 157, 159, 316, 289, 291, 301, 308, 257, 261, 270, 271, 273, 274, 275, 276, 278, 280, 281,
        282, 284, 286, 287, 288, 290, 292, 294, 293, 296, 295, 315, 297, 298, 299, 300, 303, 304, 305, 306, 307,
        309, 312, 310, 311, 313, 318, 320, 321, 999, 46};
    EXPECT_EQ(types, expected);
}

} // namespace

/*
 * Checks element sizes, wire bytes and limits by writing records into a buffer and reading byte
 * strings given in hex. TCodecFixture owns the buffer, position and error code that its writer
 * works on; ReadFrom sets up a reader for a single value and also demands that the input is used
 * up. Several tests compare a size function's result with the position the writer reached, since
 * the two have to agree. Compile-time checks pin record fields to their enumerations.
 */
#include "protocol/signaling/ElementCodec.h"

#include <gtest/gtest.h>

#include "platform/TestBytes.h"

using namespace Signaling;

namespace {

using Zeq::Platform::Testing::Bytes;
using Zeq::Platform::Testing::Hex;

// Writes one value with its own position and error code.
struct TCodecFixture
{
    TCodecFixture()
        : aBuffer(70000)
        , writer(aBuffer.data(), static_cast<uint32_t>(aBuffer.size()), uiPosition, uiError)
    {
    }
    std::string Written() const { return Hex(aBuffer.data(), uiPosition); }

    // The order of these members matters: they are initialized in it, so the buffer, position and
    // error code exist before the writer that refers to them. For the same reason a copied fixture
    // would have a writer that still works on the original.
    std::vector<uint8_t> aBuffer;
    uint32_t uiPosition = 0;
    uint32_t uiError = 0;
    CValueWriter writer;
};

template<class TRecord>
bool ReadFrom(const std::vector<uint8_t>& bytes, TRecord& tRecord, bool (*read)(TRecord&, CValueReader&),
    uint32_t& uiError)
{
    // The position is local, but the error code belongs to the caller, who can inspect it after a
    // failure. Comparing the position with the input size catches a reader that stops short of the
    // last byte.
    uint32_t uiPosition = 0;
    CValueReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), uiPosition, uiError);
    return read(tRecord, reader) && uiPosition == bytes.size();
}

TEST(ElementCodec, HeaderV2SizeTrimsTheUserName)
{
    Msg::IEHeader tHeader;
    tHeader.sUsername = "  ab ";
    // 16 fixed bytes and the 2 letters left after trimming. Sizing has already changed the record,
    // so the V1 size below starts from "ab" and is one less for the missing flag.
    EXPECT_EQ(SizeHeaderV2(tHeader), 18u);
    EXPECT_EQ(tHeader.sUsername, "ab");
    EXPECT_EQ(SizeHeaderV1(tHeader), 17u);
}

TEST(ElementCodec, HeaderV2IsWrittenFieldByField)
{
    TCodecFixture f;
    Msg::IEHeader tHeader {1, 7, -2, 301, "ali", true};
    ASSERT_TRUE(WriteHeaderV2(tHeader, f.writer));
    // -2 travels as FF FF FF FE, type 301 as 01 2D, and the count 00 04 covers three letters and
    // the closing zero. The last byte is the flag.
    EXPECT_EQ(f.Written(), "00 01 00 00 00 07 FF FF FF FE 01 2D 00 04 61 6C 69 00 01");
    EXPECT_EQ(f.uiPosition, SizeHeaderV2(tHeader));

    Msg::IEHeader tRead;
    uint32_t uiError = 0;
    ASSERT_TRUE(ReadFrom(Bytes(f.Written()), tRead, &ReadHeaderV2, uiError));
    EXPECT_EQ(tRead, tHeader);
}

TEST(ElementCodec, HeaderUserNameIsCutBeforeItIsTrimmed)
{
    Msg::IEHeader tHeader;
    // 45 characters are cut to the space and 38 letters, and trimming then takes the space.
    // Trimming first would have left 39 letters.
    tHeader.sUsername = " " + std::string(44, 'u');
    EXPECT_EQ(SizeHeaderV2(tHeader), 16u + 38);
    EXPECT_EQ(tHeader.sUsername, std::string(38, 'u'));
}

TEST(ElementCodec, CutTextsMakeSizeAndWriteAgree)
{
    struct TCase
    {
        size_t uiCharacters;
        size_t uiKept;
    };
    // One length above the limit, one exactly on it and one empty. The 3 extra bytes are the count
    // and the closing zero, so an empty text still takes 3.
    for (const TCase& c : {TCase {300, 254}, TCase {254, 254}, TCase {0, 0}}) {
        TCodecFixture f;
        Msg::IEGuidV1 tGuid {std::string(c.uiCharacters, 'g')};
        const uint32_t uiSize = SizeGuidV1(tGuid);
        EXPECT_EQ(uiSize, c.uiKept + 3);
        EXPECT_EQ(tGuid.sGuid.size(), c.uiKept);
        ASSERT_TRUE(WriteGuidV1(tGuid, f.writer));
        EXPECT_EQ(f.uiPosition, uiSize);
    }
    Msg::IEGenericTextV1 tText {std::string(5000, 't')};
    EXPECT_EQ(SizeGenericTextV1(tText), 4499u + 3);
}

TEST(ElementCodec, ReceivedTextsOfCutFieldsHaveNoLimit)
{
    // 0x2711 is 10001: the 10000 characters and the closing zero, which the count includes.
    std::vector<uint8_t> bytes = {0x27, 0x11};
    bytes.insert(bytes.end(), 10000, 'g');
    bytes.push_back(0);
    Msg::IEGenericTextV1 tText;
    uint32_t uiError = 0;
    ASSERT_TRUE(ReadFrom(bytes, tText, &ReadGenericTextV1, uiError));
    EXPECT_EQ(tText.sText.size(), 10000u);
}

TEST(ElementCodec, ResultTextLimitOnReading)
{
    // Both sides of the limit: 255 characters make a count of 256 (01 00) and pass, 256 make 257
    // (01 01) and fail with error code 3.
    for (size_t uiCharacters : {255u, 256u}) {
        std::vector<uint8_t> bytes = Bytes("00 01 00 00 00 02");
        bytes.push_back(static_cast<uint8_t>((uiCharacters + 1) >> 8));
        bytes.push_back(static_cast<uint8_t>(uiCharacters + 1));
        bytes.insert(bytes.end(), uiCharacters, 'r');
        bytes.push_back(0);
        Msg::IEResultV1 tResult;
        uint32_t uiError = 0;
        EXPECT_EQ(ReadFrom(bytes, tResult, &ReadResultV1, uiError), uiCharacters == 255) << uiCharacters;
        EXPECT_EQ(uiError, uiCharacters == 255 ? 0u : 3u);
    }
}

TEST(ElementCodec, ValueEncodings)
{
    TCodecFixture f;
    Msg::IECryptoKeyV1 tKey;
    tKey.tKey.aBytes = {0xAA, 0xBB};
    Msg::IEBinaryDataV1 tEmpty;
    Msg::IEIntervalV1 tInterval {3, 90};
    Msg::IESessionInfoV1 tSession {1, 2, true};
    Msg::IEResponseRequiredV1 tPresence;
    Msg::IEWindowMsgV1 tWindow {5, 6, "hi"};
    ASSERT_TRUE(WriteCryptoKeyV1(tKey, f.writer) && WriteBlob(tEmpty, f.writer)
        && WriteIntervalV1(tInterval, f.writer) && WriteSessionInfoV1(tSession, f.writer)
        && WriteResponseRequiredV1(tPresence, f.writer) && WriteWindowMsgV1(tWindow, f.writer));
    // Each line holds one element. The key has a one-byte length, the blob a two-byte one, and 90
    // is 00 00 00 5A. The presence element adds nothing, so the window message follows the session
    // directly.
    EXPECT_EQ(f.Written(),
        "02 AA BB"
        " 00 00"
        " 00 03 00 00 00 5A"
        " 00 00 00 01 00 00 00 02 01"
        " 00 00 00 05 00 00 00 06 00 03 68 69 00");
    EXPECT_EQ(SizeCryptoKeyV1(tKey) + SizeBlob(tEmpty) + SizeIntervalV1(tInterval)
            + SizeSessionInfoV1(tSession) + SizeResponseRequiredV1(tPresence) + SizeWindowMsgV1(tWindow),
        f.uiPosition);
}

TEST(ElementCodec, CryptoKeyOfHundredBytesIsAValueOf101)
{
    TCodecFixture f;
    Msg::IECryptoKeyV1 tKey;
    tKey.tKey.aBytes.assign(100, 7);
    EXPECT_EQ(SizeCryptoKeyV1(tKey), 101u);
    ASSERT_TRUE(WriteCryptoKeyV1(tKey, f.writer));
    EXPECT_EQ(f.uiPosition, 101u);
    // One byte beyond the longest key. The refusal shows in the return value alone, as the error
    // code stays 0; a caller that checked only the code would miss it.
    tKey.tKey.aBytes.push_back(7);
    EXPECT_FALSE(WriteCryptoKeyV1(tKey, f.writer));
    EXPECT_EQ(f.uiError, 0u);
}

TEST(ElementCodec, BlobBufferIsReusedWhileLargeEnough)
{
    Msg::IEBinaryDataV1 tBlob;
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    tBlob.SetData(bytes, 10);
    // Four bytes do not exceed the current length of ten, so the ten-byte buffer is kept. Reuse is
    // judged by the current length and not by the buffer size, which is why six bytes get a new
    // buffer below although ten were there.
    tBlob.SetData(bytes, 4);
    EXPECT_EQ(tBlob.GetLength(), 4);
    EXPECT_EQ(tBlob.GetBufferSize(), 10u);
    tBlob.SetData(bytes, 6); // 6 exceeds the current length 4
    EXPECT_EQ(tBlob.GetLength(), 6);
    EXPECT_EQ(tBlob.GetBufferSize(), 6u);
    EXPECT_EQ(Hex(tBlob.GetData(), tBlob.GetLength()), "01 02 03 04 05 06");
    tBlob.SetData(bytes, 8);
    Msg::IEBinaryDataV1 tEmpty;
    tBlob = tEmpty;
    EXPECT_EQ(tBlob.GetLength(), 0);
}

TEST(ElementCodec, ListOfFiveCountIsCappedBeforeTheSlotsAreRead)
{
    // Count 9, then only two of the five codec slots.
    Msg::IELogonMediaInfoV1 tMedia;
    uint32_t uiError = 0;
    // The input ends inside the third slot's place, giving error code 2, yet the count has already
    // been stored in its capped form.
    EXPECT_FALSE(ReadFrom(Bytes("09 00 01 00 02"), tMedia, &ReadLogonMediaInfoV1, uiError));
    EXPECT_EQ(uiError, 2u);
    EXPECT_EQ(tMedia.uiCodecCount, 5);
}

// The records hold the enumerations that later code switches on.
static_assert(std::is_same_v<decltype(Msg::IEPlatformIdV1::ePlatform), Zeq::Ng::CVoipCommonTypes::EPlatform>);
static_assert(std::is_same_v<decltype(Msg::IEContactTypeV1::eContactType), Msg::EContactType>);
static_assert(std::is_same_v<decltype(Msg::IEConnectionMethodV1::eConnectionMethod), Msg::EConnectionMethod>);
static_assert(std::is_same_v<decltype(Msg::IEUserInfoV2::eStatus), Msg::EUserStatus>);
static_assert(std::is_same_v<decltype(TPhoneNr::eType), Msg::EPhoneNrType>);
static_assert(std::is_same_v<decltype(Msg::IEVerifyTypeV1::aVerifyTypes)::value_type, Msg::EVerifyType>);
static_assert(std::is_same_v<decltype(Msg::IEMediaInfoV2::ePublicPortInfoType), Msg::EPublicPortInfoType>);
static_assert(std::is_same_v<decltype(Msg::IEMediaInfoV1::aCodecs)::value_type, Msg::ECodec>);
// These enumerations take four bytes in memory, while the platform travels in two, so its value
// has to be converted and cannot be copied byte for byte.
static_assert(sizeof(Msg::EForwardCondition) == 4 && sizeof(Zeq::Ng::CVoipCommonTypes::EPlatform) == 4);

TEST(ElementCodec, EnumerationsTravelInTheWidthOfTheirField)
{
    TCodecFixture f;
    Msg::IEPlatformIdV1 tPlatform {Zeq::Ng::CVoipCommonTypes::pfAndroid};
    Msg::IEConnectionMethodV1 tMethod {Msg::cmSsl};
    Msg::IEContactTypeV1 tContact {Msg::ectPhone};
    ASSERT_TRUE(WritePlatformIdV1(tPlatform, f.writer) && WriteConnectionMethodV1(tMethod, f.writer)
        && WriteContactTypeV1(tContact, f.writer));
    EXPECT_EQ(f.Written(), "00 03 00 06 00 02");

    // Read back zero-extended; values without a name stay as they came.
    uint32_t uiError = 0;
    ASSERT_TRUE(ReadFrom(Bytes("FF FE"), tPlatform, &ReadPlatformIdV1, uiError));
    // FF FE becomes 65534 and not -2, and it is not replaced by some known platform.
    EXPECT_EQ(tPlatform.ePlatform, 0xFFFE);
    Msg::IEPhoneNrInfoV1 tNumbers;
    // Five entries of five bytes: a two-byte type, then an empty text made of the count 1 and its
    // zero byte. All five slots must be there for the read to succeed.
    ASSERT_TRUE(ReadFrom(Bytes("00 05 00 01 00  00 03 00 01 00  00 00 00 01 00  00 00 00 01 00  00 00 00 01 00"),
        tNumbers, &ReadPhoneNrInfoV1, uiError));
    EXPECT_EQ(tNumbers.aPhoneNumbers[0].eType, Msg::pntFax);
    EXPECT_EQ(tNumbers.aPhoneNumbers[1].eType, Msg::pntMobile);
}

} // namespace

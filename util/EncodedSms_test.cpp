/*
 * Pins down how a text becomes SMS parts: which alphabet it needs, how many bytes each part holds,
 * and which reference number a message carries. Most tests set a text on a CEncodedSms and read
 * back its counts, part bytes or reference, while two call EncodeGsmText directly with a bounded
 * buffer. The reference counter is shared by the whole process, so the tests of it start from
 * whatever value they find and do not depend on the order in which tests run.
 */
#include "util/EncodedSms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace Zeq::Ng {
namespace {

std::string Repeat(std::string_view sUnit, int iCount)
{
    std::string s;
    for (int i = 0; i < iCount; ++i)
        s += sUnit;
    return s;
}

// The UTF-8 bytes of U+20AC. It lies in the extension table and costs two septets, so 80 of them
// fill the 160 septets of a single part.
const char kEuro[] = "\xE2\x82\xAC";
// The UTF-8 bytes of U+0410, which the GSM alphabet lacks: one of these turns the whole text to
// UCS-2.
const char kCyrillicA[] = "\xD0\x90";

TEST(EncodedSms, PartCountsAtTheLimits)
{
    // Part lengths are in bytes: one per septet in GSM text, two per character in UCS-2. The
    // character figures count septets for GSM text, so 81 euro signs count as 162.
    struct TCase
    {
        std::string sText;
        bool bUcs2;
        std::vector<uint32_t> partLengths;
        int iCharacters;
        int iMax;
        int iRemaining;
    };
    // A lone part holds 160 septets, but each part of a longer message only 153: 161 letters give
    // 153 + 8, a maximum of 2 * 153 = 306 and 306 - 161 = 145 left. In UCS-2 the limits are 70 and
    // 67 characters: 71 give 134 + 8 bytes, a maximum of 134 and 63 left.
    const TCase cases[] = {
        {"", false, {0}, 0, 160, 160},
        {Repeat("a", 160), false, {160}, 160, 160, 0},
        {Repeat("a", 161), false, {153, 8}, 161, 306, 145},
        {Repeat("a", 306), false, {153, 153}, 306, 306, 0},
        {Repeat("a", 307), false, {153, 153, 1}, 307, 459, 152},
        {Repeat(kEuro, 80), false, {160}, 160, 160, 0},
        {Repeat(kEuro, 81), false, {153, 9}, 162, 306, 144},
        {Repeat(kCyrillicA, 70), true, {140}, 70, 70, 0},
        {Repeat(kCyrillicA, 71), true, {134, 8}, 71, 134, 63},
        {"a" + std::string(kCyrillicA), true, {4}, 2, 70, 68},
    };
    for (const auto& c : cases) {
        CEncodedSms sms;
        sms.SetText(c.sText);
        SCOPED_TRACE(c.sText.size());
        EXPECT_EQ(sms.IsUcs2(), c.bUcs2);
        // Must stop the test on a mismatch, since the loop below asks for parts by the expected
        // index.
        ASSERT_EQ(sms.GetPartCount(), static_cast<int>(c.partLengths.size()));
        EXPECT_EQ(sms.IsMultiPart(), c.partLengths.size() > 1);
        for (size_t i = 0; i < c.partLengths.size(); ++i)
            EXPECT_EQ(sms.GetPart(static_cast<int>(i)).uiLength, c.partLengths[i]) << i;
        EXPECT_EQ(sms.GetCharacterCount(), c.iCharacters);
        EXPECT_EQ(sms.GetMaxCharacters(), c.iMax);
        EXPECT_EQ(sms.GetRemainingCharacters(), c.iRemaining);
    }
}

TEST(EncodedSms, SeptetsAndUcs2BytesAreExact)
{
    CEncodedSms sms;
    sms.SetText("@a{\xE2\x82\xAC\x1B\r\n");
    ASSERT_FALSE(sms.IsUcs2());
    const auto& part = sms.GetPart(0);
    std::vector<uint8_t> bytes(part.pData, part.pData + part.uiLength);
    // One septet per byte, not packed: "@" is 0x00, "{" is 0x1B 0x28, the euro sign is 0x1B 0x65,
    // and a bare escape stays a single 0x1B.
    EXPECT_EQ(bytes, (std::vector<uint8_t> {0x00, 0x61, 0x1B, 0x28, 0x1B, 0x65, 0x1B, 0x0D, 0x0A}));

    sms.SetText("a\xD0\x90");
    ASSERT_TRUE(sms.IsUcs2());
    const auto& wide = sms.GetPart(0);
    // Low byte first: U+0061 is 61 00 and U+0410 is 10 04.
    EXPECT_EQ(std::vector<uint8_t>(wide.pData, wide.pData + wide.uiLength),
        (std::vector<uint8_t> {0x61, 0x00, 0x10, 0x04}));
}

// The GSM 7-bit default alphabet of 3GPP TS 23.038: the character of each
// septet 0x00 to 0x7F (0x1B, the escape, passes through as itself), and the
// extension characters after the escape.
const char16_t kBasicSet[] = u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5"
                             u"\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E\u001B\u00C6\u00E6\u00DF\u00C9"
                             u" !\"#\u00A4%&'()*+,-./"
                             u"0123456789:;<=>?"
                             u"\u00A1ABCDEFGHIJKLMNO"
                             u"PQRSTUVWXYZ\u00C4\u00D6\u00D1\u00DC\u00A7"
                             u"\u00BFabcdefghijklmno"
                             u"pqrstuvwxyz\u00E4\u00F6\u00F1\u00FC\u00E0";
// The second value is the septet that follows the escape 0x1B.
const std::pair<char16_t, uint8_t> kExtensionSet[] = {{u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
    {u'[', 0x3C}, {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'\u20AC', 0x65}};

TEST(EncodedSms, WholeBasicAlphabetAndExtensionTable)
{
    // With exactly 128 units, the index of a character is also its septet value, which the loop
    // below relies on.
    const std::u16string_view sBasic(kBasicSet, 128);
    std::vector<uint8_t> buffer(256);
    uint32_t uiLength = 0;
    ASSERT_EQ(EncodeGsmText(sBasic, buffer.data(), 0, 256, uiLength), EGsmEncodeResult::Done);
    ASSERT_EQ(uiLength, 128u);
    for (uint32_t i = 0; i < 128; ++i)
        EXPECT_EQ(buffer[i], i) << "septet " << i;

    for (const auto& [cCharacter, uiValue] : kExtensionSet) {
        ASSERT_EQ(EncodeGsmText(std::u16string(1, cCharacter), buffer.data(), 0, 256, uiLength),
            EGsmEncodeResult::Done);
        ASSERT_EQ(uiLength, 2u);
        EXPECT_EQ(buffer[0], 0x1B);
        EXPECT_EQ(buffer[1], uiValue) << int(cCharacter);
    }

    // Every other code unit, the form feed and surrogates included, needs UCS-2.
    std::set<char16_t> mapped(sBasic.begin(), sBasic.end());
    for (const auto& entry : kExtensionSet)
        mapped.insert(entry.first);
    // The counter is wider than char16_t on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (uint32_t uiUnit = 1; uiUnit <= 0xFFFF; ++uiUnit) {
        if (mapped.count(static_cast<char16_t>(uiUnit)) != 0)
            continue;
        ASSERT_EQ(EncodeGsmText(std::u16string(1, static_cast<char16_t>(uiUnit)), buffer.data(), 0, 256, uiLength),
            EGsmEncodeResult::NotInAlphabet)
            << std::hex << uiUnit;
    }
}

TEST(EncodedSms, FormFeedNeedsUcs2AndEscapeDoesNot)
{
    CEncodedSms sms;
    sms.SetText("a\fb");
    EXPECT_TRUE(sms.IsUcs2());
    // Split in two because \x takes every hex digit that follows: joined, the "b" would become
    // part of the escape.
    sms.SetText("a\x1B"
                "b");
    EXPECT_FALSE(sms.IsUcs2());
}

TEST(EncodedSms, EncodeGsmTextStopsWhereAPairDoesNotFit)
{
    uint8_t buffer[4] = {};
    uint32_t uiLength = 0;
    // "ab{" needs four septets. With room for three, the two letters are counted and no half of
    // the pair is, so the length is 2.
    EXPECT_EQ(EncodeGsmText(u"ab{", buffer, 0, 3, uiLength), EGsmEncodeResult::NoRoom);
    EXPECT_EQ(uiLength, 2u);
    EXPECT_EQ(EncodeGsmText(u"ab{", buffer, 0, 4, uiLength), EGsmEncodeResult::Done);
    EXPECT_EQ(uiLength, 4u);
    EXPECT_EQ(EncodeGsmText(u"a\u0410", buffer, 0, 4, uiLength), EGsmEncodeResult::NotInAlphabet);
}

TEST(EncodedSms, ReferencesRunFromOneTo255ThenOneAgain)
{
    CEncodedSms single;
    single.SetText("short");
    EXPECT_EQ(single.GetReference(), 0);

    const std::string sLong = Repeat("a", 200);
    // The counter is process-wide: earlier messages of this process moved it.
    CEncodedSms first;
    first.SetText(sLong);
    int iExpected = first.GetReference();
    ASSERT_GE(iExpected, 1);
    ASSERT_LE(iExpected, 255);
    // A full cycle of 255 steps ends on the starting value and crosses the wrap from 255 to 1,
    // where 0 is skipped because it marks a message without a reference.
    for (int i = 0; i < 255; ++i) { // passes 255 once, whatever the start
        iExpected = iExpected == 255 ? 1 : iExpected + 1;
        CEncodedSms sms;
        sms.SetText(sLong);
        ASSERT_EQ(sms.GetReference(), iExpected);
        EXPECT_EQ(sms.GetReference(), iExpected); // kept once assigned
    }
}

TEST(EncodedSms, MessagesBuiltOnSeveralThreadsGetDistinctReferences)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 60; // all within one run of 255
    // Sized before the threads start, so the elements never move. Each thread has its own range:
    // thread 1 takes messages 60 to 119.
    std::vector<CEncodedSms> messages(kThreads * kPerThread);
    for (CEncodedSms& sms : messages)
        sms.SetText(Repeat("a", 200));
    // Holds the threads back until all are created, so that their first GetReference calls
    // overlap.
    std::atomic<bool> bGo {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!bGo)
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i)
                messages[static_cast<size_t>(t * kPerThread + i)].GetReference();
        });
    }
    bGo = true;
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> references;
    // Asking again returns the number a message got on its thread, so 240 messages must give 240
    // different values even if the counter wrapped meanwhile.
    for (CEncodedSms& sms : messages)
        references.insert(sms.GetReference());
    EXPECT_EQ(references.size(), messages.size());
    EXPECT_EQ(references.count(0), 0u);
}

} // namespace
} // namespace Zeq::Ng

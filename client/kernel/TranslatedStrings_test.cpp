/*
 * Checks the string table and the formatter beneath it. The first tests go through the installed
 * table: a sample of English rows is compared word for word, and arguments are filled into texts
 * found by id. One test installs a foreign row whose directives do not match the arguments. The
 * last tests call the formatter directly and need no table.
 */
#include "client/kernel/TranslatedStrings.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// The installed table belongs to the whole process, so a table put in by one test would still be
// there for the next. Restoring English before and after keeps the tests independent of their
// order.
class TranslatedStringsTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallStringTable(GetEnglishStringTable()); }
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
};

// The English wording as the program shows it, a row from each group of texts.
TEST_F(TranslatedStringsTest, EnglishTableHoldsTheShownTexts)
{
    // These rows repeat the table's wording exactly, with line breaks and outer spaces, so
    // rewording one of these texts there means changing it here too.
    const struct
    {
        uint32_t uiId;
        const char* pText;
    } cases[] = {
        {191, "Today"},
        {282, "Sunday"},
        {285, "Wednesday"},
        {288, "Saturday"},
        {307, "You have missed a call from %s."},
        {323, "Connection failure, no internet connection available"},
        {415, "Sorry, you do not have enough credit to complete this call. <a href=\"%s\">Go to your "
              "accountpage to buy credit!</a>"},
        {435, "Call ended"},
        {538, "Sorry, the other party was unable to receive data"},
        {602, " (fair use policy exceeded)"},
        {612, "A-side ringing... (pick up your phone !)"},
        {643, "Unable to modify this contact.\r\nError %d %s"},
        {676, "The selected group is not empty.\r\nMove / delete all subitems in order to delete this group."},
        {861, "%s would have charged %s"},
        {885, "presentation restricted"},
        {1139, "An unknown server error occured while trying to validate your phone number. Please try again "
               "later. If this problem persists, contact customer service via the Contact option on the website "
               "and mention the following error code (Error 2)."},
        {1154, "We are very sorry but this phone number can not be verified at the moment. Please try another "
               "phone number (Error 100001)."},
        {1159, "Couldn't call phone number %s"},
        {1791, "Please be patient and do not close this wizard. "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadTranslatedString(c.uiId), c.pText) << c.uiId;
    // The English table has no id 1, so this covers the lookup that finds nothing.
    EXPECT_EQ(LoadTranslatedString(1), "");
}

TEST_F(TranslatedStringsTest, FormatFillsTheTranslatedText)
{
    EXPECT_EQ(FormatTranslatedString(307, "0201234567"), "You have missed a call from 0201234567.");
    EXPECT_EQ(FormatTranslatedString(643, 5, "(busy)"), "Unable to modify this contact.\r\nError 5 (busy)");
    EXPECT_EQ(FormatTranslatedString(801, 486), "The other party ended the call with SIP error 486");
    EXPECT_EQ(FormatTranslatedString(861, "Other", "0.10 / Minute"), "Other would have charged 0.10 / Minute");
    EXPECT_EQ(FormatTranslatedString(1, 5), "");
}

// A translation is outside input: its directives read only the given arguments.
TEST_F(TranslatedStringsTest, FormatOfAnInstalledTableNeverReadsMissingArguments)
{
    // One argument meets three known directives: the first %s takes it, the second %s and the %d
    // become empty and leave three spaces in a row. %n and %x are not known and stay as written,
    // %% becomes one sign, and the lone % at the end is kept.
    InstallStringTable({{307, "Gemiste oproep van %s %s %d %n %x 100%% %"}});
    EXPECT_EQ(FormatTranslatedString(307, "0201234567"), "Gemiste oproep van 0201234567   %n %x 100% %");
}

TEST(TextFormatTest, DirectivesTakeTheArgumentsInOrder)
{
    // Some rows show a rule by its numbers. 0x141 as %c keeps its low byte 0x41, which is 'A'. In
    // the row with "%0123d" just "%012d" is a valid directive, so it gets the single argument and
    // shows twelve digits. -1 as %04X gives sixteen F digits, because the width adds zeros but
    // does not shorten.
    const struct
    {
        const char* pFormat;
        std::vector<TFormatArgument> args;
        const char* pExpected;
    } cases[] = {
        {"%s (%u)", {std::string("This phone number cannot be called."), uint64_t(35)},
         "This phone number cannot be called. (35)"},
        {"%d|%i|%u", {int64_t(-7), int64_t(-8), int64_t(-1)}, "-7|-8|18446744073709551615"},
        {"%d", {uint64_t(4294967295u)}, "4294967295"},
        {"%s", {int64_t(42)}, "42"},
        {"%d %s", {std::string("text"), int64_t(3)}, "text 3"},
        {"no directives", {int64_t(1)}, "no directives"},
        {"", {}, ""},
        {"%", {}, "%"},
        {"'%c' %c", {int64_t('#'), uint64_t(0x141)}, "'#' A"},
        {"%c", {std::string("\xC3\xA9")}, "\xC3\xA9"},
        {"%d.%02d", {int64_t(3), int64_t(5)}, "3.05"},
        {"%02u|%02d|%03i", {uint64_t(123), int64_t(-4), int64_t(7)}, "123|-4|007"},
        {"%05d", {int64_t(-42)}, "-0042"},
        {"%0d %02s %0123d %012d %0", {int64_t(1)}, "%0d %02s %0123d 000000000001 %0"},
        {"#%.2X%.2X%.2X", {uint64_t(0), uint64_t(102), uint64_t(204)}, "#0066CC"},
        {"%X|%04X|%.1X|%.3d", {uint64_t(0xABCDEF), int64_t(-1), uint64_t(0x1F), int64_t(7)},
         "ABCDEF|FFFFFFFFFFFFFFFF|1F|007"},
        {"%.X %.123X %.2s %x", {uint64_t(1)}, "%.X %.123X %.2s %x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatText(c.pFormat, c.args), c.pExpected) << c.pFormat;
}

TEST(TextFormatTest, ArgumentKindsFollowTheCallersTypes)
{
    EXPECT_EQ(FormatTextWith("%d %u %s", -3, 7u, std::string("x")), "-3 7 x");
    // The int32_t is widened to int64_t before %u reads it as unsigned, so the result is the
    // 64-bit value and not 4294967295.
    EXPECT_EQ(FormatTextWith("%u", int32_t(-1)), "18446744073709551615");
}

} // namespace
} // namespace Zeq::Ng

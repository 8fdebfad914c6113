/*
 * Checks the two ways out of the translator: the table installed in the kernel and the texts given
 * to the stores. Both use process-wide state, so each test has to leave it English again.
 */
#include "desktop/translation/TranslatedStrings.h"

#include <gtest/gtest.h>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"

namespace Zeq::Ng {
namespace {

class TranslatedStringsTest : public ::testing::Test
{
protected:
    void TearDown() override { InstallStringTable(GetEnglishStringTable()); }
};

// "today" finds "Today" because case is ignored. The texts 192 and 307 stay English: one
// translation adds a %s, the other reads %d where the original has %s.
TEST_F(TranslatedStringsTest, TheKernelServesTheUsableTranslations)
{
    CTranslator translator;
    translator.AddPair("today", "Heute");
    translator.AddPair("You have missed a call from %s.", "Sie haben einen Anruf von %d verpasst.");
    translator.AddPair("Yesterday", "Gestern %s");
    InstallTranslatedStrings(translator);
    EXPECT_EQ(LoadTranslatedString(191), "Heute");
    EXPECT_EQ(LoadTranslatedString(192), "Yesterday");
    EXPECT_EQ(FormatTranslatedString(307, "bob"), "You have missed a call from bob.");
    EXPECT_EQ(LoadResourceString(191), "Today");
    EXPECT_EQ(LoadResourceString(1), "");
}

TEST_F(TranslatedStringsTest, TheStoresTextsGoThroughTheProcessWideTranslator)
{
    CTranslator german;
    german.AddPair("Mobile", "Handy");
    GetTranslator() = german;
    EXPECT_EQ(GetTranslatorTexts().Translate("mobile"), "Handy");
    EXPECT_EQ(GetTranslatorTexts().Translate("Home"), "Home");
    // Also leaves the process-wide translator empty for the tests that follow.
    GetTranslator().Clear();
    EXPECT_EQ(GetTranslatorTexts().Translate("Mobile"), "Mobile");
}

} // namespace
} // namespace Zeq::Ng

/*
 * Checks the translator from reading a language file to choosing a translation, with each test
 * building its own translators, so no state passes between tests. The file tests write small files
 * into a test folder, load them and compare the pairs, language name, revision and path that come
 * out. The specifier tests skip the files and put pairs in directly, to show which translations a
 * lookup gives out and which it holds back. Other tests save and reload, copy one translator to
 * another, replace the table as the editor does and search a whole table for its first unusable
 * pair.
 */
#include "desktop/translation/Translator.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "desktop/translation/LanguageFileReader.h"
#include "desktop/translation/PrintfConversions.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "platform/TextCodec.h"
#include "util/LanguageList.h"

namespace Zeq::Ng {
namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;
using namespace std::string_literals;

// Flattens the table in visiting order, which is the save order, so a comparison with this result
// checks the sorting as well as the content.
TPairs PairsOf(const CTranslator& translator)
{
    TPairs pairs;
    translator.ForEachPair([&pairs](const std::string& sOriginal, const std::string& sTranslation) {
        pairs.emplace_back(sOriginal, sTranslation);
    });
    return pairs;
}

class TranslatorFileTest : public ::testing::Test
{
protected:
    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed write the path is still returned, and the test
    // goes on with it.
    std::string Write(const std::string& sName, const std::string& sContent)
    {
        const std::string sPath = m_folder / sName;
        std::string sError;
        EXPECT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
        return sPath;
    }

    Platform::CTestFolder m_folder;
};

// Gives the bare code units; a case that wants a byte order mark puts it in front itself.
std::string Utf16Le(std::string_view sUtf8)
{
    return Platform::Utf16ToLeBytes(Platform::Utf8ToUtf16(sUtf8));
}

// Turns UTF-16LE into UTF-16BE by exchanging the two bytes of each unit; a last odd byte would
// stay where it is.
std::string Swapped(std::string sBytes)
{
    for (size_t i = 0; i + 1 < sBytes.size(); i += 2)
        std::swap(sBytes[i], sBytes[i + 1]);
    return sBytes;
}

// The literal is split after \xA7 because a hex escape takes every hex digit that follows, and the
// "a" of "ais" is one. The euro sign lies outside Latin-1, so its UTF-16 unit has two non-zero
// bytes and a reader that merely dropped the zero bytes would fail.
constexpr std::string_view kUtf16Text = "FILEVERSION=2\r\nLANGUAGE=Fran\xC3\xA7" "ais\r\nLANGVERSION=5\r\n"
                                        "ORIGINAL=Open\r\nTRANSLATION=Ouvrir \xE2\x82\xAC\r\n";
const TPairs kUtf16Pairs = {{"Open", "Ouvrir \xE2\x82\xAC"}};

TEST_F(TranslatorFileTest, ReadsTheFileFormat)
{
    struct Case
    {
        const char* pszName;
        // A std::string rather than a char pointer, so that a case with NUL bytes, written with
        // the s suffix, keeps its full length.
        std::string sContent;
        TPairs pairs;
        std::string sLanguage;
        int32_t iRevision;
    };
    // Some results come from several rules at once. The revision "  -12x" gives -12: leading
    // blanks are skipped and reading stops at the x. In the NUL case the refused "Cl\0ose" takes
    // "Zu" down with it, so "Zu" does not attach to "Yes". The refused "N\0ein" leaves "No"
    // without a row, while "Ok" and "Gut" pair normally again. The refused second LANGUAGE line
    // leaves "Dutch" in force.
    const Case cases[] = {
        {"version after the pairs", "ORIGINAL=Close\r\nTRANSLATION=Schliessen\r\nFILEVERSION=2\r\n",
            {{"Close", "Schliessen"}}, "", 0},
        {"no version", "LANGUAGE=German\r\nORIGINAL=Close\r\nTRANSLATION=Schliessen\r\n", {}, "", 0},
        {"version 0", "FILEVERSION=0\r\nORIGINAL=Close\r\nTRANSLATION=Schliessen\r\n", {}, "", 0},
        {"lower-case prefixes", "fileversion=2\nlanguage=French\nlangversion=3\noriginal=Yes\ntranslation=Oui\n",
            {{"Yes", "Oui"}}, "French", 3},
        {"values keep their blanks", "FILEVERSION=2\r\nORIGINAL= OK\r\nTRANSLATION=D'accord \r\n",
            {{" OK", "D'accord "}}, "", 0},
        {"BR stays in version 2", "FILEVERSION=2\r\nORIGINAL=a<BR>b<CR><LF>c<cr><lf><br>\r\nTRANSLATION=x\r\n",
            {{"a<BR>b\r\nc<cr><lf><br>", "x"}}, "", 0},
        {"BR is CR LF in version 1", "FILEVERSION=1\r\nORIGINAL=a<BR>b<br>\r\nTRANSLATION=<LF>x<BR>\r\n",
            {{"a\r\nb<br>", "\nx\r\n"}}, "", 0},
        {"a second ORIGINAL replaces the pending one",
            "FILEVERSION=2\r\nORIGINAL=First\r\nORIGINAL=Second\r\nTRANSLATION=Zweite\r\n",
            {{"Second", "Zweite"}}, "", 0},
        {"translation before original", "FILEVERSION=2\r\nTRANSLATION=Ja\r\nORIGINAL=Yes\r\n", {{"Yes", "Ja"}}, "", 0},
        {"empty texts are dropped",
            "FILEVERSION=2\r\nORIGINAL=\r\nTRANSLATION=Leer\r\nORIGINAL=Yes\r\nTRANSLATION=\r\n"
            "ORIGINAL=No\r\nTRANSLATION=Nein\r\n",
            {{"No", "Nein"}}, "", 0},
        {"last LANGUAGE and LANGVERSION win",
            "FILEVERSION=2\r\nLANGUAGE=German\r\nLANGVERSION=4\r\nLANGUAGE=Dutch\r\nLANGVERSION=  -12x\r\n", {},
            "Dutch", -12},
        {"other lines are ignored", "FILEVERSION=2\r\n; comment\r\n\r\nORIGINALX=1\r\nORIGINAL=Yes\r\nTRANSLATION=Si\r\n",
            {{"Yes", "Si"}}, "", 0},
        {"Windows-1252 line", "FILEVERSION=2\r\nORIGINAL=Open\r\nTRANSLATION=\xD6" "ffnen\r\n",
            {{"Open", "\xC3\x96" "ffnen"}}, "", 0},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" "FILEVERSION=2\r\nORIGINAL=Yes\r\nTRANSLATION=Ja\r\n",
            {{"Yes", "Ja"}}, "", 0},
        {"UTF-16LE with a byte order mark", std::string("\xFF\xFE") + Utf16Le(kUtf16Text), kUtf16Pairs, "Fran\xC3\xA7" "ais", 5},
        {"UTF-16BE with a byte order mark", std::string("\xFE\xFF") + Swapped(Utf16Le(kUtf16Text)), kUtf16Pairs,
            "Fran\xC3\xA7" "ais", 5},
        {"a NUL byte refuses its line and drops its pair",
            "FILEVERSION=2\r\nLANGUAGE=Dutch\r\nLANGUAGE=Ger\0man\r\nORIGINAL=Cl\0ose\r\nTRANSLATION=Zu\r\n"
                        "ORIGINAL=Yes\r\nTRANSLATION=Ja\r\nTRANSLATION=N\0ein\r\nORIGINAL=No\r\n"
                        "ORIGINAL=Ok\r\nTRANSLATION=Gut\r\n"s,
            {{"Ok", "Gut"}, {"Yes", "Ja"}}, "Dutch", 0},
    };
    for (const Case& c : cases) {
        CTranslator translator;
        const std::string sPath = Write("case.lang", c.sContent);
        // A file without a usable version still loads; it just yields no pairs. ASSERT ends the
        // whole test here, since the checks below mean nothing after a failed load.
        ASSERT_TRUE(translator.Load(sPath)) << c.pszName;
        EXPECT_TRUE(translator.IsLoaded()) << c.pszName;
        EXPECT_EQ(translator.GetFilePath(), sPath) << c.pszName;
        EXPECT_EQ(PairsOf(translator), c.pairs) << c.pszName;
        EXPECT_EQ(translator.GetLanguageName(), c.sLanguage) << c.pszName;
        EXPECT_EQ(translator.GetRevision(), c.iRevision) << c.pszName;
    }
}

TEST_F(TranslatorFileTest, LoadFailuresLeaveAnEmptyTranslatorWithTheNewPath)
{
    CTranslator translator;
    // A good file goes in first, so the checks below show that a failed load drops the old pairs
    // and the loaded flag instead of keeping them.
    ASSERT_TRUE(translator.Load(Write("de.lang", "FILEVERSION=2\r\nORIGINAL=Yes\r\nTRANSLATION=Ja\r\n")));
    EXPECT_FALSE(translator.Load(m_folder / "missing.lang"));
    EXPECT_FALSE(translator.IsLoaded());
    EXPECT_EQ(translator.GetFilePath(), m_folder / "missing.lang");
    EXPECT_EQ(translator.GetPairCount(), 0u);
    EXPECT_FALSE(translator.Load(""));

    // Too large a file is refused.
    std::string sHuge = "FILEVERSION=2\r\n";
    // One byte over the limit, 8388609 bytes, is the smallest size that must be refused. The
    // version line is valid, so the size is the only reason left.
    sHuge.resize(CTranslator::kMaxFileBytes + 1, 'x');
    EXPECT_FALSE(translator.Load(Write("huge.lang", sHuge)));
}

TEST_F(TranslatorFileTest, OneRowPerOriginalWhateverItsLetterCase)
{
    CTranslator translator;
    ASSERT_TRUE(translator.Load(Write("de.lang",
        "FILEVERSION=2\r\nORIGINAL=Close\r\nTRANSLATION=Schliessen\r\nORIGINAL=close\r\nTRANSLATION=Zumachen\r\n")));
    // The second entry folds to the same key "close": it replaces the translation, but the
    // spelling "Close" of the first entry stays.
    EXPECT_EQ(PairsOf(translator), (TPairs {{"Close", "Zumachen"}}));
    for (const char* pszText : {"Close", "close", "CLOSE"}) {
        std::string sTranslation;
        EXPECT_TRUE(translator.Lookup(pszText, sTranslation)) << pszText;
        EXPECT_EQ(sTranslation, "Zumachen");
    }
    // The whole text is the key, however long.
    const std::string sLong(200, 'a');
    // The two originals differ only in their 201st character. If keys were cut to 200 characters
    // both would share one row, and the lookup of the bare 200 letters below would wrongly
    // succeed.
    translator.AddPair(sLong + "1", "one");
    translator.AddPair(sLong + "2", "two");
    std::string sTranslation;
    ASSERT_TRUE(translator.Lookup(sLong + "2", sTranslation));
    EXPECT_EQ(sTranslation, "two");
    EXPECT_FALSE(translator.Lookup(sLong, sTranslation));
    EXPECT_FALSE(translator.Lookup("", sTranslation));
}

TEST(TranslatorSpecifierTest, UsesOnlyTranslationsThatReadTheSameArguments)
{
    struct Case
    {
        const char* pszOriginal;
        const char* pszTranslation;
        bool bUsed;
    };
    // A translation must take the same arguments, not look the same. "%-9s" may replace "%-5s"
    // because a width in the text reads nothing, while "%*s" takes an extra int. A lone '%' as in
    // "50%" and a positional "%1$s" are refused even when both texts have them.
    const Case cases[] = {
        {"Call %s now", "Jetzt %s anrufen", true},
        {"%d calls", "%s Anrufe", false},
        {"%d of 100%%", "%d von 100 %%", true},
        {"Done 100%%", "Fertig 100 %%", true},
        {"Done", "Fertig %%", false},
        {"Done %%", "Fertig", false},
        {"50%", "50 %", false},
        {"%I64d bytes", "%I64d Bytes", true},
        {"%I64d bytes", "%I32d Bytes", false},
        {"%.2f EUR", "%.2n EUR", false},
        {"%d items", "%n items", false},
        {"%s and %d", "%s und %d", true},
        {"%s and %d", "%s und %s", false},
        {"%s", "%s %s", false},
        {"%5.1f%%", "%5.1f %%", true},
        {"%ld", "%lf", false},
        {"%-5s|", "%-9s|", true},
        {"%-5s|", "%*s|", false},
        {"%1$s", "%1$s", false},
        {"Plain", "Schlicht", true},
    };
    for (const Case& c : cases) {
        CTranslator translator;
        translator.AddPair(c.pszOriginal, c.pszTranslation);
        std::string sTranslation;
        EXPECT_EQ(translator.Lookup(c.pszOriginal, sTranslation), c.bUsed) << c.pszOriginal << " / " << c.pszTranslation;
        // TranslateString must agree with Lookup and leave the text as it was when the translation
        // is refused.
        std::string sText = c.pszOriginal;
        EXPECT_EQ(translator.TranslateString(sText), c.bUsed);
        EXPECT_EQ(sText, c.bUsed ? c.pszTranslation : c.pszOriginal);
    }
}

// Neither check covers the other, which is why Lookup needs both. The plain rule looks at the
// character after '%': it sees '.' in both "%.2f" and "%.2n", and 'l' in both "%ld" and "%lf", so
// it misses that the conversions differ.
TEST(TranslatorSpecifierTest, ThePlainRuleComparesOneCharacterOnly)
{
    // Refused by the full argument check alone.
    EXPECT_TRUE(CTranslator::SpecifiersMatch("%.2f", "%.2n"));
    EXPECT_FALSE(PrintfArgumentsMatch("%.2f", "%.2n"));
    EXPECT_TRUE(CTranslator::SpecifiersMatch("%ld", "%lf"));
    EXPECT_FALSE(PrintfArgumentsMatch("%ld", "%lf"));
    // Refused by the plain rule alone.
    EXPECT_FALSE(CTranslator::SpecifiersMatch("%I64d", "%I32d"));
    // The argument check accepts these two sizes as equal; only the plain rule's special case for
    // "%I64d" keeps them apart.
    EXPECT_TRUE(PrintfArgumentsMatch("%I64d", "%I32d"));

    // Each '*' reads an int of its own, so "%*.*s" gives int, int, char*. "%%" reads nothing, "%c"
    // counts as an int, and "%hhu" gives "hhint", a name that does not show the missing sign.
    std::vector<std::string> arguments;
    ASSERT_TRUE(ReadPrintfArguments("%*.*s %lld %% %hhu %Lg %p %c %zu", arguments));
    EXPECT_EQ(arguments, (std::vector<std::string> {"int", "int", "char*", "llint", "hhint", "long double", "void*",
                             "int", "zint"}));
}

TEST_F(TranslatorFileTest, SaveWritesTheFormatAndLoadReadsItBack)
{
    CTranslator translator;
    translator.SetLanguageName("German");
    translator.SetRevision(7);
    // Added out of order on purpose: the file must come out as apple, two, zebra. The line break
    // inside a text has to be written as <CR><LF>, or it would end the entry early.
    translator.AddPair("zebra", "Zebra");
    translator.AddPair("Two\r\nlines", "Zwei\r\nZeilen");
    translator.AddPair("Apple", "Apfel");
    ASSERT_TRUE(translator.Save(m_folder / "German.lang"));
    // Saving does not make the target the translator's own file.
    EXPECT_TRUE(translator.GetFilePath().empty());

    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(m_folder / "German.lang", sContent, sError));
    EXPECT_EQ(sContent,
        "FILEVERSION=2\r\nLANGUAGE=German\r\nLANGVERSION=7\r\n"
        "ORIGINAL=Apple\r\nTRANSLATION=Apfel\r\n"
        "ORIGINAL=Two<CR><LF>lines\r\nTRANSLATION=Zwei<CR><LF>Zeilen\r\n"
        "ORIGINAL=zebra\r\nTRANSLATION=Zebra\r\n");

    CTranslator loaded;
    ASSERT_TRUE(loaded.Load(m_folder / "German.lang"));
    EXPECT_EQ(PairsOf(loaded), PairsOf(translator));
    EXPECT_EQ(loaded.GetLanguageName(), "German");
    EXPECT_EQ(loaded.GetRevision(), 7);

    // A missing folder makes the save fail; it is not created.
    EXPECT_FALSE(translator.Save(m_folder / "no-such-folder/x.lang"));
}

TEST_F(TranslatorFileTest, HeadersAndRevisions)
{
    const std::string sGerman
        = Write("German.lang", "FILEVERSION=2\r\nLANGUAGE=German\r\nLANGVERSION=12\r\nORIGINAL=a\r\nTRANSLATION=b\r\n");
    // This file lacks the revision, while the next one has both name and revision but no
    // FILEVERSION line. ReadHeader refuses each for its own reason.
    const std::string sNoRevision = Write("Dutch.lang", "FILEVERSION=2\r\nLANGUAGE=Dutch\r\n");
    const std::string sNoVersion = Write("French.lang", "LANGUAGE=French\r\nLANGVERSION=3\r\n");

    CTranslator translator;
    EXPECT_TRUE(translator.ReadHeader(sGerman));
    EXPECT_EQ(translator.GetLanguageName(), "German");
    EXPECT_EQ(translator.GetRevision(), 12);
    EXPECT_EQ(translator.GetPairCount(), 0u);
    EXPECT_FALSE(translator.ReadHeader(sNoRevision));
    EXPECT_FALSE(translator.ReadHeader(sNoVersion));

    CLanguageFileReader reader;
    int iRevision = 0;
    EXPECT_TRUE(reader.ReadLanguageVersion(sGerman, iRevision));
    EXPECT_EQ(iRevision, 12);
    EXPECT_FALSE(reader.ReadLanguageVersion(sNoVersion, iRevision));
    EXPECT_FALSE(reader.ReadLanguageVersion(m_folder / "missing.lang", iRevision));

    // Puts something in the table so that the emptying done by ReadLanguageVersion can be seen.
    translator.AddPair("x", "y");
    EXPECT_TRUE(translator.ReadLanguageVersion(sGerman, iRevision));
    EXPECT_EQ(translator.GetPairCount(), 0u);
    EXPECT_EQ(translator.GetFilePath(), sGerman);
    EXPECT_FALSE(translator.IsLoaded());
}

TEST_F(TranslatorFileTest, TheLanguageListShowsFilesWithAHeader)
{
    Write("German.lang", "FILEVERSION=2\r\nLANGUAGE=Deutsch\r\nLANGVERSION=1\r\n");
    Write("French.lang", "FILEVERSION=2\r\nLANGUAGE=Francais\r\nLANGVERSION=1\r\n");
    // Has neither a version nor a language name, so the list must leave it out.
    Write("Broken.lang", "ORIGINAL=a\r\nTRANSLATION=b\r\n");
    CLanguageList list(m_folder.Path(), MakeLanguageHeaderReaderFactory());
    list.Refresh("");
    ASSERT_EQ(list.GetCount(), 2);
    std::string sName;
    ASSERT_TRUE(list.GetName(0, sName));
    // French.lang comes before German.lang although "Deutsch" sorts before "Francais", so the
    // entries are not ordered by the name shown.
    EXPECT_EQ(sName, "Francais");
    ASSERT_TRUE(list.GetName(1, sName));
    EXPECT_EQ(sName, "Deutsch");
}

TEST_F(TranslatorFileTest, LanguageCodeFollowsTheFileName)
{
    CTranslator translator;
    EXPECT_EQ(translator.GetLanguageCode(), "en");
    EXPECT_EQ(translator.GetLanguageId(), 0x656Eu);
    // The LANGUAGE line contradicts the file name on purpose: the code must still be "de". As a
    // number that is 0x6465, with 'd' (0x64) in the high byte and 'e' (0x65) in the low one.
    ASSERT_TRUE(translator.Load(Write("German.lang", "FILEVERSION=2\r\nLANGUAGE=Francais\r\n")));
    EXPECT_EQ(translator.GetLanguageCode(), "de");
    EXPECT_EQ(translator.GetLanguageId(), 0x6465u);
    ASSERT_TRUE(translator.Load(Write("xyz.lang", "FILEVERSION=2\r\n")));
    EXPECT_EQ(translator.GetLanguageCode(), "en");
    translator.Clear();
    EXPECT_EQ(translator.GetLanguageCode(), "en");
    EXPECT_FALSE(translator.IsLoaded());
}

TEST_F(TranslatorFileTest, AssignmentCopiesTheLanguageButNotTheRevision)
{
    CTranslator loaded;
    ASSERT_TRUE(loaded.Load(Write("German.lang",
        "FILEVERSION=2\r\nLANGUAGE=German\r\nLANGVERSION=5\r\nORIGINAL=Yes\r\nTRANSLATION=Ja\r\n")));
    CTranslator translator;
    // This pair must be gone after the assignment, which replaces the table and does not merge
    // into it.
    translator.AddPair("No", "Nein");
    translator = loaded;
    EXPECT_TRUE(translator.IsLoaded());
    EXPECT_EQ(translator.GetLanguageName(), "German");
    EXPECT_EQ(translator.GetFilePath(), loaded.GetFilePath());
    EXPECT_EQ(PairsOf(translator), (TPairs {{"Yes", "Ja"}}));
    // The source has revision 5, but the target keeps its own, here still the initial 0.
    EXPECT_EQ(translator.GetRevision(), 0);
}

TEST_F(TranslatorFileTest, TheEditorsTableReplacesThePairsButNotThePath)
{
    CTranslator translator;
    ASSERT_TRUE(translator.Load(Write("German.lang",
        "FILEVERSION=2\r\nLANGUAGE=German\r\nLANGVERSION=5\r\nORIGINAL=Yes\r\nTRANSLATION=Ja\r\n")));
    // "Maybe" is dropped for its empty translation. "no" meets the row of "No", keeps that
    // spelling and sets "NEIN". "Yes" from the file is gone.
    translator.LoadFromEditor("Deutsch", 6, {{"No", "Nein"}, {"Maybe", ""}, {"no", "NEIN"}, {"Close", "Zu"}});
    EXPECT_TRUE(translator.IsLoaded());
    EXPECT_EQ(translator.GetFilePath(), m_folder / "German.lang");
    EXPECT_EQ(translator.GetLanguageName(), "Deutsch");
    EXPECT_EQ(translator.GetRevision(), 6);
    EXPECT_EQ(PairsOf(translator), (TPairs {{"Close", "Zu"}, {"No", "NEIN"}}));
}

// What a whole file is checked with before it replaces the language in use.
TEST(TranslatorTest, TheFirstPairThatMayNotStandInForItsOriginalIsFound)
{
    CTranslator translator;
    // A preset value shows that the output is left alone when nothing is found.
    std::string sOriginal = "unchanged";
    EXPECT_FALSE(translator.FindUnusablePair(sOriginal));
    translator.AddPair("Chat", "Klets");
    translator.AddPair("%d calls", "%d gesprekken");
    EXPECT_FALSE(translator.FindUnusablePair(sOriginal));
    EXPECT_EQ(sOriginal, "unchanged");
    // A number read as a text, and a different order of specifiers.
    translator.AddPair("Hello %s, %d new", "Hallo %d, %s nieuw");
    // Added last but found first: '%' sorts before the letters, so "%d calls" and "%d minutes"
    // come ahead of "hello %s, %d new", and "%d calls" is usable.
    translator.AddPair("%d minutes", "%s minuten");
    EXPECT_TRUE(translator.FindUnusablePair(sOriginal));
    EXPECT_EQ(sOriginal, "%d minutes");
}

} // namespace
} // namespace Zeq::Ng

/*
 * Checks the chat history writer on real files: lines go in through CChatHistory, and the XML is
 * compared with text the tests build themselves. The fixture fixes time zone and folders, so dates
 * and paths come out alike on each run. The tests go from layout, ids and escaping to old
 * encodings, damaged or protected files and files over the size limit. Others compare appending in
 * place with a full rewrite, or build by hand the journal that undoes an append cut short. There
 * the inode counts, so it matters how a test writes its file.
 */
#include "ui/panes/ChatHistory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "framework/core/LogCapture.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/app/base/AppFolders.h"
#include "ui/panes/ChatHistoryAppend.h"

namespace Zeq::Ng {
namespace {

// 2024-03-05 14:07:09 UTC.
constexpr time_t kChatHistoryMoment = 1709647629;

// gtest builds a new fixture for each test, so each starts with its own empty folder and a new
// m_history.
class ChatHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends the XDG folders to the temporary folder, so GetUserDataFolder does not lead to the
        // histories of the real user. It has to come before the first path is asked for.
        m_folder.UseForXdgFolders();
        const char* pszTz = std::getenv("TZ");
        // Copied at once, as the setenv below may invalidate the pointer that getenv returned.
        m_sOldTz = pszTz ? pszTz : "";
        // Kept apart from the value: an empty TZ means UTC, while an unset one means the zone of
        // the system, so the two must be restored differently.
        m_bHadTz = pszTz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // AppendMessageAt stores nothing while this is off.
        m_history.SetKeepHistory(true);
    }
    void TearDown() override
    {
        // TZ belongs to the whole process, so later tests would run in UTC without this. The tzset
        // at the end makes the C library take up the restored zone.
        if (m_bHadTz)
            ::setenv("TZ", m_sOldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // The file of a contact of the account "me", which the other helpers use as well. A refused
    // path fails the test but does not stop it.
    std::string PathOf(const std::string& sContact)
    {
        std::string sPath;
        EXPECT_TRUE(CChatHistory::GetFilePath("me", sContact, sPath));
        return sPath;
    }
    std::string Read(const std::string& sPath)
    {
        std::string sContent;
        std::string sError;
        EXPECT_TRUE(Platform::ReadWholeFile(sPath, sContent, sError)) << sError;
        return sContent;
    }
    // Puts a new file in place of the old one, so the inode changes; a journal for the file has to
    // be built after this call. A failed ASSERT leaves just this helper, and the test goes on.
    void Write(const std::string& sPath, const std::string& sContent)
    {
        std::string sError;
        ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
    }
    // iId is the conversation of a window: -1 before its first line, then the id that line was
    // given. Passing the same variable again continues the conversation.
    bool Append(int32_t& iId, const std::string& sText, const std::string& sContact = "bob")
    {
        return m_history.AppendMessageAt(kChatHistoryMoment, iId, "me", sContact, "Me", "Bob", sText);
    }
    // The names in the user's folder that start with prefix.
    std::vector<std::string> FilesStartingWith(const std::string& sPrefix)
    {
        std::string sFolder;
        EXPECT_TRUE(GetUserDataFolder("me", sFolder));
        std::vector<std::string> names;
        // A folder that cannot be opened gives an empty list. The names come in the order of the
        // folder, not sorted.
        if (DIR* pDir = ::opendir(sFolder.c_str())) {
            while (const dirent* pEntry = ::readdir(pDir))
                if (std::string(pEntry->d_name).starts_with(sPrefix))
                    names.emplace_back(pEntry->d_name);
            ::closedir(pDir);
        }
        return names;
    }

    // Declared before m_history and so destroyed after it.
    Platform::CTestFolder m_folder;
    CChatHistory m_history;
    std::string m_sOldTz;
    bool m_bHadTz = false;
};

// The bytes a new file starts with, CRLF line ends included. Its size is also the offset of the
// Log tag, which JournalFor relies on.
const std::string kPrologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n";

// Expects sText already escaped and ends without a line break, so callers add the CRLF between
// messages. The date is written day first: kChatHistoryMoment is 5 March and reads 05-03-2024.
std::string MessageXml(int iId, const std::string& sText)
{
    return "<Message Date=\"05-03-2024\" Time=\"14:07:09\" HistoryID=\"" + std::to_string(iId)
        + "\">\r\n<From>\r\n<User DisplayName=\"Me\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Bob\"/>\r\n</To>\r\n"
          "<Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">"
        + sText + "</Text>\r\n</Message>";
}

// The file ends in CRLF and the closing Log tag, 8 bytes together, with nothing behind them. The
// "- 8" in later tests counts on that.
TEST_F(ChatHistoryTest, FirstLineWritesTheWholeFileByteForByte)
{
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "Hello"));
    EXPECT_EQ(iId, 1);
    EXPECT_EQ(Read(PathOf("bob")),
        kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, "Hello") + "\r\n</Log>");
}

// A window with id -1 gets LastHistoryID plus one, here 1 and then 2. The late line of the first
// window goes to the end of the file under its old id, and LastHistoryID stays 2.
TEST_F(ChatHistoryTest, ASecondWindowStartsTheNextConversation)
{
    int32_t iFirst = -1;
    int32_t iSecond = -1;
    ASSERT_TRUE(Append(iFirst, "one"));
    ASSERT_TRUE(Append(iSecond, "two"));
    ASSERT_TRUE(Append(iSecond, "three"));
    ASSERT_TRUE(Append(iFirst, "four"));
    EXPECT_EQ(iSecond, 2);
    EXPECT_EQ(Read(PathOf("bob")),
        kPrologue + "<Log Username=\"bob\" LastHistoryID=\"2\">\r\n" + MessageXml(1, "one") + "\r\n"
            + MessageXml(2, "two") + "\r\n" + MessageXml(2, "three") + "\r\n" + MessageXml(1, "four")
            + "\r\n</Log>");
}

TEST_F(ChatHistoryTest, TextIsEscapedAndCharactersXmlLacksAreDropped)
{
    // Quotes stay as they are in text. A CR is stored as a character reference, since an XML
    // reader turns a literal CRLF into a single LF and the CR would be lost on the next full read.
    const struct
    {
        const char* pszText;
        const char* pszStored;
    } cases[] = {
        {"a<b>c", "a&lt;b&gt;c"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"5 \xE2\x82\xAC", "5 \xE2\x82\xAC"}, // the euro sign of Windows-1252, in UTF-8
        {"bell\x01here", "bellhere"},
        {"clef \xF0\x9D\x84\x9E", "clef \xF0\x9D\x84\x9E"},
        {"two\r\nlines", "two&#13;\nlines"},
    };
    for (const auto& c : cases) {
        // Each case needs a new file, or its ids would go on from the case before.
        std::remove(PathOf("bob").c_str());
        int32_t iId = -1;
        ASSERT_TRUE(Append(iId, c.pszText));
        EXPECT_EQ(Read(PathOf("bob")),
            kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, c.pszStored) + "\r\n</Log>")
            << c.pszText;
        // The next line reads the file back.
        ASSERT_TRUE(Append(iId, "next")) << c.pszText;
        EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml.corrupt").empty()) << c.pszText;
    }
}

// In an attribute both kinds of quote are escaped, unlike in text. A control character that XML
// does not allow is dropped here too.
TEST_F(ChatHistoryTest, DisplayNamesEscapeQuotesInAttributes)
{
    int32_t iId = -1;
    ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryMoment, iId, "me", "bob", "O'Neil \"Ace\"", "a\x02<b", "hi"));
    const std::string sContent = Read(PathOf("bob"));
    EXPECT_NE(sContent.find("<User DisplayName=\"O&apos;Neil &quot;Ace&quot;\"/>"), std::string::npos);
    EXPECT_NE(sContent.find("<User DisplayName=\"a&lt;b\"/>"), std::string::npos);
}

// Byte 0x80 is the euro sign in Windows-1252 but a control character in ISO-8859-1, so it shows
// which of the two was used; 0xFC is the same letter in both. The old file lacks the line breaks
// of the present layout and is rewritten whole: breaks are added, the declaration becomes UTF-8,
// and the old Style "x" is kept.
TEST_F(ChatHistoryTest, AnOldLatin1FileIsReadAsWindows1252AndWrittenAsUtf8)
{
    Write(PathOf("bob"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
        "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n"
        "<Log Username=\"bob\" LastHistoryID=\"4\">\r\n<Message Date=\"01-01-2009\" Time=\"10:00:00\" HistoryID=\"4\">"
        "<From><User DisplayName=\"Me\"/></From><To><User DisplayName=\"Bob\"/></To>"
        "<Text Style=\"x\">10 \x80 f\xFCr</Text></Message>\r\n</Log>");
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "new"));
    EXPECT_EQ(iId, 5);
    EXPECT_EQ(Read(PathOf("bob")),
        kPrologue
            + "<Log Username=\"bob\" LastHistoryID=\"5\">\r\n"
              "<Message Date=\"01-01-2009\" Time=\"10:00:00\" HistoryID=\"4\">\r\n<From>\r\n<User DisplayName=\"Me\"/>"
              "\r\n</From>\r\n<To>\r\n<User DisplayName=\"Bob\"/>\r\n</To>\r\n<Text Style=\"x\">10 \xE2\x82\xAC "
              "f\xC3\xBCr</Text>\r\n</Message>\r\n"
            + MessageXml(5, "new") + "\r\n</Log>");
}

// A file that says UTF-8 but holds Windows-1252 bytes (written by an older
// version) reads as Windows-1252, so no letter turns into garbage.
TEST_F(ChatHistoryTest, AWindows1252FileWithoutItsDeclarationReadsAsBefore)
{
    // 0xE9 followed by a quote is not valid UTF-8, so the bytes themselves contradict the
    // declaration.
    Write(PathOf("bob"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Log Username=\"bob\" LastHistoryID=\"4\">\r\n<Message Date=\"01-01-2009\" Time=\"10:00:00\" HistoryID=\"4\">"
        "<From><User DisplayName=\"Ren\xE9\"/></From><To><User DisplayName=\"Bob\"/></To>"
        "<Text Style=\"x\">10 \x80</Text></Message>\r\n</Log>");
    int32_t iId = -1;
    // Cyrillic letters and an emoji do not exist in Windows-1252, so they can be stored as they
    // are only if the file is now UTF-8.
    ASSERT_TRUE(Append(iId, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80"));
    EXPECT_EQ(iId, 5);
    const std::string sContent = Read(PathOf("bob"));
    EXPECT_NE(sContent.find("<User DisplayName=\"Ren\xC3\xA9\"/>"), std::string::npos) << sContent;
    EXPECT_NE(sContent.find(">10 \xE2\x82\xAC</Text>"), std::string::npos) << sContent;
    EXPECT_NE(sContent.find(MessageXml(5, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80")),
        std::string::npos)
        << sContent;
}

// A file of this layout that holds Windows-1252 letters takes new lines in
// place, in UTF-8. Read again whole, each line reads as it was written.
TEST_F(ChatHistoryTest, AFileOfWindows1252AndUtf8LinesReadsEachLineAsWritten)
{
    const std::string sPrivet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";
    // The layout is that of the writer, but the text holds the raw bytes 0xE9 and 0x80.
    Write(PathOf("bob"),
        kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, "Ren\xE9 10 \x80") + "\r\n</Log>");
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, sPrivet));
    const std::string sMixed = Read(PathOf("bob"));
    ASSERT_NE(sMixed.find(MessageXml(2, sPrivet)), std::string::npos) << sMixed;

    int32_t iNext = -1;
    std::string sOut;
    // Works on strings and leaves the file as it is. The whole content is read, so both older
    // lines are decoded: the first from Windows-1252, the second as the UTF-8 it already is.
    // LastHistoryID is 2 by now, so the new window gets 3.
    ASSERT_TRUE(AppendChatHistoryLine(sMixed, "bob", iNext, TChatLine {"05-03-2024", "14:07:09", "Me", "Bob", "ok"}, sOut));
    EXPECT_NE(sOut.find(MessageXml(1, "Ren\xC3\xA9 10 \xE2\x82\xAC")), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(MessageXml(2, sPrivet)), std::string::npos) << sOut;
    EXPECT_NE(sOut.find(MessageXml(3, "ok")), std::string::npos) << sOut;
}

TEST_F(ChatHistoryTest, AFileThatIsNoHistoryIsKeptAsideAndANewOneStarts)
{
    // The entity case is well-formed XML, yet a file that declares entities in a DOCTYPE is set
    // aside like a damaged one.
    const struct
    {
        const char* pszName;
        std::string sContent;
    } cases[] = {
        {"truncated", kPrologue + "<Log Username=\"bob\" LastHistoryID=\"3\">\r\n<Message Date=\"01-01"},
        {"entity", "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Log [<!ENTITY x \"boom\">]>\r\n"
                   "<Log Username=\"bob\" LastHistoryID=\"3\">&x;</Log>"},
        {"empty", ""},
        {"other root", "<Contacts/>"},
    };
    for (const auto& c : cases) {
        std::string sFolder;
        ASSERT_TRUE(GetUserDataFolder("me", sFolder));
        // The cases share one moment, so a .corrupt file left by the case before would push the
        // next one to a name with a suffix.
        for (const std::string& sName : FilesStartingWith("ChatHistory_"))
            std::remove((sFolder + "/" + sName).c_str());
        Write(PathOf("bob"), c.sContent);
        int32_t iId = -1;
        const CLogCapture log(m_folder / ("log-" + std::string(c.pszName) + ".txt"));
        ASSERT_TRUE(Append(iId, "Hello")) << c.pszName;
        // The ending is kChatHistoryMoment in UTC, 2024-03-05 14:07:09 without its separators.
        EXPECT_NE(log.GetText().find("Chat history: " + PathOf("bob") + " could not be read; it was kept as "
                      + PathOf("bob") + ".corrupt-20240305140709"),
            std::string::npos)
            << log.GetText();
        // Ids start at 1 again, although two of the bad files name 3 as their last.
        EXPECT_EQ(Read(PathOf("bob")),
            kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, "Hello") + "\r\n</Log>")
            << c.pszName;
        EXPECT_EQ(Read(PathOf("bob") + ".corrupt-20240305140709"), c.sContent) << c.pszName;
    }
}

// Both files would get the same name, as the moment is the same. The "-1" keeps the later one from
// overwriting the earlier.
TEST_F(ChatHistoryTest, TwoBadFilesInOneSecondKeepBoth)
{
    Write(PathOf("bob"), "first<");
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "a"));
    Write(PathOf("bob"), "second<");
    iId = -1;
    ASSERT_TRUE(Append(iId, "b"));
    EXPECT_EQ(Read(PathOf("bob") + ".corrupt-20240305140709"), "first<");
    EXPECT_EQ(Read(PathOf("bob") + ".corrupt-20240305140709-1"), "second<");
}

// A refused line leaves iId at -1, so the window still starts a conversation with the first line
// that is stored. No file is created either.
TEST_F(ChatHistoryTest, NothingIsWrittenWithoutHistoryOrNames)
{
    int32_t iId = -1;
    m_history.SetKeepHistory(false);
    EXPECT_FALSE(Append(iId, "x"));
    m_history.SetKeepHistory(true);
    EXPECT_FALSE(Append(iId, "x", ""));
    EXPECT_FALSE(m_history.AppendMessageAt(kChatHistoryMoment, iId, "", "bob", "a", "b", "x"));
    EXPECT_EQ(iId, -1);
    EXPECT_TRUE(FilesStartingWith("ChatHistory_").empty());
}

TEST_F(ChatHistoryTest, FileNamesCarryTheContactSafely)
{
    std::string sFolder;
    ASSERT_TRUE(GetUserDataFolder("me", sFolder));
    // ".." is refused as a whole name, while "../x" is accepted: its slash becomes %2F, and the
    // result is a single file name inside the folder. "*" becomes "@".
    const struct
    {
        const char* pszContact;
        const char* pszFile; // nullptr: refused
    } cases[] = {
        {"bob", "ChatHistory_bob.xml"},
        {"a*b", "ChatHistory_a@b.xml"},
        {"../x", "ChatHistory_..%2Fx.xml"},
        {"..", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string sPath;
        ASSERT_EQ(CChatHistory::GetFilePath("me", c.pszContact, sPath), c.pszFile != nullptr) << c.pszContact;
        if (c.pszFile) {
            EXPECT_EQ(sPath, sFolder + "/" + c.pszFile);
        }
    }
    // The Username keeps the contact's own spelling.
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "hi", "a*b"));
    EXPECT_NE(Read(sFolder + "/ChatHistory_a@b.xml").find("<Log Username=\"a*b\""), std::string::npos);
}

// A history the user made read-only is neither changed nor made writable,
// even for a user whom the mode does not stop; the log says so once.
TEST_F(ChatHistoryTest, AWriteProtectedFileIsLeftAsItIs)
{
    const std::string sPath = PathOf("bob");
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "first"));
    std::string sBefore, sAfter, sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sBefore, sError)) << sError;
    // The first line is stored before this, so the file has content in which a change would show.
    ASSERT_EQ(::chmod(sPath.c_str(), 0400), 0);
    const CLogCapture log(m_folder / "log.txt");
    EXPECT_FALSE(Append(iId, "second"));
    EXPECT_FALSE(Append(iId, "third"));
    ASSERT_TRUE(Platform::ReadWholeFile(sPath, sAfter, sError)) << sError;
    EXPECT_EQ(sAfter, sBefore);
    struct stat info {};
    ASSERT_EQ(::stat(sPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    const std::string sLog = log.GetText();
    const std::string sLine = sPath + " is write-protected";
    EXPECT_NE(sLog.find(sLine), std::string::npos) << sLog;
    // The first and the last match being at the same place means the text occurs once, although
    // two lines were refused.
    EXPECT_EQ(sLog.find(sLine), sLog.rfind(sLine)) << sLog;
}

// A folder or a link where the file should be stays as it is, the link's
// target unwritten; the lines are not kept, and the log names the file once.
TEST_F(ChatHistoryTest, AFolderOrALinkInPlaceIsLeftAndToldOnce)
{
    const std::string sPath = PathOf("bob");
    const std::string sTarget = m_folder / "elsewhere.xml";
    for (const bool bLink : {false, true}) {
        SCOPED_TRACE(bLink ? "link" : "folder");
        // Clears what the round before left. Of a link, this removes the link and not its target.
        std::filesystem::remove_all(sPath);
        std::string sError;
        ASSERT_TRUE(Platform::SaveFileAtomically(sTarget, "<Log/>", sError)) << sError;
        if (bLink)
            ASSERT_EQ(::symlink(sTarget.c_str(), sPath.c_str()), 0);
        else
            ASSERT_EQ(::mkdir(sPath.c_str(), 0700), 0);
        // A writer of its own for each round, so what was told about the folder does not keep the
        // link round silent.
        CChatHistory history;
        history.SetKeepHistory(true);
        const CLogCapture log(m_folder / (bLink ? "log-link.txt" : "log-folder.txt"));
        int32_t iId = -1;
        EXPECT_FALSE(history.AppendMessageAt(kChatHistoryMoment, iId, "me", "bob", "Me", "Bob", "one"));
        EXPECT_FALSE(history.AppendMessageAt(kChatHistoryMoment, iId, "me", "bob", "Me", "Bob", "two"));
        struct stat info {};
        // lstat looks at the link itself; stat would follow it and report the target as a plain
        // file.
        ASSERT_EQ(::lstat(sPath.c_str(), &info), 0);
        EXPECT_TRUE(bLink ? S_ISLNK(info.st_mode) : S_ISDIR(info.st_mode));
        std::string sTargetText;
        ASSERT_TRUE(Platform::ReadWholeFile(sTarget, sTargetText, sError)) << sError;
        EXPECT_EQ(sTargetText, "<Log/>");
        const std::string sLog = log.GetText();
        // Cut off here, so the check does not depend on the reason that follows.
        const std::string sLine = "Chat history: " + sPath + " could not be ";
        EXPECT_NE(sLog.find(sLine), std::string::npos) << sLog;
        EXPECT_EQ(sLog.find(sLine), sLog.rfind(sLine)) << sLog;
    }
    std::filesystem::remove_all(sPath);
}

TEST_F(ChatHistoryTest, AFileOverTheCapIsLeftAlone)
{
    const std::string sPath = PathOf("bob");
    {
        std::string sError;
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
        // Extends the file to one byte over the limit; the added range reads as zeros and need not
        // be written out.
        ASSERT_EQ(::ftruncate(file.Get(), static_cast<off_t>(kMaxChatHistoryBytes) + 1), 0);
    }
    int32_t iId = -1;
    const CLogCapture log(m_folder / "log.txt");
    EXPECT_FALSE(Append(iId, "x"));
    EXPECT_NE(log.GetText().find("Chat history: " + sPath + " could not be read ("), std::string::npos)
        << log.GetText();
    struct stat info {};
    ASSERT_EQ(::stat(sPath.c_str(), &info), 0);
    EXPECT_EQ(static_cast<size_t>(info.st_size), kMaxChatHistoryBytes + 1);
    // Too large is treated differently from damaged: the file is not renamed, and no new one is
    // started.
    EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml.corrupt").empty());
}

// Lines added in place leave the same bytes as reading, changing and saving
// the whole file would; new conversations cross 9 and 99, where the last id
// grows a digit.
TEST_F(ChatHistoryTest, LinesInPlaceMatchAWholeRewriteByteForByte)
{
    // Pieces that strain the escaping: an end tag and "]]>" inside text, an entity that must stay
    // literal, bytes that are not UTF-8, a control character and a lone space.
    const std::vector<std::string> pieces = {"plain", "a<b>&c", "\"q\" 'a'", "two\r\nlines", "tab\there",
        "bell\x01", "\xE2\x82\xAC", "</Log>", "]]>", "\xFF\xFE broken", "&amp;", " "};
    // With a fixed seed mt19937 gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(223);
    std::vector<int32_t> windows(3, -1);
    // The file as full rewrites would leave it, carried from round to round in memory.
    std::string sExpected;
    // In place keeps the file; a whole rewrite replaces it.
    ino_t inode = 0;
    int iReplaced = 0;
    int32_t iLastId = 0;
    for (int i = 0; i < 260; ++i) {
        std::string sText = pieces[random() % pieces.size()] + pieces[random() % pieces.size()];
        const std::string sSender = pieces[random() % pieces.size()];
        int32_t& iWindow = windows[random() % windows.size()];
        // A window closed: the next line starts a conversation.
        if (random() % 2 == 0)
            iWindow = -1;
        // Copied before either writer runs, since both change the id they are given.
        int32_t iExpectedId = iWindow;
        const TChatLine line {"05-03-2024", "14:07:09", sSender, "Bob", sText};
        std::string sNext;
        AppendChatHistoryLine(sExpected, "bob", iExpectedId, line, sNext);
        sExpected = sNext;
        ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryMoment, iWindow, "me", "bob", sSender, "Bob", sText)) << i;
        ASSERT_EQ(iWindow, iExpectedId) << i;
        // Compared after each line, so a failure names the first line at which the two ways part.
        ASSERT_EQ(Read(PathOf("bob")), sExpected) << i;
        struct stat info {};
        ASSERT_EQ(::stat(PathOf("bob").c_str(), &info), 0);
        // The first round has no earlier inode to compare with and is not counted.
        iReplaced += inode != 0 && info.st_ino != inode ? 1 : 0;
        inode = info.st_ino;
        iLastId = std::max(iLastId, iWindow);
    }
    EXPECT_GE(iLastId, 100) << "the ids crossed 99";
    // From 9 to 10 and from 99 to 100 LastHistoryID needs one more byte, which moves all that
    // follows it, so the file is replaced. An id of the same width can be overwritten where it
    // stands.
    EXPECT_EQ(iReplaced, 2) << "only where the last id grew a digit";
    EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml-journal").empty());
}

// FNV-1a, 64 bits.
uint64_t Fnv1a(const std::string& sData)
{
    uint64_t uiHash = 0xcbf29ce484222325ULL;
    // unsigned char, as a plain char may be negative and would then flip the high bits in the xor.
    // The product wraps at 64 bits, as the hash expects.
    for (const unsigned char c : sData)
        uiHash = (uiHash ^ c) * 0x100000001b3ULL;
    return uiHash;
}

// The journal an append of the line "new" with id 5 writes to the file
// sBefore at sPath (its id at uiIdOffset): sizes before and after, where the
// id changes (0 for nowhere) and its old value, the file's device and inode,
// and the guard over the bytes before the id and up to 4096 before the
// closing tag.
std::string JournalFor(const std::string& sPath, const std::string& sBefore, size_t uiIdOffset, bool bIdChanges)
{
    // Device and inode are read now, so sPath must already hold the file that is to be recovered.
    struct stat info {};
    EXPECT_EQ(::stat(sPath.c_str(), &info), 0);
    // Offset of the CRLF before the closing Log tag, where the new line is written over the old
    // tail.
    const size_t uiLogEnd = sBefore.size() - 8;
    // The first ">" behind the prologue ends the Log tag, so the guard leaves out the id, which
    // the append may change. The min keeps the subtraction from wrapping: for uiLogEnd 3000 it
    // gives 0, and the guard starts right behind the tag; for 10000 it would start at 5904.
    const size_t uiGuardFrom = std::max(sBefore.find('>', kPrologue.size()) + 1, uiLogEnd - std::min<size_t>(uiLogEnd, 4096));
    // Room for 16 hex digits and the terminating zero.
    char szGuard[17];
    std::snprintf(szGuard, sizeof szGuard, "%016llx",
        static_cast<unsigned long long>(
            Fnv1a(sBefore.substr(0, uiIdOffset) + sBefore.substr(uiGuardFrom, uiLogEnd - uiGuardFrom))));
    // The old tail makes way for a CRLF, the message and a tail of the same 8 bytes.
    const size_t uiNewSize = uiLogEnd + 2 + MessageXml(5, "new").size() + 8;
    // The id offset is written twice: first as the place to undo, 0 if the id kept its value, and
    // later as the end of the first guarded part. The word "end" closes the record; a journal cut
    // short lacks it.
    return "chat-history-journal " + std::to_string(sBefore.size()) + " " + std::to_string(bIdChanges ? uiIdOffset : 0)
        + " 4 " + std::to_string(uiNewSize) + " " + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " "
        + std::to_string(uiIdOffset) + " " + std::to_string(uiGuardFrom) + " " + szGuard + " end\n";
}

// A crash in the middle of an append leaves the journal and part of the
// line; the next line first puts the file back as it was.
TEST_F(ChatHistoryTest, AnInterruptedLineIsTakenOutBeforeTheNext)
{
    const std::string sPath = PathOf("bob");
    // Stops right before the id, so its size is the offset of the id.
    const std::string sHead = kPrologue + "<Log Username=\"bob\" LastHistoryID=\"";
    const std::string sBefore = sHead + "4\">\r\n" + MessageXml(4, "old") + "\r\n</Log>";
    // In the files below, "+ 1" skips the old one-digit id, and "- 9" leaves out that digit
    // together with the 8-byte tail.
    const struct
    {
        const char* pszWhat;
        bool bIdChanges; // else the journal as written: "" for none
        // "-" asks for the journal that JournalFor builds; other text is written as it stands.
        std::string sJournal;
        std::string sFile; // as the crash left it
    } cases[] = {
        {"line cut short", false, "-", sBefore.substr(0, sBefore.size() - 8) + "\r\n<Message Date=\"05-03"},
        {"new id written, line not", true, "-", sHead + "5" + sBefore.substr(sHead.size() + 1)},
        {"line written, journal not removed", true, "-",
            sHead + "5" + sBefore.substr(sHead.size() + 1, sBefore.size() - sHead.size() - 9) + "\r\n"
                + MessageXml(5, "new") + "\r\n</Log>"},
        // Written before the file was touched: the file is whole.
        {"journal cut short", false, "chat-history-journal " + std::to_string(sBefore.size()), sBefore},
        {"empty journal", false, "", sBefore},
    };
    for (const auto& c : cases) {
        // The file goes first, as the journal records its inode.
        Write(sPath, c.sFile);
        Write(ChatHistoryJournalPath(sPath), c.sJournal == "-" ? JournalFor(sPath, sBefore, sHead.size(), c.bIdChanges) : c.sJournal);
        int32_t iId = -1;
        ASSERT_TRUE(Append(iId, "new")) << c.pszWhat;
        // The undo puts LastHistoryID back to 4, so the line gets 5. A file left at 5 would
        // otherwise give 6.
        EXPECT_EQ(iId, 5) << c.pszWhat;
        // The same bytes in all five cases. Even a line that was complete is taken out with its
        // journal still there, so "new" does not appear twice.
        EXPECT_EQ(Read(sPath), sHead + "5\">\r\n" + MessageXml(4, "old") + "\r\n" + MessageXml(5, "new") + "\r\n</Log>")
            << c.pszWhat;
        EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml-journal").empty()) << c.pszWhat;
        EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml.corrupt").empty()) << c.pszWhat;
    }
}

// An undo left by a crash is only for the file as the cut-short append left
// it: a file another program replaced or changed since stays as it is.
TEST_F(ChatHistoryTest, AnInterruptedLineInAFileChangedSinceIsLeftAsItIs)
{
    const std::string sPath = PathOf("bob");
    const std::string sHead = kPrologue + "<Log Username=\"bob\" LastHistoryID=\"";
    std::string sMessages;
    // Over the 4096 bytes the undo looks at before the closing tag.
    for (int i = 1; i <= 12; ++i)
        sMessages += "\r\n" + MessageXml(i, "line " + std::to_string(i));
    const std::string sBefore = sHead + "12\">" + sMessages + "\r\n</Log>";
    const std::string sCut = sBefore.substr(0, sBefore.size() - 8) + "\r\n<Message Date=\"05-03";
    const size_t uiLogEnd = sBefore.size() - 8;
    const struct
    {
        const char* pszWhat;
        bool bSameFile; // changed where it is, else replaced
        std::string sFound;
    } cases[] = {
        {"replaced by a copy", false, sCut},
        {"the last line edited", true, sBefore.substr(0, uiLogEnd - 20) + "X" + sBefore.substr(uiLogEnd - 19)},
        {"the user name edited", true, kPrologue + "<Log Username=\"bOb\"" + sBefore.substr(kPrologue.size() + 19)},
        {"a line added", true, sCut.substr(0, uiLogEnd) + "\r\n" + MessageXml(13, "someone else's line") + "\r\n</Log>"},
        {"cut before the old end", true, sBefore.substr(0, uiLogEnd)},
    };
    for (const auto& c : cases) {
        Write(sPath, sCut);
        Write(ChatHistoryJournalPath(sPath), JournalFor(sPath, sBefore, sHead.size(), false));
        // Truncating and writing the existing file keeps its inode, so the content has to give the
        // change away. Write puts another file there.
        if (c.bSameFile) {
            std::string sError;
            Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
            ASSERT_TRUE(file.IsOpen()) << sError;
            ASSERT_TRUE(Platform::WriteAll(file.Get(), c.sFound, sError)) << sError;
        } else {
            Write(sPath, c.sFound);
        }
        const CLogCapture log(m_folder / "log-changed.txt");
        std::string sError;
        // Leaving the file alone counts as success, and the journal is removed, so the undo is not
        // tried again later.
        EXPECT_TRUE(RecoverChatHistoryAppend(sPath, sError)) << c.pszWhat << ": " << sError;
        EXPECT_EQ(Read(sPath), c.sFound) << c.pszWhat;
        EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml-journal").empty()) << c.pszWhat;
        EXPECT_NE(log.GetText().find("Chat history: " + sPath + " changed after a line was cut short; it was left as it is"),
            std::string::npos)
            << c.pszWhat;
    }
    // The same cut-short file, untouched since: the undo runs.
    Write(sPath, sCut);
    Write(ChatHistoryJournalPath(sPath), JournalFor(sPath, sBefore, sHead.size(), false));
    std::string sError;
    EXPECT_TRUE(RecoverChatHistoryAppend(sPath, sError)) << sError;
    // Shows that the refusals above came from the changes and not from the journal the test
    // builds.
    EXPECT_EQ(Read(sPath), sBefore);
}

// A file laid out by this writer takes lines at any size: only its end is
// read and written.
TEST_F(ChatHistoryTest, AFileOverTheCapInThisLayoutStillTakesLines)
{
    const std::string sPath = PathOf("bob");
    const std::string sHead = kPrologue + "<Log Username=\"bob\" LastHistoryID=\"7\">\r\n";
    const off_t size = static_cast<off_t>(kMaxChatHistoryBytes) + 100;
    {
        std::string sError;
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
        ASSERT_TRUE(Platform::WriteAll(file.Get(), sHead, sError)) << sError;
        // Zeros fill the gap between head and tail. They are not valid XML, so the line could not
        // go in if the middle were parsed.
        ASSERT_EQ(::ftruncate(file.Get(), size - 8), 0);
        ASSERT_EQ(::pwrite(file.Get(), "\r\n</Log>", 8, size - 8), 8);
    }
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "still here"));
    // 7 and 8 have the same width, so the id is overwritten in place and nothing behind it moves.
    EXPECT_EQ(iId, 8);
    const std::string sAdded = "\r\n" + MessageXml(8, "still here") + "\r\n</Log>";
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::Read, sError);
    ASSERT_TRUE(file.IsOpen()) << sError;
    std::string sStart(sHead.size(), '\0');
    std::string sEnd(sAdded.size(), '\0');
    ASSERT_EQ(::pread(file.Get(), sStart.data(), sStart.size(), 0), static_cast<ssize_t>(sStart.size()));
    // The new line starts where the old 8-byte tail stood.
    ASSERT_EQ(::pread(file.Get(), sEnd.data(), sEnd.size(), size - 8), static_cast<ssize_t>(sEnd.size()));
    EXPECT_EQ(sStart, kPrologue + "<Log Username=\"bob\" LastHistoryID=\"8\">\r\n");
    EXPECT_EQ(sEnd, sAdded);
    struct stat info {};
    ASSERT_EQ(::fstat(file.Get(), &info), 0);
    EXPECT_EQ(info.st_size, size - 8 + static_cast<off_t>(sAdded.size()));
}

// A file of another layout that is too large to read whole takes no line
// and stays as it is; the writer names it until the next line goes in.
TEST_F(ChatHistoryTest, AFileOfAnotherLayoutOverTheCapIsNamedAndLeftAsItIs)
{
    const std::string sPath = PathOf("bob");
    const off_t size = static_cast<off_t>(kMaxChatHistoryBytes) + 1;
    {
        std::string sError;
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
        // LF line ends and a Log tag without attributes are not the layout of the writer, so the
        // line cannot go in at the end and the size limit applies.
        ASSERT_TRUE(Platform::WriteAll(file.Get(), "<?xml version=\"1.0\"?>\n<Log>\n", sError)) << sError;
        ASSERT_EQ(::ftruncate(file.Get(), size), 0);
    }
    int32_t iId = -1;
    EXPECT_FALSE(Append(iId, "lost"));
    EXPECT_EQ(m_history.GetFileTooLarge(), sPath);
    struct stat info {};
    ASSERT_EQ(::stat(sPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, size);

    // An empty file is no history but small enough to be set aside, so a new one starts, and the
    // stored line clears the name.
    ASSERT_EQ(::truncate(sPath.c_str(), 0), 0);
    EXPECT_TRUE(Append(iId, "kept"));
    EXPECT_EQ(m_history.GetFileTooLarge(), "");
}

TEST(ChatHistoryLine, LastHistoryIdValuesThatAreNoNumberStartAtOne)
{
    const struct
    {
        const char* pszLast;
        // One more than the last id, stopped at the largest int32_t instead of wrapping:
        // 2147483647 stays, and 99999999999 is brought down to it. Text that is no number and
        // negative values count as 0, which gives 1.
        int32_t iNext;
    } cases[] = {{"", 1}, {"x", 1}, {"-7", 1}, {"41", 42}, {"2147483647", 2147483647}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        const std::string sContent = std::string("<Log Username=\"b\" LastHistoryID=\"") + c.pszLast + "\"/>";
        int32_t iId = -1;
        std::string sOut;
        EXPECT_TRUE(AppendChatHistoryLine(sContent, "b", iId, TChatLine{}, sOut)) << c.pszLast;
        EXPECT_EQ(iId, c.iNext) << c.pszLast;
    }
}

} // namespace
} // namespace Zeq::Ng

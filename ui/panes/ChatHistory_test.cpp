#include "ui/panes/ChatHistory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/LogCapture.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/app/base/AppFolders.h"

namespace Zeq::Ng {
namespace {

// 2024-03-05 14:07:09 UTC.
constexpr time_t kChatHistoryMoment = 1709647629;

class ChatHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        const char* pszTz = std::getenv("TZ");
        m_sOldTz = pszTz ? pszTz : "";
        m_bHadTz = pszTz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        m_history.SetKeepHistory(true);
    }
    void TearDown() override
    {
        if (m_bHadTz)
            ::setenv("TZ", m_sOldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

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
    void Write(const std::string& sPath, const std::string& sContent)
    {
        std::string sError;
        ASSERT_TRUE(Platform::SaveFileAtomically(sPath, sContent, sError)) << sError;
    }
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
        if (DIR* pDir = ::opendir(sFolder.c_str())) {
            while (const dirent* pEntry = ::readdir(pDir))
                if (std::string(pEntry->d_name).starts_with(sPrefix))
                    names.emplace_back(pEntry->d_name);
            ::closedir(pDir);
        }
        return names;
    }

    Platform::CTestFolder m_folder;
    CChatHistory m_history;
    std::string m_sOldTz;
    bool m_bHadTz = false;
};

const std::string kPrologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n";

std::string MessageXml(int iId, const std::string& sText)
{
    return "<Message Date=\"05-03-2024\" Time=\"14:07:09\" HistoryID=\"" + std::to_string(iId)
        + "\">\r\n<From>\r\n<User DisplayName=\"Me\"/>\r\n</From>\r\n<To>\r\n<User DisplayName=\"Bob\"/>\r\n</To>\r\n"
          "<Text Style=\"font-family:Microsoft Sans Serif; color:#000000;\">"
        + sText + "</Text>\r\n</Message>";
}

TEST_F(ChatHistoryTest, FirstLineWritesTheWholeFileByteForByte)
{
    int32_t iId = -1;
    ASSERT_TRUE(Append(iId, "Hello"));
    EXPECT_EQ(iId, 1);
    EXPECT_EQ(Read(PathOf("bob")),
        kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, "Hello") + "\r\n</Log>");
}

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

TEST_F(ChatHistoryTest, DisplayNamesEscapeQuotesInAttributes)
{
    int32_t iId = -1;
    ASSERT_TRUE(m_history.AppendMessageAt(kChatHistoryMoment, iId, "me", "bob", "O'Neil \"Ace\"", "a\x02<b", "hi"));
    const std::string sContent = Read(PathOf("bob"));
    EXPECT_NE(sContent.find("<User DisplayName=\"O&apos;Neil &quot;Ace&quot;\"/>"), std::string::npos);
    EXPECT_NE(sContent.find("<User DisplayName=\"a&lt;b\"/>"), std::string::npos);
}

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

TEST_F(ChatHistoryTest, AFileThatIsNoHistoryIsKeptAsideAndANewOneStarts)
{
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
        for (const std::string& sName : FilesStartingWith("ChatHistory_"))
            std::remove((sFolder + "/" + sName).c_str());
        Write(PathOf("bob"), c.sContent);
        int32_t iId = -1;
        const CLogCapture log(m_folder / ("log-" + std::string(c.pszName) + ".txt"));
        ASSERT_TRUE(Append(iId, "Hello")) << c.pszName;
        EXPECT_NE(log.GetText().find("Chat history: " + PathOf("bob") + " could not be read; it was kept as "
                      + PathOf("bob") + ".corrupt-20240305140709"),
            std::string::npos)
            << log.GetText();
        EXPECT_EQ(Read(PathOf("bob")),
            kPrologue + "<Log Username=\"bob\" LastHistoryID=\"1\">\r\n" + MessageXml(1, "Hello") + "\r\n</Log>")
            << c.pszName;
        EXPECT_EQ(Read(PathOf("bob") + ".corrupt-20240305140709"), c.sContent) << c.pszName;
    }
}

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

TEST_F(ChatHistoryTest, AFileOverTheCapIsLeftAlone)
{
    const std::string sPath = PathOf("bob");
    {
        std::string sError;
        Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrTruncate, sError);
        ASSERT_TRUE(file.IsOpen()) << sError;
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
    EXPECT_TRUE(FilesStartingWith("ChatHistory_bob.xml.corrupt").empty());
}

TEST(ChatHistoryLine, LastHistoryIdValuesThatAreNoNumberStartAtOne)
{
    const struct
    {
        const char* pszLast;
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

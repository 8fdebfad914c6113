/*
 * Tests what CDesktopEntries writes for a given executable path: an autostart entry and an entry
 * that handles callto: links. The quoting tests check formatted text and refused paths. The
 * fixture's tests write into temporary XDG folders and ask desktop-file-validate, xdg-mime and
 * xdg-open what they make of the result. Both entries have fixed file names, so copies of the
 * program at different paths share them and the last one to write wins. The registration queries
 * are therefore tried with several CDesktopEntries objects on one folder.
 */
#include "platform/desktopentries/DesktopEntries.h"
#include "platform/desktopentries/DesktopEntriesTesting.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/TestFolder.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace Zeq::Platform {
namespace {

// Points the XDG folders at a temporary folder through the environment, so that the tools started
// as child processes look there as well.
class DesktopEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.UseForXdgFolders();
        // The system's applications stay out of the desktop's choice.
        m_environment.Set("XDG_DATA_DIRS", m_folder / "system");
    }

    static std::string Read(const std::string& sPath)
    {
        std::string sContent;
        std::string sError;
        EXPECT_TRUE(ReadWholeFile(sPath, sContent, sError)) << sError;
        return sContent;
    }

    // Gives 0 for a missing file. A file moved over another brings its own inode number and an
    // untouched file keeps the one it had, so comparing numbers tells a new write from none.
    static ino_t Inode(const std::string& sPath)
    {
        struct stat info
        {
        };
        return stat(sPath.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // Failing to run the tool at all is reported here; a tool that ran and ended with a nonzero
    // code is left for the caller to judge.
    static int Run(const std::vector<std::string>& argv, std::string& sOutput)
    {
        std::string sError;
        int iExitCode = -1;
        EXPECT_TRUE(RunProcessForOutput(argv, 64 * 1024, sOutput, iExitCode, sError)) << sError;
        return iExitCode;
    }

    CTestFolder m_folder;
    // Declared after the folder, so it is destroyed before the folder is.
    CTestEnvironment m_environment;
};

// Two levels apply to an Exec argument: the quoting puts a backslash before a quote, backtick,
// dollar or backslash, and the escaping of strings in the file then doubles each backslash. A
// quote thus ends up behind two backslashes, and a single backslash becomes two and then four. A
// percent sign is doubled so that "%u" in a path is not read as a field code.
TEST(DesktopEntryQuoting, ExecArgumentsAreQuotedAndEscapedForBothLevels)
{
    const struct
    {
        const char* pszArgument;
        const char* pszQuoted;
    } cases[] = {
        {"/usr/bin/zeridarevo", R"("/usr/bin/zeridarevo")"},
        {"/opt/Zeri Darevo/zd", R"("/opt/Zeri Darevo/zd")"},
        {R"(/a"b)", R"("/a\\"b")"},
        {"/a`b", R"("/a\\`b")"},
        {"/a$HOME", R"("/a\\$HOME")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/100%u", R"("/100%%u")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteExecArgument(c.pszArgument), c.pszQuoted) << c.pszArgument;
}

// The setters are called here without the fixture's folders, so a bad path has to be refused
// before anything is written.
TEST(DesktopEntryQuoting, EntriesAreByteExactAndRefuseAPathThatCannotStandInThem)
{
    const CDesktopEntries entries("/opt/Zeri Darevo/zeridarevo");
    std::string sEntry;
    std::string sError;
    ASSERT_TRUE(entries.FormatAutostartEntry(sEntry, sError)) << sError;
    EXPECT_EQ(sEntry,
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=ZeriDarevo\n"
        "Exec=\"/opt/Zeri Darevo/zeridarevo\" -nosplash -minimized\n"
        "Terminal=false\n");
    ASSERT_TRUE(entries.FormatCalltoEntry(sEntry, sError)) << sError;
    EXPECT_EQ(sEntry,
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=ZeriDarevo Protocol\n"
        "Exec=\"/opt/Zeri Darevo/zeridarevo\" --url %u\n"
        "MimeType=x-scheme-handler/callto;\n"
        "NoDisplay=true\n"
        "Terminal=false\n");
    // Refused are an empty path, a relative one, and paths with a line break or a tab. A line
    // break would end the Exec line and let the rest of the path form a group and an Exec line of
    // its own.
    for (const char* pszBad : {"", "zeridarevo", "/opt/zd\n[Desktop Entry]\nExec=/bin/sh", "/opt/zd\tx"}) {
        const CDesktopEntries bad(pszBad);
        EXPECT_FALSE(bad.FormatAutostartEntry(sEntry, sError)) << pszBad;
        EXPECT_FALSE(bad.SetAutorun(true, sError)) << pszBad;
        EXPECT_FALSE(bad.SetCalltoProtocol(true, sError)) << pszBad;
    }
}

TEST_F(DesktopEntriesTest, EntriesLandInTheUsersXdgFoldersAndPassTheValidator)
{
    const CDesktopEntries entries("/opt/Zeri Darevo/zeridarevo");
    std::string sError;
    ASSERT_TRUE(entries.SetAutorun(true, sError)) << sError;
    ASSERT_TRUE(entries.SetCalltoProtocol(true, sError)) << sError;
    // The file names do not depend on the executable's path, only the Exec line does.
    const std::string sAutostart = m_folder / "config/autostart/zeridarevo.desktop";
    const std::string sCallto = m_folder / "data/applications/zeridarevo-callto.desktop";
    std::string sFormatted;
    ASSERT_TRUE(entries.FormatAutostartEntry(sFormatted, sError));
    EXPECT_EQ(Read(sAutostart), sFormatted);
    ASSERT_TRUE(entries.FormatCalltoEntry(sFormatted, sError));
    EXPECT_EQ(Read(sCallto), sFormatted);
    for (const std::string& sPath : {sAutostart, sCallto}) {
        std::string sOutput;
        EXPECT_EQ(Run({"desktop-file-validate", sPath}, sOutput), 0) << sOutput;
        // The validator can print warnings and still end with 0, so its output has to be empty
        // too.
        EXPECT_EQ(sOutput, "") << sPath;
    }
}

TEST_F(DesktopEntriesTest, AutorunIsWrittenOnceAndTakesOverAnotherCopysEntry)
{
    const std::string sPath = m_folder / "config/autostart/zeridarevo.desktop";
    const CDesktopEntries here("/opt/zd/zeridarevo");
    std::string sError;
    // Removing what is not there changes nothing.
    EXPECT_TRUE(here.SetAutorun(false, sError)) << sError;
    // Another copy's entry has the same file name, so the next call finds a file whose Exec line
    // names a different path.
    ASSERT_TRUE(CDesktopEntries("/old/zeridarevo").SetAutorun(true, sError)) << sError;
    const ino_t old = Inode(sPath);
    ASSERT_TRUE(here.SetAutorun(true, sError)) << sError;
    const ino_t first = Inode(sPath);
    // The old file still exists while its replacement is written beside it, so the two cannot
    // share an inode number.
    EXPECT_NE(first, old);
    EXPECT_NE(Read(sPath).find("Exec=\"/opt/zd/zeridarevo\" -nosplash -minimized\n"), std::string::npos);
    // The entry already has the wanted text; an unchanged inode number shows that it was left
    // alone.
    ASSERT_TRUE(here.SetAutorun(true, sError)) << sError;
    EXPECT_EQ(Inode(sPath), first);
    EXPECT_TRUE(here.SetAutorun(false, sError)) << sError;
    EXPECT_EQ(Inode(sPath), 0u);
}

// Registration depends on two things together: the desktop's chosen handler and the path in that
// handler's entry. The file name alone would not tell the two copies apart.
TEST_F(DesktopEntriesTest, CalltoIsRegisteredOnlyForTheExecutableThatRegisteredIt)
{
    const CDesktopEntries here("/opt/zd/zeridarevo");
    const CDesktopEntries moved("/elsewhere/zeridarevo");
    std::string sError;
    EXPECT_FALSE(here.IsCalltoProtocolRegistered());
    ASSERT_TRUE(here.SetCalltoProtocol(true, sError)) << sError;
    std::string sOutput;
    EXPECT_EQ(Run({"xdg-mime", "query", "default", "x-scheme-handler/callto"}, sOutput), 0);
    EXPECT_EQ(sOutput, "zeridarevo-callto.desktop\n");
    EXPECT_TRUE(here.IsCalltoProtocolRegistered());
    EXPECT_FALSE(moved.IsCalltoProtocolRegistered());
    // Overwrites the shared entry, so the other copy loses its registration without having been
    // asked to remove it.
    ASSERT_TRUE(moved.SetCalltoProtocol(true, sError)) << sError;
    EXPECT_TRUE(moved.IsCalltoProtocolRegistered());
    EXPECT_FALSE(here.IsCalltoProtocolRegistered());
    EXPECT_TRUE(moved.SetCalltoProtocol(false, sError)) << sError;
    EXPECT_FALSE(moved.IsCalltoProtocolRegistered());
}

// Goes through three states: no handler, a handler of another copy, and a handler of another
// program. In the first two neither query is true, so a false answer from one does not imply a
// true one from the other.
TEST_F(DesktopEntriesTest, AnotherProgramsCalltoHandlerIsToldApartFromOurs)
{
    const CDesktopEntries here("/opt/zd/zeridarevo");
    std::string sError;
    EXPECT_FALSE(here.IsCalltoProtocolTakenByOther()) << "no handler";
    // Another copy of this program is not another program.
    ASSERT_TRUE(CDesktopEntries("/elsewhere/zeridarevo").SetCalltoProtocol(true, sError)) << sError;
    EXPECT_FALSE(here.IsCalltoProtocolTakenByOther());
    EXPECT_FALSE(here.IsCalltoProtocolRegistered());
    ASSERT_TRUE(MakeOtherCalltoHandler(sError)) << sError;
    EXPECT_TRUE(here.IsCalltoProtocolTakenByOther());
    EXPECT_FALSE(here.IsCalltoProtocolRegistered());
}

TEST_F(DesktopEntriesTest, OpeningACalltoLinkRunsTheEntryWithTheAddressAsOneArgument)
{
    // A stub in a folder whose name needs the quoting records its arguments.
    const std::string sFolder = m_folder / "my $dir";
    std::string sError;
    ASSERT_TRUE(CreateFolders(sFolder, sError)) << sError;
    const std::string sStub = sFolder + "/stub";
    const std::string sRecord = m_folder / "record";
    // The stub writes the argument count and then one argument per line. It writes to a temporary
    // name and renames it, so the loop below finds either no record or a complete one.
    ASSERT_TRUE(SaveFileAtomically(sStub,
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ZD_RECORD.tmp\" && mv \"$ZD_RECORD.tmp\" \"$ZD_RECORD\"\n",
        sError));
    // The entry's Exec line starts the stub directly, which needs the execute permission.
    ASSERT_EQ(chmod(sStub.c_str(), 0700), 0);
    m_environment.Set("ZD_RECORD", sRecord);
    ASSERT_TRUE(CDesktopEntries(sStub).SetCalltoProtocol(true, sError)) << sError;

    // The desktop's opener (GNOME's, which follows the entry's quoting).
    m_environment.Set("XDG_CURRENT_DESKTOP", "GNOME");
    m_environment.Set("DISPLAY", ":zd-none");
    std::string sOutput;
    EXPECT_EQ(Run({"xdg-open", "callto://+31201234567"}, sOutput), 0);
    // The opener may return before the stub has finished, so the record is polled for up to 20
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string sContent;
    while (!ReadWholeFile(sRecord, sContent, sError) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Two arguments arrive, the option and the link. A wrongly quoted folder name would keep the
    // stub from starting, and a split link would raise the count.
    EXPECT_EQ(sContent, "2\n--url\ncallto://+31201234567\n");
}

} // namespace
} // namespace Zeq::Platform

/*
 * Exercises staging and swapping on real files in a test folder, with a manifest signed by freshly
 * made keys. The fixture lays out an installed set and a downloaded set, and the tests compare
 * file contents after each phase. One test swaps successfully, one feeds staging bad downloads,
 * and one makes each file operation of the swap fail in turn. The latter two call SetUp again
 * between rounds, since staging and swapping change the folder.
 */
#include "ui/dialogs/LiveUpdateInstall.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <fstream>
#include <iterator>
#include <map>

namespace Zeq::Ng {
namespace {

void LiveUpdateInstallWrite(const std::string& sPath, const std::string& sBytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    std::ofstream(sPath, std::ios::binary | std::ios::trunc) << sBytes;
}

// The file's bytes, or "<none>".
std::string Read(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    if (!file)
        return "<none>";
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Writes an archive with a single deflated item, replacing any file at the path. The ASSERT macros
// return from the function on failure, which is why it returns void.
void WriteZip(const std::string& sPath, const std::string& sItem, const std::string& sBytes)
{
    zipFile hZip = zipOpen64(sPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(hZip, nullptr);
    zip_fileinfo info {};
    ASSERT_EQ(zipOpenNewFileInZip64(hZip, sItem.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                  Z_DEFAULT_COMPRESSION, 0),
        ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(hZip, sBytes.data(), static_cast<unsigned>(sBytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(hZip), ZIP_OK);
    ASSERT_EQ(zipClose(hZip, nullptr), ZIP_OK);
}

// A program folder with "zeridarevo" and "en.lang" installed and an old
// "en.lang.old" left from an earlier update; the update replaces both and
// adds "libnew.so", which comes packed.
class LiveUpdateInstallTest : public ::testing::Test
{
protected:
    // Besides the framework's call before each test, tests call this to restore the starting
    // files. It overwrites what it names but deletes nothing, so other leftovers, such as
    // "zeridarevo.old", are the caller's to remove.
    void SetUp() override
    {
        LiveUpdateInstallWrite(m_folder / "zeridarevo", "old program");
        LiveUpdateInstallWrite(m_folder / "en.lang", "old texts");
        LiveUpdateInstallWrite(m_folder / "en.lang.old", "older texts");
        LiveUpdateInstallWrite(m_folder / "zeridarevo.new", "new program");
        LiveUpdateInstallWrite(m_folder / "en.lang.new", "new texts");
        WriteZip(m_folder / "libnew.so.new", "libnew.so", "new library");
        // The order matters: tests expect failing positions 0, 1 and 2 for these three entries.
        m_files = {{"zeridarevo", m_folder / "zeridarevo", false}, {"en.lang", m_folder / "en.lang", false},
            {"libnew.so", m_folder / "libnew.so", true}};
        LoadManifest({{"zeridarevo", "new program"}, {"en.lang", "new texts"}, {"libnew.so", "new library"}});
    }

    // Builds a signed list from names and contents: sizes and digests are computed from the given
    // bytes, the text is signed with a new private key, and loading verifies it with the matching
    // public key.
    void LoadManifest(const std::vector<std::pair<std::string, std::string>>& contents)
    {
        std::string sPrivate;
        std::string sPublic;
        ASSERT_TRUE(MakeUpdateSigningKeys(sPrivate, sPublic));
        std::vector<TUpdateManifestEntry> entries;
        for (const auto& [sName, sBytes] : contents)
            entries.push_back({sName, sBytes.size(), HashUpdateBytes(sBytes)});
        std::string sText;
        ASSERT_TRUE(FormatUpdateManifest(entries, sPrivate, sText));
        std::vector<std::string> lines;
        // Load takes separate lines, so the text is cut at each newline: "a\nb\n" gives "a" from 0
        // to 1, then "b" from 2 to 3, and stops at 4, the size.
        for (size_t uiStart = 0; uiStart < sText.size();) {
            const size_t uiEnd = sText.find('\n', uiStart);
            lines.push_back(sText.substr(uiStart, uiEnd - uiStart));
            uiStart = uiEnd + 1;
        }
        std::string sError;
        ASSERT_TRUE(m_manifest.Load(lines, sPublic, sError)) << sError;
    }

    // The library was not installed before the update, so its absence is part of the old state.
    void ExpectOldSetInPlace()
    {
        EXPECT_EQ(Read(m_folder / "zeridarevo"), "old program");
        EXPECT_EQ(Read(m_folder / "en.lang"), "old texts");
        EXPECT_EQ(Read(m_folder / "libnew.so"), "<none>");
    }

    Platform::CTestFolder m_folder;
    std::vector<TLiveUpdateFile> m_files;
    CUpdateManifest m_manifest;
};

TEST_F(LiveUpdateInstallTest, StagedFilesAreUnpackedCheckedAndSwappedWithTheOldOnesAside)
{
    CLiveUpdateInstaller installer;
    size_t uiFailed = 99;
    // Starts from a wrong value so that the check below shows Stage sets None itself.
    ELiveUpdateFailure eFailure = ELiveUpdateFailure::Rename;
    ASSERT_TRUE(installer.Stage(m_files, m_manifest, uiFailed, eFailure));
    EXPECT_EQ(eFailure, ELiveUpdateFailure::None);
    // Staging alone must leave the installed files as they were; only the swap may change them.
    ExpectOldSetInPlace();
    ASSERT_TRUE(installer.Swap(m_files, uiFailed, eFailure));

    // "en.lang.old" now holds "old texts": the leftover "older texts" was deleted to make room.
    // "libnew.so.old" is missing because there was no library to put aside.
    const std::map<std::string, std::string> expected {{"zeridarevo", "new program"},
        {"zeridarevo.old", "old program"}, {"zeridarevo.new", "<none>"}, {"en.lang", "new texts"},
        {"en.lang.old", "old texts"}, {"en.lang.new", "<none>"}, {"libnew.so", "new library"},
        {"libnew.so.old", "<none>"}, {"libnew.so.new", "<none>"}, {"libnew.so.new.unzip", "<none>"}};
    for (const auto& [sName, sBytes] : expected)
        EXPECT_EQ(Read(m_folder / sName), sBytes) << sName;
}

TEST_F(LiveUpdateInstallTest, AFileUnlikeTheSignedListStopsStagingWithTheProgramUntouched)
{
    // Each case replaces one staged file. With bZip the bytes are packed as the item "libnew.so";
    // otherwise empty bytes mean that the file is deleted, and other bytes are written as they
    // are.
    struct TCase
    {
        const char* pszWhat;
        std::string sFile;
        std::string sBytes;
        bool bZip;
        size_t uiFailed;
        ELiveUpdateFailure eFailure;
    };
    // The reason shows how far staging got. "new library" is listed with 11 bytes, so a packed
    // item of 20 bytes breaks the bound while unpacking and gives Unzip, whereas "new librarY"
    // also has 11 bytes, unpacks, and fails on its digest with Verify. The "no archive" case
    // leaves bZipped set in the list, so plain text is opened as a ZIP file.
    const std::vector<TCase> cases {
        {"one byte more", "en.lang.new", "new texts!", false, 1, ELiveUpdateFailure::Verify},
        {"one byte less", "en.lang.new", "new text", false, 1, ELiveUpdateFailure::Verify},
        {"other bytes of the same size", "zeridarevo.new", "new progrAm", false, 0, ELiveUpdateFailure::Verify},
        {"no download", "zeridarevo.new", "", false, 0, ELiveUpdateFailure::Verify},
        {"a packed item larger than listed", "libnew.so.new", "new library and more", true, 2,
            ELiveUpdateFailure::Unzip},
        {"a packed item of other bytes", "libnew.so.new", "new librarY", true, 2, ELiveUpdateFailure::Verify},
        {"no archive", "libnew.so.new", "not a zip", false, 2, ELiveUpdateFailure::Unzip},
    };
    for (const TCase& test : cases) {
        // Restores the files damaged by the previous case, so that only this case's change can
        // make staging fail.
        SetUp();
        if (test.bZip)
            WriteZip(m_folder / test.sFile, "libnew.so", test.sBytes);
        else if (test.sBytes.empty())
            std::remove((m_folder / test.sFile).c_str());
        else
            LiveUpdateInstallWrite(m_folder / test.sFile, test.sBytes);
        CLiveUpdateInstaller installer;
        size_t uiFailed = 99;
        ELiveUpdateFailure eFailure = ELiveUpdateFailure::None;
        EXPECT_FALSE(installer.Stage(m_files, m_manifest, uiFailed, eFailure)) << test.pszWhat;
        EXPECT_EQ(uiFailed, test.uiFailed) << test.pszWhat;
        EXPECT_EQ(eFailure, test.eFailure) << test.pszWhat;
        ExpectOldSetInPlace();
        // A failed unpacking must not leave its side file behind.
        EXPECT_EQ(Read(m_folder / "libnew.so.new.unzip"), "<none>") << test.pszWhat;
        std::remove((m_folder / "libnew.so.new").c_str());
    }

    // A file the signed list does not name.
    SetUp();
    // Replaces the three-entry list loaded by SetUp. The library's own file is intact, so the
    // failure at position 2 comes from the missing entry alone, found before unpacking is tried.
    LoadManifest({{"zeridarevo", "new program"}, {"en.lang", "new texts"}});
    CLiveUpdateInstaller installer;
    size_t uiFailed = 99;
    ELiveUpdateFailure eFailure = ELiveUpdateFailure::None;
    EXPECT_FALSE(installer.Stage(m_files, m_manifest, uiFailed, eFailure));
    EXPECT_EQ(uiFailed, 2u);
    EXPECT_EQ(eFailure, ELiveUpdateFailure::Verify);
}

// The real file system, with the n-th removal or rename failing.
class CFailingFileSystem final : public ILiveUpdateFileSystem
{
public:
    // Calls are counted from 1, so 0 makes none fail.
    explicit CFailingFileSystem(int iFailAt)
        : m_iFailAt(iFailAt)
    {
    }
    bool Exists(const std::string& sPath) override { return GetLiveUpdateFileSystem().Exists(sPath); }
    // A failing call is counted but never reaches the disk, like an operation the system refused.
    bool Remove(const std::string& sPath) override { return Pass() && GetLiveUpdateFileSystem().Remove(sPath); }
    bool Rename(const std::string& sFrom, const std::string& sTo) override
    {
        return Pass() && GetLiveUpdateFileSystem().Rename(sFrom, sTo);
    }
    bool IsFolderWritable(const std::string&) override { return true; }
    int Calls() const { return m_iCalls; }

private:
    // Just the one call whose number matches fails; later ones work, so the put-back that follows
    // a failure can succeed.
    bool Pass() { return ++m_iCalls != m_iFailAt; }

    int m_iFailAt;
    int m_iCalls = 0;
};

// Counts the removals and renames of a successful run, then repeats the run once for each of the
// swap's calls with that call failing.
TEST_F(LiveUpdateInstallTest, AFailureAnywhereInTheSwapLeavesTheOldFiles)
{
    CFailingFileSystem counting(0);
    {
        CLiveUpdateInstaller installer(counting);
        size_t uiFailed = 0;
        ELiveUpdateFailure eFailure = ELiveUpdateFailure::None;
        ASSERT_TRUE(installer.Stage(m_files, m_manifest, uiFailed, eFailure));
        ASSERT_TRUE(installer.Swap(m_files, uiFailed, eFailure));
    }
    // With the fixture's files this comes to 7: one rename in staging, two renames for the
    // program, a removal and two renames for "en.lang", and one rename for the library.
    const int iSteps = counting.Calls();
    ASSERT_GT(iSteps, 5);
    // Staging renames the unpacked item once; every later call is the swap's.
    for (int iFailAt = 2; iFailAt <= iSteps; ++iFailAt) {
        // The folder as SetUp makes it, without what the last run left.
        for (const char* pszName : {"zeridarevo.old", "libnew.so", "libnew.so.old"})
            std::remove((m_folder / pszName).c_str());
        // Recreates "en.lang.old" too, so each round makes the same sequence of calls as the
        // counting run and iFailAt hits the same step.
        SetUp();
        CFailingFileSystem failing(iFailAt);
        CLiveUpdateInstaller installer(failing);
        size_t uiFailed = 99;
        ELiveUpdateFailure eFailure = ELiveUpdateFailure::None;
        ASSERT_TRUE(installer.Stage(m_files, m_manifest, uiFailed, eFailure)) << iFailAt;
        // The failing call is always one of the swap's forward steps, since the put-back's calls
        // come after it and have higher numbers.
        EXPECT_FALSE(installer.Swap(m_files, uiFailed, eFailure)) << iFailAt;
        EXPECT_NE(eFailure, ELiveUpdateFailure::None) << iFailAt;
        ExpectOldSetInPlace();
        // The staged files stay for another try.
        EXPECT_EQ(Read(m_folder / "zeridarevo.new"), "new program") << iFailAt;
        // The library stays in its unpacked form, because staging had already replaced the archive
        // with its content.
        EXPECT_EQ(Read(m_folder / "libnew.so.new"), "new library") << iFailAt;
    }
}

} // namespace
} // namespace Zeq::Ng

/*
 * Checks how the storage routes lines by type to files and to a remote channel, and how it picks
 * its settings from configuration, environment and defaults. The storage, the log and trace
 * writers and the environment are shared by the whole process, so the fixture resets them around
 * each test. Files are written on other threads, so tests that read one stop the file writer
 * first, which brings the waiting lines to disk. Settings come either straight through
 * ApplySettings or from a configuration store that the storage follows between Start and Exit.
 */
#include "framework/core/Storage.h"

#include "framework/core/Log.h"
#include "framework/core/LogTraceTesting.h"
#include "framework/core/MemoryConfiguration.h"
#include "framework/core/StorageFileWriter.h"
#include "framework/core/Trace.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace Zeq::Ng::Storage {
namespace {

// Gives each test a storage in its initial state whose default folders lie inside a temporary
// folder.
class StorageTest : public ::testing::Test
{
protected:
    // The folders and variables must be in place before Reset, since the storage derives its
    // defaults from them. The file writer starts last, on the state that was just reset.
    void SetUp() override
    {
        Platform::CThread::SetIdleClassAllowed(false); // the tests wait for the writer threads
        folder.UseForXdgFolders();
        unsetenv("zeqlogpath");
        unsetenv("zeqtracepath");
        CLogTraceTesting::Reset(); // the storage takes its folders from this test's XDG folders
        CStorageFileWriter::GetInstance().Start();
    }
    // Runs before the member folder is destroyed, so the storage lets go of this test's settings
    // while their folder still exists. The variables are cleared first, so that the reset does not
    // pick them up again.
    void TearDown() override
    {
        unsetenv("zeqlogpath");
        unsetenv("zeqtracepath");
        CLogTraceTesting::Reset();
    }

    // Hands a line straight to the storage, past the log and trace writers, so only the storage's
    // own switches decide about it. The copy is unchecked: the text may have at most 1023
    // characters plus its zero. Write takes over the buffer, so it is not released here, even for
    // a type that is switched off.
    static void WriteLine(
        IStorageInterface::EStorageType eType, const std::string& sFileName, const std::string& sText)
    {
        CStorage& storage = CStorage::GetInstance();
        TStorageBuffer* pBuffer = storage.GetBuffer(1024);
        std::memcpy(pBuffer->GetData(), sText.c_str(), sText.size() + 1);
        storage.Write(eType, sFileName, IStorageInterface::eText, "S ", pBuffer,
            static_cast<uint32_t>(sText.size()) + 1, "");
    }

    Platform::CTestFolder folder;
};

// The inline limit includes 1024 itself; a larger size moves to the heap with exactly the
// requested size.
TEST_F(StorageTest, BuffersLiveInlineUpTo1024Bytes)
{
    CStorage& storage = CStorage::GetInstance();
    TStorageBuffer* pSmall = storage.GetBuffer(1024);
    EXPECT_FALSE(pSmall->IsOnHeap());
    EXPECT_EQ(pSmall->GetSize(), 1024u);
    TStorageBuffer* pLarge = storage.GetBuffer(5000);
    EXPECT_TRUE(pLarge->IsOnHeap());
    EXPECT_EQ(pLarge->GetSize(), 5000u);
    std::memset(pLarge->GetData(), 'x', 5000);

    // The copy is a buffer of its own, with the same size and content, and so needs its own
    // release below.
    TStorageBuffer* pCopy = storage.CopyBuffer(*pLarge);
    EXPECT_EQ(pCopy->GetSize(), 5000u);
    EXPECT_EQ(std::memcmp(pCopy->GetData(), pLarge->GetData(), 5000), 0);

    // Resizing loses the content, which is harmless here because nothing was stored in this
    // buffer.
    pSmall->Resize(2048);
    EXPECT_TRUE(pSmall->IsOnHeap());
    storage.ReleaseBuffer(pSmall);
    storage.ReleaseBuffer(pLarge);
    storage.ReleaseBuffer(pCopy);
}

TEST_F(StorageTest, WithoutConfigurationOnlyTheLogIsWrittenIntoTheStateFolder)
{
    CStorage& storage = CStorage::GetInstance();
    const std::string sState = folder / "state/ZeriDarevo";
    EXPECT_TRUE(storage.IsEnabled(IStorageInterface::eLog));
    EXPECT_FALSE(storage.IsEnabled(IStorageInterface::eTrace));
    EXPECT_FALSE(storage.IsEnabled(IStorageInterface::eStatus));
    // Types outside 0 to 3 are answered without touching a setting: 7 counts as switched off, and
    // -1 below has an empty directory.
    EXPECT_FALSE(storage.IsEnabled(static_cast<IStorageInterface::EStorageType>(7)));
    EXPECT_EQ(storage.GetDirectory(IStorageInterface::eLog), sState);
    EXPECT_EQ(storage.GetDirectory(IStorageInterface::eStatus), sState);
    EXPECT_EQ(storage.GetDirectory(static_cast<IStorageInterface::EStorageType>(-1)), "");
    // The log's default limit is 50 * 1024 * 1024 bytes; the trace gets five times as much, 250 *
    // 1024 * 1024.
    EXPECT_EQ(storage.GetLocalSettings(IStorageInterface::eLog).uiMaxFileSize, 52428800u);
    EXPECT_EQ(storage.GetLocalSettings(IStorageInterface::eTrace).uiMaxFileSize, 262144000u);

    WriteLine(IStorageInterface::eLog, "App[0].log", "logged");
    WriteLine(IStorageInterface::eTrace, "App[0].trc", "not traced");
    CStorageFileWriter::GetInstance().Stop();
    EXPECT_EQ(ReadTestFile(sState + "/App[0].log"), "S logged\n");
    struct stat info
    {
    };
    // The dropped trace line must not even leave an empty file.
    EXPECT_NE(stat((sState + "/App[0].trc").c_str(), &info), 0);
    ASSERT_EQ(stat(sState.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The first absolute path wins: the configured directory, then the environment variable of the
// type, then the state folder. A relative or empty entry is passed over rather than completed, so
// "configured" with "/var/log/x" in the environment gives "/var/log/x". Status has no variable and
// goes from its setting straight to the state folder.
TEST_F(StorageTest, FoldersFromSettingsAndEnvironmentMustBeAbsolute)
{
    const std::string sState = folder / "state/ZeriDarevo";
    struct Case
    {
        IStorageInterface::EStorageType eType;
        const char* pszEnvironment; // zeqlogpath or zeqtracepath by type
        std::string sConfigured;
        std::string sExpected;
    };
    const Case cases[] = {
        {IStorageInterface::eLog, nullptr, "", sState},
        {IStorageInterface::eLog, "/var/log/x", "", "/var/log/x"},
        {IStorageInterface::eLog, "relative/x", "", sState},
        {IStorageInterface::eLog, "/var/log/x", "/configured", "/configured"},
        {IStorageInterface::eLog, "/var/log/x", "configured", "/var/log/x"},
        {IStorageInterface::eTrace, "/trace/env", "", "/trace/env"},
        {IStorageInterface::eTrace, "", "", sState},
        {IStorageInterface::eStatus, "/ignored", "", sState},
        {IStorageInterface::eStatus, nullptr, "../up", sState},
    };
    CStorage& storage = CStorage::GetInstance();
    for (const Case& c : cases) {
        const char* pszName = c.eType == IStorageInterface::eTrace ? "zeqtracepath" : "zeqlogpath";
        // Both variables are cleared for each case, or the value of an earlier row would leak into
        // a row that expects none.
        unsetenv("zeqlogpath");
        unsetenv("zeqtracepath");
        if (c.pszEnvironment != nullptr) {
            setenv(pszName, c.pszEnvironment, 1);
        }
        storage.ApplySettings(c.eType, {true, c.sConfigured, 1000}, {});
        EXPECT_EQ(storage.GetDirectory(c.eType), c.sExpected) << c.sConfigured << " " << c.eType;
        // Setting the directory alone must follow the same order of choice as applying the whole
        // settings.
        storage.SetDirectory(c.eType, c.sConfigured);
        EXPECT_EQ(storage.GetDirectory(c.eType), c.sExpected) << c.sConfigured << " " << c.eType;
    }
}

TEST_F(StorageTest, SettingsSwitchTheWritersAndTheFiles)
{
    CStorage& storage = CStorage::GetInstance();
    LogTrace::CTrace& trace = LogTrace::CTrace::GetInstance();
    storage.ApplySettings(IStorageInterface::eTrace, {false, folder.Path(), 1000}, {});
    EXPECT_FALSE(trace.IsEnabled());
    // A type's writer is on when either its file or its remote setting is on, so the remote link
    // alone is enough here.
    storage.ApplySettings(IStorageInterface::eTrace, {false, folder.Path(), 1000}, {true, "link"});
    EXPECT_TRUE(trace.IsEnabled());
    storage.ApplySettings(IStorageInterface::eTrace, {true, folder.Path(), 1000}, {});
    EXPECT_TRUE(trace.IsEnabled());
    WriteLine(IStorageInterface::eTrace, "t.trc", "traced");

    // This switches off the file storage itself, so the next line is dropped although it does not
    // pass through CTrace.
    storage.SetEnabled(IStorageInterface::eTrace, false);
    WriteLine(IStorageInterface::eTrace, "t.trc", "switched off");
    trace.SetEnabled(false, false);
    EXPECT_FALSE(storage.IsEnabled(IStorageInterface::eTrace));
    trace.SetEnabled(true, true); // resuming also switches the file storage on
    EXPECT_TRUE(storage.IsEnabled(IStorageInterface::eTrace));
    WriteLine(IStorageInterface::eTrace, "t.trc", "on again");
    CStorageFileWriter::GetInstance().Stop();
    EXPECT_EQ(ReadTestFile(folder / "t.trc"), "S traced\nS on again\n");
}

// Notes each call as text closed by a semicolon, so one string comparison checks content, count
// and order. Links and lines are kept apart because the tests check them separately.
class CRecordingChannel final : public IStorageRemoteChannel
{
public:
    void Init() override { sLinks += "init;"; }
    void RegisterLink(const std::string& sName) override { sLinks += sName + ";"; }
    bool Write(const std::string& sConnectionName, IStorageInterface::EStorageType eType,
        IStorageInterface::EStorageDataType, const std::string& sStartOfLine, const TStorageBuffer& buffer,
        uint32_t uiLength, const std::string&) override
    {
        // The length includes the terminating zero, which is left out here; it must be at least 1,
        // as the subtraction is unsigned. A log line "both" is noted as "mgmt/2/S both;".
        sLines += sConnectionName + "/" + std::to_string(eType) + "/" + sStartOfLine
            + std::string(buffer.GetData(), uiLength - 1) + ";";
        return true;
    }
    void Exit() override { sLinks += "exit;"; }

    std::string sLines;
    std::string sLinks;
};

TEST_F(StorageTest, RemoteChannelGetsACopyBesideTheFile)
{
    CStorage& storage = CStorage::GetInstance();
    CRecordingChannel channel;
    // The storage is given a pointer to a local object, so the channel has to be taken out again
    // before the test ends.
    storage.SetRemoteChannel(&channel);
    storage.ApplySettings(IStorageInterface::eLog, {true, folder.Path(), 1000}, {true, "mgmt"});
    WriteLine(IStorageInterface::eLog, "r.log", "both");
    // With the file switched off, the second line reaches the channel alone, so the two
    // destinations do not depend on each other.
    storage.ApplySettings(IStorageInterface::eLog, {false, folder.Path(), 1000}, {true, "mgmt"});
    WriteLine(IStorageInterface::eLog, "r.log", "remote only");
    storage.SetRemoteChannel(nullptr);
    CStorageFileWriter::GetInstance().Stop();
    EXPECT_EQ(channel.sLines, "mgmt/2/S both;mgmt/2/S remote only;");
    EXPECT_EQ(ReadTestFile(folder / "r.log"), "S both\n");
}

TEST_F(StorageTest, StartLoadsTheSettingsAndFollowsTheirChanges)
{
    using Configuration::CConfigurationValue;
    Configuration::CMemoryConfiguration configuration;
    setenv("zeqtracepath", (folder / "traces").c_str(), 1);
    configuration.SetValue("Storage\\Trace\\local", "maxfilesize", CConfigurationValue(1000));
    // The key is written in lower case on purpose of the check below: its directory is found, so
    // the case of a key does not matter.
    configuration.SetValue("storage\\status\\local", "directory", CConfigurationValue(folder / "status"));
    configuration.SetValue("Storage\\Log\\local", "enable", CConfigurationValue(0));
    // This remote section has no "enable" value; its presence is enough to switch the link on.
    // FunStatus has only a remote section, so its file stays off.
    configuration.SetValue(
        "Storage\\Log\\remote", "connectionname", CConfigurationValue(std::string("mgmt")));
    configuration.SetValue("Storage\\FunStatus\\remote", "enable", CConfigurationValue(1));
    CRecordingChannel channel;
    CStorage& storage = CStorage::GetInstance();
    storage.SetRemoteChannel(&channel);
    // The one object serves as both the store and the push service. The channel is set before, so
    // that Start can initialise it and register the link.
    storage.Start(configuration, configuration);

    struct Case
    {
        IStorageInterface::EStorageType eType;
        bool bLocal;
        std::string sDirectory;
        uint32_t uiMaxFileSize;
        bool bRemote;
    };
    const Case cases[] = {
        // A section that is there switches its type on unless it says otherwise.
        {IStorageInterface::eTrace, true, folder / "traces", 1000, false},
        {IStorageInterface::eStatus, true, folder / "status", 262144000, false},
        {IStorageInterface::eLog, false, folder / "state/ZeriDarevo", 52428800, true},
        {IStorageInterface::eFunStatus, false, folder / "state/ZeriDarevo", 262144000, true},
    };
    for (const Case& c : cases) {
        const TLocalStorageSettings local = storage.GetLocalSettings(c.eType);
        EXPECT_EQ(local.bEnable, c.bLocal) << c.eType;
        EXPECT_EQ(local.sDirectory, c.sDirectory) << c.eType;
        EXPECT_EQ(local.uiMaxFileSize, c.uiMaxFileSize) << c.eType;
        EXPECT_EQ(storage.GetRemoteSettings(c.eType).bEnable, c.bRemote) << c.eType;
    }
    EXPECT_EQ(storage.GetRemoteSettings(IStorageInterface::eLog).sConnectionName, "mgmt");
    EXPECT_TRUE(LogTrace::CLog::GetInstance().IsEnabled()); // on through its remote setting
    EXPECT_TRUE(LogTrace::CTrace::GetInstance().IsEnabled());

    // The change takes effect before SetValue returns, so the directory can be checked without
    // waiting.
    configuration.SetValue("Storage\\Trace\\local", "directory", CConfigurationValue(folder / "moved"));
    EXPECT_EQ(storage.GetDirectory(IStorageInterface::eTrace), folder / "moved");
    configuration.SetValue("Storage\\Trace\\local", "directory", CConfigurationValue(std::string("rel")));
    // A relative path does not keep the previous "moved" folder; the choice is made anew and ends
    // at the environment variable.
    EXPECT_EQ(storage.GetDirectory(IStorageInterface::eTrace), folder / "traces");
    configuration.SetValue("Storage\\Trace\\local", "enable", CConfigurationValue(0));
    // Trace has no remote section, so switching off its file also switches off its writer.
    EXPECT_FALSE(LogTrace::CTrace::GetInstance().IsEnabled());
    configuration.DeleteValue("Storage\\Trace\\local", "maxfilesize"); // the current value stays
    // Deleting the value does not bring back the default of 262144000.
    EXPECT_EQ(storage.GetLocalSettings(IStorageInterface::eTrace).uiMaxFileSize, 1000u);

    storage.Exit();
    // No subscription may be left, because the configuration is a local object and ends with the
    // test.
    EXPECT_EQ(configuration.GetSubscriptionCount(), 0u);
    // Only "mgmt" is registered: FunStatus is switched on remotely but has no connection name.
    EXPECT_EQ(channel.sLinks, "init;mgmt;exit;");
    storage.SetRemoteChannel(nullptr);
}

// A value is identified by its key and value name together, and a later one replaces it even with
// another type: the number 5 becomes a text. The values are kept although the status storage is
// switched off by default.
TEST_F(StorageTest, StatusValuesReplaceEachOther)
{
    CStorage& storage = CStorage::GetInstance();
    storage.SetIntValue(IStorageInterface::eStatus, "key", "value", 5);
    storage.SetStringValue(IStorageInterface::eStatus, "key", "other", "text");
    storage.SetStringValue(IStorageInterface::eStatus, "key", "value", "replaced");
    CStorage::TStatusValue value;
    ASSERT_TRUE(storage.GetStatusValue("key", "value", value));
    // std::get throws if the variant still holds the number, so this also checks the type.
    EXPECT_EQ(std::get<std::string>(value), "replaced");
    ASSERT_TRUE(storage.GetStatusValue("key", "other", value));
    EXPECT_EQ(std::get<std::string>(value), "text");
    EXPECT_FALSE(storage.GetStatusValue("key", "missing", value));
}

} // namespace
} // namespace Zeq::Ng::Storage

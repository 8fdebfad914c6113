#include "ui/contacts/OutlookContactsPlugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/TestFolder.h"

namespace Zeq::Ng {
namespace {

// The stand-in copied into a folder of this test's own, which only its
// owner may change, as an installation's folder is.
class OutlookContactsPluginTest : public ::testing::Test
{
protected:
    std::string Install(const std::string& sName, const std::string& sFolder = "lib")
    {
        // The modes are set explicitly here and below because the umask could otherwise leave
        // group write on, and Load would refuse the copy for a reason the test does not mean.
        std::filesystem::create_directories(m_folder / sFolder);
        ::chmod((m_folder / sFolder).c_str(), 0755);
        const std::string sPath = m_folder / (sFolder + "/" + sName + ".so");
        std::filesystem::copy_file(std::string(ZD_OUTLOOK_PLUGIN_DIR) + "/" + sName + ".so", sPath,
            std::filesystem::copy_options::overwrite_existing);
        ::chmod(sPath.c_str(), 0644);
        return sPath;
    }
    static bool IsMapped(const std::string& sPath)
    {
        // With RTLD_NOLOAD the loader returns a handle only for a library that is already mapped,
        // and loads nothing. That handle adds a reference, so it has to be closed again or the
        // library would stay mapped and spoil later checks.
        void* pHandle = ::dlopen(sPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (pHandle != nullptr)
            ::dlclose(pHandle);
        return pHandle != nullptr;
    }

    Platform::CTestFolder m_folder;
};

TEST_F(OutlookContactsPluginTest, LoadChecksTheVersionAndBindsTheEntriesOrLeavesNothingMapped)
{
    struct TCase
    {
        const char* pszLibrary;
        int32_t iResult;
        const char* pszName;
    };
    // The codes are written as numbers, which pins their values as well as their meaning. For
    // "no_is_running" the code is 4, which has no row in the name table, hence "Unknown".
    const TCase cases[] = {
        {"single", OPR_NO_ERROR, "NoError"},
        {"double", OPR_NO_ERROR, "NoError"},
        {"no_version", 3, "GetVersionFunctionNotFound"},
        {"version_fails", 5, "GetVersionFailed"},
        {"major_0", 6, "MajorVersionWrong"},
        {"minor_0", 7, "MinorVersionWrong"},
        {"build_0", 8, "BuildVersionWrong"},
        {"no_start", 9, "StartFunctionNotFound"},
        {"no_stop", 10, "StopFunctionNotFound"},
        {"no_is_running", 4, "Unknown"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszLibrary);
        const std::string sPath = Install(c.pszLibrary);
        // A new object for each case; its destructor unloads the library at the end of the round,
        // so nothing carries over to the next.
        COutlookContactsPlugin plugin;
        int32_t iResult = OPR_NO_ERROR;
        EXPECT_EQ(plugin.Load(iResult, sPath), c.iResult == OPR_NO_ERROR);
        EXPECT_EQ(iResult, c.iResult);
        EXPECT_STREQ(GetOutlookPluginResultName(iResult), c.pszName);
        EXPECT_EQ(plugin.IsLoaded(), c.iResult == OPR_NO_ERROR);
        EXPECT_EQ(IsMapped(sPath), c.iResult == OPR_NO_ERROR);
    }
}

TEST_F(OutlookContactsPluginTest, OnlyAnAbsolutePathThatOnlyItsOwnerMayChangeIsLoaded)
{
    const std::string sGood = Install("single");
    const std::string sOpenFolder = Install("single", "open");
    ::chmod((m_folder / "open").c_str(), 0777);
    const std::string sOpenFile = Install("single", "shared");
    ::chmod(sOpenFile.c_str(), 0664);
    // Passes the path checks, being a regular file of mode 0644 in a folder of mode 0755, so it is
    // dlopen that turns it down. The folder "lib" exists because Install made it for sGood.
    std::ofstream(m_folder / "lib/text.so") << "not a library";
    ::chmod((m_folder / "lib/text.so").c_str(), 0644);
    // The first three fail for lack of a leading slash, then come the empty path, a folder of mode
    // 0777, a file of mode 0664, a missing file, the text file and a folder in place of a file.
    const std::string paths[] = {"single.so", "lib/single.so", "./single.so", "", sOpenFolder, sOpenFile,
        m_folder / "lib/missing.so", m_folder / "lib/text.so", m_folder / "lib"};
    for (const std::string& sPath : paths) {
        SCOPED_TRACE(sPath);
        COutlookContactsPlugin plugin;
        int32_t iResult = OPR_NO_ERROR;
        EXPECT_FALSE(plugin.Load(iResult, sPath));
        EXPECT_EQ(iResult, OPR_MODULE_NOT_LOADABLE);
        EXPECT_FALSE(plugin.IsLoaded());
    }
    COutlookContactsPlugin plugin;
    int32_t iResult = OPR_NO_ERROR;
    EXPECT_TRUE(plugin.Load(iResult, sGood));
    // Loaded already: nothing else happens, whatever the path.
    EXPECT_TRUE(plugin.Load(iResult, "single.so"));
    EXPECT_EQ(iResult, OPR_NO_ERROR);
}

uint32_t g_uiContext = 0;
int32_t g_iKind = 0;

// The parameter types must match TOutlookContactCallback exactly, or &OnEvent could not be passed
// to Start. A plain function pointer carries no state, so what arrives is kept in globals.
void OnEvent(uint32_t hContext, int32_t iKind, const char*, const char* const*, const uint32_t*, int32_t, int32_t)
{
    g_uiContext = hContext;
    g_iKind = iKind;
}

TEST_F(OutlookContactsPluginTest, StartStopAndUnloadWhichRefusesWhileItRunsUnlessForced)
{
    const std::string sPath = Install("double");
    COutlookContactsPlugin plugin;
    int32_t iResult = OPR_NO_ERROR;
    // With nothing loaded, Start reports a code, IsRunning is false, Unload succeeds and Stop does
    // nothing.
    EXPECT_FALSE(plugin.Start(77, &OnEvent, iResult));
    EXPECT_EQ(iResult, OPR_NOT_LOADED);
    EXPECT_STREQ(GetOutlookPluginResultName(iResult), "Unknown");
    EXPECT_FALSE(plugin.IsRunning());
    EXPECT_TRUE(plugin.Unload(&iResult, false, 0));
    plugin.Stop();

    ASSERT_TRUE(plugin.Load(iResult, sPath));
    g_uiContext = 0;
    ASSERT_TRUE(plugin.Start(77, &OnEvent, iResult));
    EXPECT_EQ(g_uiContext, 77u);
    EXPECT_EQ(g_iKind, 6);
    EXPECT_TRUE(plugin.IsRunning());
    // Until here iResult still holds OPR_NOT_LOADED from the first Start, as the successful calls
    // since then left it alone. The reset shows that the next code comes from Unload.
    iResult = OPR_NO_ERROR;
    EXPECT_FALSE(plugin.Unload(&iResult, false, 250));
    EXPECT_EQ(iResult, OPR_STILL_RUNNING);
    EXPECT_STREQ(GetOutlookPluginResultName(iResult), "Unknown");
    // The result pointer may be null; the refusal then shows in the return value alone.
    EXPECT_FALSE(plugin.Unload(nullptr, false, 250));
    EXPECT_TRUE(plugin.IsLoaded());
    plugin.Stop();
    EXPECT_FALSE(plugin.IsRunning());
    EXPECT_TRUE(plugin.Unload(&iResult, false, 250));
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_FALSE(IsMapped(sPath));

    // Forced, a running plug-in is freed all the same.
    ASSERT_TRUE(plugin.Load(iResult, sPath));
    ASSERT_TRUE(plugin.Start(77, &OnEvent, iResult));
    EXPECT_TRUE(plugin.Unload(nullptr, true, 0));
    EXPECT_FALSE(IsMapped(sPath));

    // A start the plug-in refuses.
    const std::string sRefusing = Install("start_fails");
    // The same object can load another library once the previous one is released.
    ASSERT_TRUE(plugin.Load(iResult, sRefusing));
    EXPECT_FALSE(plugin.Start(77, &OnEvent, iResult));
    EXPECT_EQ(iResult, OPR_START_FUNCTION_FAILED);
    EXPECT_STREQ(GetOutlookPluginResultName(iResult), "StartFunctionFailed");
}

TEST(OutlookPluginResultNameTest, NamesOfTheCodes)
{
    // Besides the listed codes this tries their neighbours, 13, 99, 106 and -1, to show that the
    // gaps and both ends give "Unknown".
    const std::pair<int32_t, const char*> names[] = {{0, "NoError"}, {1, "ModuleNotLoadable"}, {2, "Unknown"},
        {3, "GetVersionFunctionNotFound"}, {4, "Unknown"}, {5, "GetVersionFailed"}, {6, "MajorVersionWrong"},
        {7, "MinorVersionWrong"}, {8, "BuildVersionWrong"}, {9, "StartFunctionNotFound"},
        {10, "StopFunctionNotFound"}, {11, "StartFunctionFailed"}, {12, "Unknown"}, {13, "Unknown"},
        {99, "Unknown"}, {100, "UnableToGetContacts"}, {101, "UnableToNotifyEventSink"},
        {102, "UnableToGetContactsFolder"}, {103, "UnableToOpenMessageStore"}, {104, "UnableToLogonToMapi"},
        {105, "UnableToInitializeMapi"}, {106, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [iCode, pszName] : names)
        EXPECT_STREQ(GetOutlookPluginResultName(iCode), pszName) << iCode;
}

} // namespace
} // namespace Zeq::Ng

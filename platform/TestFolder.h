#pragma once
// For tests: a fresh temporary folder, removed with everything in it when
// the object ends. Optionally points the XDG folder variables into it, so a
// test that touches the user's folders stays inside; they get their earlier
// values back when the object ends.
#include "platform/TestEnvironment.h"

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace Zeq::Platform {

class CTestFolder
{
public:
    CTestFolder()
    {
        const char* pszTemp = std::getenv("TMPDIR");
        std::string sTemplate
            = std::string(pszTemp && pszTemp[0] == '/' ? pszTemp : "/tmp") + "/zdtest.XXXXXX";
        if (mkdtemp(sTemplate.data()))
            m_sPath = sTemplate;
    }
    ~CTestFolder()
    {
        if (!m_sPath.empty())
            nftw(m_sPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    const std::string& Path() const { return m_sPath; }
    std::string operator/(const std::string& sName) const { return m_sPath + "/" + sName; }

    // XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR
    // become subfolders of this folder.
    void UseForXdgFolders() const
    {
        m_environment.Set("XDG_DATA_HOME", m_sPath + "/data");
        m_environment.Set("XDG_STATE_HOME", m_sPath + "/state");
        m_environment.Set("XDG_CONFIG_HOME", m_sPath + "/config");
        m_environment.Set("XDG_RUNTIME_DIR", m_sPath + "/runtime");
    }

private:
    static int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
    {
        return remove(pszPath);
    }

    std::string m_sPath;
    mutable CTestEnvironment m_environment;
};

} // namespace Zeq::Platform

#pragma once
// For tests: a fresh temporary folder, removed with everything in it when
// the object ends. Optionally points the XDG folder variables into it, so a
// test that touches the user's folders stays inside; they get their earlier
// values back when the object ends.
#include <cstdlib>
#include <ftw.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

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
        for (const auto& [sName, sValue] : m_savedVariables) {
            if (sValue)
                setenv(sName.c_str(), sValue->c_str(), 1);
            else
                unsetenv(sName.c_str());
        }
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
        const std::pair<const char*, const char*> variables[] = {{"XDG_DATA_HOME", "/data"},
            {"XDG_STATE_HOME", "/state"}, {"XDG_CONFIG_HOME", "/config"}, {"XDG_RUNTIME_DIR", "/runtime"}};
        for (const auto& [pszName, pszFolder] : variables) {
            if (m_savedVariables.size() < std::size(variables)) {
                const char* pszOld = std::getenv(pszName);
                m_savedVariables.emplace_back(pszName, pszOld ? std::optional<std::string>(pszOld) : std::nullopt);
            }
            setenv(pszName, (m_sPath + pszFolder).c_str(), 1);
        }
    }

private:
    static int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
    {
        return remove(pszPath);
    }

    std::string m_sPath;
    mutable std::vector<std::pair<std::string, std::optional<std::string>>> m_savedVariables;
};

} // namespace Zeq::Platform

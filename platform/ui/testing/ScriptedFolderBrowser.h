#pragma once
// A folder dialog for tests, installed for its lifetime: it tells the
// caller that it is initialised, then that each scripted item was selected
// in turn, and answers the scripted choice or a cancel. It keeps the request
// and every call the caller made on the open dialog.
#include <string>
#include <vector>

#include "platform/ui/DesktopDialogs.h"

namespace Zeq::Platform {

class CScriptedFolderBrowser : public IFolderBrowser, private IFolderBrowseDialog
{
public:
    struct TCall
    {
        std::string sWhat; // "EnableOK", "SetSelection" or "SetStatusText"
        std::string sArgument;
        bool operator==(const TCall&) const = default;
    };

    CScriptedFolderBrowser() { SetFolderBrowser(this); }
    ~CScriptedFolderBrowser() override { SetFolderBrowser(nullptr); }
    CScriptedFolderBrowser(const CScriptedFolderBrowser&) = delete;
    CScriptedFolderBrowser& operator=(const CScriptedFolderBrowser&) = delete;

    bool BrowseForFolder(CWnd* pOwner, const TFolderBrowseRequest& request, IFolderBrowseEvents& events,
        std::string* psChosen) override
    {
        ++m_iRuns;
        m_pOwner = pOwner;
        m_request = request;
        events.OnInitialized(*this);
        for (const std::string& sSelection : m_selections)
            events.OnSelectionChanged(*this, sSelection);
        if (m_bCancel || psChosen == nullptr)
            return false;
        *psChosen = m_sChosen;
        return true;
    }

    // The script.
    std::vector<std::string> m_selections;
    std::string m_sChosen;
    bool m_bCancel = false;

    // What happened.
    int m_iRuns = 0;
    CWnd* m_pOwner = nullptr;
    TFolderBrowseRequest m_request;
    std::vector<TCall> m_calls;

private:
    void EnableOK(bool bEnable) override { m_calls.push_back({"EnableOK", bEnable ? "1" : "0"}); }
    void SetSelection(std::string_view sPath) override { m_calls.push_back({"SetSelection", std::string(sPath)}); }
    void SetStatusText(std::string_view sText) override { m_calls.push_back({"SetStatusText", std::string(sText)}); }
};

} // namespace Zeq::Platform

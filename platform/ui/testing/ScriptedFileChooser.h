#pragma once
// A file chooser for tests, installed for its lifetime: it answers the
// scripted path, or cancels while the path is empty, and keeps every request.
#include <string>
#include <vector>

#include "platform/ui/DesktopDialogs.h"

namespace Zeq::Platform {

class CScriptedFileChooser : public IFileChooser
{
public:
    CScriptedFileChooser() { SetFileChooser(this); }
    ~CScriptedFileChooser() override { SetFileChooser(nullptr); }
    CScriptedFileChooser(const CScriptedFileChooser&) = delete;
    CScriptedFileChooser& operator=(const CScriptedFileChooser&) = delete;

    bool ChooseFile(CWnd*, const TFileChooserRequest& request, std::string* psPath) override
    {
        m_requests.push_back(request);
        if (m_sPath.empty())
            return false;
        *psPath = m_sPath;
        return true;
    }

    // Empty: the user cancels.
    std::string m_sPath;
    std::vector<TFileChooserRequest> m_requests;
};

} // namespace Zeq::Platform

#pragma once
// Message boxes for tests: each box answered with a set answer and written
// into a log as "<prefix> <caption> | <text> | <type>".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Platform {

class CLoggedMessageBoxes : public IMessageBoxes
{
public:
    CLoggedMessageBoxes(std::vector<std::string>& log, std::string sPrefix)
        : m_log(log)
        , m_sPrefix(std::move(sPrefix))
    {
    }
    int MessageBox(CWnd*, std::string_view sText, std::string_view sCaption, UINT uiType) override
    {
        m_log.push_back(
            m_sPrefix + " " + std::string(sCaption) + " | " + std::string(sText) + " | " + std::to_string(uiType));
        return iAnswer;
    }

    int iAnswer = IDOK;

private:
    std::vector<std::string>& m_log;
    std::string m_sPrefix;
};

} // namespace Zeq::Platform

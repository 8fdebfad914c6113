// The main window's dial keys: from the dial pad, into the connected call
// with their tones, and onto the dial field.
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgNumpad.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

class CNumpadHost final : public INumpadHost
{
public:
    explicit CNumpadHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    void PressDialKey(char cKey) override { m_window.PressDialKey(cKey); }
    void AppendToDialNumber(const std::string& sText) override { m_window.AppendToDialNumber(sText); }
    bool TranslateShortcutKey(MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }

private:
    CZeriDarevoDlg& m_window;
};

} // namespace

std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeNumpadPane()
{
    m_pNumpadHost = std::make_unique<CNumpadHost>(*this);
    return std::make_unique<CChildDlgNumpad>(*m_pNumpadHost, this);
}

void CZeriDarevoDlg::PressDialKey(char cKey)
{
    m_pCalls->Sounds().PressDialKey(cKey);
}

void CZeriDarevoDlg::AppendToDialNumber(const std::string& sText)
{
    SetDialNumber(GetDialNumber() + sText);
}

} // namespace Zeq::Ng

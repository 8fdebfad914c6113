#pragma once
// The "Privacy" page of the options sheet: who may call and who may start
// a chat (0 anyone, 1 only contacts), whether chats are kept, "Clear
// History", which deletes the user's chat history files after asking, and
// whether error reports may be sent to the service's support. The
// caller fills the members before the sheet runs and reads them after OK.
// GUI thread.
#include <array>
#include <string>

#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

class COptionsPagePrivacy : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 193;
    static constexpr Platform::UINT kAnyoneCallsRadio = 1097;
    static constexpr Platform::UINT kAnyoneChatsRadio = 1100;
    static constexpr Platform::UINT kKeepHistoryCheck = 1049;
    static constexpr Platform::UINT kClearHistoryButton = 1172;
    static constexpr Platform::UINT kErrorReportsCheck = 1175;

    COptionsPagePrivacy();

    int m_iAllowCalls = 0;
    int m_iAllowChats = 0;
    int m_iKeepChatHistory = 0;
    // Whether error reports may go to the service's support.
    int m_iSendErrorReports = 0;
    // Whose chat history "Clear History" deletes; none: there is nothing
    // to delete.
    std::string m_sUserName;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnClearHistory();
    DECLARE_MESSAGE_MAP()

private:
    CGradientTitle m_title;
    std::array<CStaticAdvanced, 2> m_groupLabels;
    CSeparator m_separator;
    std::array<CGdiImageCtrl, 2> m_pictures;
};

} // namespace Zeq::Ng

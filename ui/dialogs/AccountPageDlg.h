#pragma once
// The credit notice of the account pages: when a call or a click-to-call
// ends for lack of credit, the notice and the web site's action for it are
// kept here for the page. Nothing in this client opens the page's window.
// UI thread.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class CAccountPageDlg
{
public:
    static CAccountPageDlg& GetInstance();

    // The notice as text with "<BR>" line breaks, and the number of the
    // web-site action to open (0 none). Always 0.
    int SetNotice(std::string sNotice, int32_t iActionId);
    // The action from the call event's code; other codes give none.
    int SetNoticeForCallEvent(std::string sNotice, uint32_t uiCallEvent);
    // The action from the click-to-call event's code; other codes give none.
    int SetNoticeForClickToCallEvent(std::string sNotice, uint32_t uiClickToCallEvent);

    static int32_t ActionForCallEvent(uint32_t uiCallEvent);
    static int32_t ActionForClickToCallEvent(uint32_t uiClickToCallEvent);

    const std::string& GetNotice() const { return m_sNotice; }
    int32_t GetActionId() const { return m_iActionId; }

private:
    std::string m_sNotice;
    int32_t m_iActionId = 0;
};

} // namespace Zeq::Ng

#pragma once
// Asked after a crash: may a report be sent, what was the user doing, and
// should the client restart. It shows what the report would carry (the
// record's trace and log lines and its size) and sends nothing unless the
// user presses "Send information". The crash reporter asks through it.
// GUI thread.
#include <string>

#include "platform/ui/Dialog.h"
#include "util/CrashReporter.h"

namespace Zeq::Ng {

class CProblemReportDlg : public Platform::CDialog, public ICrashReportConsent
{
public:
    static constexpr Platform::UINT kTemplateId = 751;
    static constexpr Platform::UINT kExplanationId = 1289;
    static constexpr Platform::UINT kContentId = 1290;
    static constexpr Platform::UINT kDescriptionId = 1020;
    static constexpr Platform::UINT kRestartId = 1048;
    static constexpr Platform::UINT kUploadTraceId = 1541;
    static constexpr Platform::UINT kUploadLogId = 1542;
    static constexpr Platform::UINT kExplanationStringId = 296;

    explicit CProblemReportDlg(Platform::CWnd* pParent = nullptr);

    // Runs the dialog modally over the request.
    TCrashConsent AskForConsent(const TCrashConsentRequest& request) override;

    // The text of the box that shows what would be sent.
    static std::string FormatContent(const TCrashConsentRequest& request);

    // Exchanged with the check box (1 at the start) and the description.
    int m_iRestart = 1;
    std::string m_sDescription;

    bool OnInitDialog() override;

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnRestartClicked();
    void OnUploadClicked() { }
    DECLARE_MESSAGE_MAP()

private:
    const TCrashConsentRequest* m_pRequest = nullptr;
};

} // namespace Zeq::Ng

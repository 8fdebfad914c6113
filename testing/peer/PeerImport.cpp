/*
 * Drives the contacts import with text commands in place of a dialog. Command turns words into
 * calls on the CImportRun; the run calls back into CHost, which prints what it is asked for and
 * passes searches, added contacts and mail requests on to the kernel. Replies and timers come in
 * through the hidden window, whose WindowProc dispatches them to the run.
 */
#include "testing/peer/PeerImport.h"

#include <cstdlib>

#include "client/kernel/Kernel.h"
#include "ui/import/ImportKernelHost.h"
#include "ui/import/ImportRun.h"

namespace Zeq::Testing {

using namespace Ng;

// Printing comes before forwarding, so a request's line stands ahead of anything the kernel's
// handling of it prints. Calls that only concern a visible dialog do nothing or print a line.
class CPeerImport::CHost : public CKernelImportHost, public IImportRunHost
{
public:
    CHost(CKernel& kernel, Platform::HWND hWnd, CPeerImport& owner)
        : CKernelImportHost(kernel, hWnd)
        , m_hWnd(hWnd)
        , m_owner(owner)
    {
    }

    bool SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search) override
    {
        m_owner.m_print("import search " + search.sText1);
        return CKernelImportHost::SearchUsersV3(uiQueryId, search);
    }
    bool AddContact(uint16_t& uiQueryId, const TContact& contact) override
    {
        m_owner.m_print("import add " + contact.userName);
        return CKernelImportHost::AddContact(uiQueryId, contact);
    }
    void SendMailRequest(const TMailRequest& request) override
    {
        m_owner.m_print("import mail " + request.sParameters);
        CKernelImportHost::SendMailRequest(request);
    }
    void PostClose() override { m_owner.m_print("import close"); }
    void CloseContactProfile() override {}
    void ShowContactProfile(const TContact&) override {}
    void CancelSkypeImporter() override {}
    bool GetTellAFriendText(std::string&) override { return false; }
    void SetTimer(EImportContactsTimer eTimer, uint32_t uiMs) override
    {
        // The enum value serves as the timer's id on the window, so KillTimer has to use the same
        // conversion to stop the same timer.
        Platform::SetTimer(m_hWnd, uintptr_t(eTimer), uiMs);
    }
    void KillTimer(EImportContactsTimer eTimer) override { Platform::KillTimer(m_hWnd, uintptr_t(eTimer)); }
    void ShowBusy(const std::string&) override { m_owner.m_print("import busy"); }
    void EndBusy() override {}
    void ShowMessage(const std::string& sText) override { m_owner.m_print("import message " + sText); }
    // Reads the rows through m_pRun, which is set only once the run's constructor has returned, so
    // the run must not call this while it is being built.
    void BringToFront() override
    {
        // The list as the page shows it once the search is done.
        for (const TImportRow& row : m_owner.m_pRun->GetRows())
            m_owner.m_print("import row " + row.sText);
    }
    void OnContactAdded() override {}

private:
    Platform::HWND m_hWnd;
    CPeerImport& m_owner;
};

// Each step needs the one before: the host takes the window's handle and the run takes the host.
// As members they are destroyed the other way round, the run before its host.
CPeerImport::CPeerImport(CKernel& kernel, TPrint print) : m_print(std::move(print)), m_kernel(kernel)
{
    m_hWnd = Platform::CreateWindowHandle(*this);
    m_pHost = std::make_unique<CHost>(kernel, m_hWnd, *this);
    m_pRun = std::make_unique<CImportRun>(*m_pHost);
}

// The window goes while the run and the host still exist, so a message handled up to that point
// finds both.
CPeerImport::~CPeerImport()
{
    Platform::DestroyWindowHandle(m_hWnd);
}

bool CPeerImport::Command(const std::vector<std::string>& words)
{
    if (words.empty() || words[0] != "import" || words.size() < 2)
        return false;
    if (words[1] == "next") {
        m_pRun->Next();
        return true;
    }
    if (words[1] == "cancel") {
        m_pRun->OnCancel();
        m_print("import cancelled");
        return true;
    }
    if (words[1] == "send") {
        // The invitation box ticked; the rest of the line the invitation.
        std::string sText;
        // The words are joined again with single spaces. Without any text, the run keeps the
        // message it has.
        for (size_t i = 2; i < words.size(); ++i)
            sText += (i > 2 ? " " : "") + words[i];
        m_pRun->SetSendMail(true);
        if (!sText.empty())
            m_pRun->SetMessageText(sText);
        return true;
    }
    // A word that does not start with a number gives mode 0.
    const auto eMode = EImportContactsMode(std::atoi(words[1].c_str()));
    const bool bInvitation = eMode == EImportContactsMode::TellAFriend || eMode == EImportContactsMode::EmailCall;
    if (bInvitation && words.size() > 2)
        m_pRun->SetInviteAddress(words[2]);
    const std::string sUser = m_kernel.GetLoggedOnUserName();
    m_pRun->StartImport(eMode, {sUser, sUser, sUser + "@example.org"});
    if (bInvitation)
        return true;
    std::vector<TImportRecord> records;
    for (size_t i = 2; i < words.size(); ++i) {
        TImportRecord record;
        record.sFirstName = words[i].substr(0, words[i].find('@'));
        record.sEmail = words[i];
        records.push_back(std::move(record));
    }
    // Without addresses the run is still handed a list, an empty one.
    m_pRun->AddImportedRecords(records);
    return true;
}

void CPeerImport::WindowProc(
    Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM, Platform::TPayloadPtr& pPayload)
{
    CKernelImportHost::Dispatch(*m_pRun, uiMsg, wParam, pPayload.get());
}

} // namespace Zeq::Testing

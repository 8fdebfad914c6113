// The main window's side of the call history pane: what the pane asks of
// the window (calls, contacts, the offline-message pop-up, the desktop) and
// the window's command that clears the history.
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "framework/core/ZeqBase.h"
#include "platform/Process.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/MessageBoxMemory.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_CLEAR_HISTORY_QUESTION = 544;
constexpr uint32_t IDS_CLEAR_HISTORY_CAPTION = 545;
// MemoryMessageBox keeps the remembered answer under this key, so a changed key would make the
// question appear again.
constexpr const char* kClearHistoryKey = "ClearHistory";

} // namespace

// Passes the pane's requests on to the window, so that the pane depends on the interface alone. It
// holds just a reference, so the window must outlive it; as a nested class it may use the window's
// private members.
class CZeriDarevoDlg::CHistoryPaneHost final : public IHistoryPaneHost
{
public:
    explicit CHistoryPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }

    void StartCall(
        int32_t iKind, const std::string& sDestination, const std::string* psClick2CallASide) override
    {
        CCallControl::TCallRequest request;
        request.iKind = iKind;
        request.sDestination = sDestination;
        // The pointer itself makes the difference: null means an ordinary call, while even an
        // empty string makes it a Click2Call. The request carries the pointer on, so the caller's
        // string must live through StartCall.
        request.bClick2Call = psClick2CallASide != nullptr;
        request.psASide = psClick2CallASide;
        m_window.GetCallControl().StartCall(request);
    }
    bool CallContact(const std::string& sUserName) override
    {
        uint32_t uiKind = 0;
        TContact contact;
        // An empty or unknown name starts no call, and false tells the pane so.
        if (sUserName.empty() || !m_window.GetKernelUi().GetContactStore().Find(sUserName, uiKind, contact))
            return false;
        m_window.m_pCalls->CallContact(contact);
        return true;
    }
    void ShowAddContactDialog(const std::string& sNumber, const std::string& sName) override
    {
        m_window.ShowAddContactDialog(sNumber, sName, 1, IAddContactOwner::EContext::CallParty);
    }
    void ClearHistory() override { m_window.OnClearHistory(); }
    bool CloseOfflineMessagePopup(uint32_t uiEntryId) override
    {
        // Both checks are needed: the pop-up may show another entry, or the remembered entry's
        // pop-up may be closed already. With entry 7 showing, a request for entry 5 leaves it
        // open.
        if (m_window.m_uiShownOfflineMessage != uiEntryId || !m_window.IsPopupVisible(kOfflineMessagePopup))
            return false;
        m_window.ClosePopup(kOfflineMessagePopup);
        return true;
    }
    void ShowNextQueuedMessage() override { m_window.ShowMissedCallPopup(); }
    bool IsOtherWindowInForeground() override { return m_window.IsOtherWindowInForeground(); }
    bool TranslateShortcutKey(MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }
    int32_t GetOwnCountry() override { return m_window.GetOwnContact().country; }
    bool OpenRecording(const std::string& sPath) override
    {
        std::string sError;
        if (OpenWithDesktop(sPath, sError))
            return true;
        CZeqBase::GetInstance().Log("Unable to play %s: %s", sPath.c_str(), sError.c_str());
        return false;
    }

private:
    CZeriDarevoDlg& m_window;
};

std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeHistoryPane()
{
    // The host comes first because the pane is given a reference to it. It has to live as long as
    // the pane; a second call would destroy the host of an earlier pane.
    m_pHistoryHost = std::make_unique<CHistoryPaneHost>(*this);
    return std::make_unique<CChildDlgHistory>(
        m_history, GetKernelUi().GetContactStore(), *m_pHistoryHost, this);
}

CChildDlgHistory& CZeriDarevoDlg::GetHistoryPane()
{
    // The cast is unchecked: this index must hold the pane that MakeHistoryPane made.
    return static_cast<CChildDlgHistory&>(*m_panes[kHistoryPaneIndex]);
}

void CZeriDarevoDlg::OnClearHistory()
{
    // A remembered Yes clears the history without showing the box; any answer other than IDYES
    // leaves it alone.
    if (MemoryMessageBox(nullptr, kClearHistoryKey, LoadTranslatedString(IDS_CLEAR_HISTORY_QUESTION),
            LoadTranslatedString(IDS_CLEAR_HISTORY_CAPTION), MB_YESNO | MB_ICONQUESTION | MB_DONOTASKAGAIN)
        == IDYES)
        GetHistoryPane().Clear(true);
}

void CZeriDarevoDlg::RetranslateHistoryPane()
{
    if (!GetKernelUi().IsLoggedOn())
        return;
    // The rows hold texts of the old language: load them again.
    GetHistoryPane().Clear(false);
    // Has to follow the clearing, or the reloaded rows would be removed again. The clearing passes
    // false here, unlike the user's command, since the entries are to come back.
    GetHistoryPane().LoadAll();
}

} // namespace Zeq::Ng

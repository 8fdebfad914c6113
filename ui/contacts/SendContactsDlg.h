#pragma once
// The send-contacts dialog (template 774): the user names recipients
// (separated by ";"), moves contacts from "All contacts" to "Contacts to
// send" and presses "Send". Every recipient that is an account contact gets
// a peer-to-peer data session of kind 2; once it is up, each chosen contact
// goes over it as one V2 message, paced by a window timer so the user
// interface never waits, and the session is ended. One window per main
// window, created on first use and hidden when closed. GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/controls/CaptionDialog.h"

namespace Zeq::Ng {

struct TContact;

// What the dialog asks of the kernel and its stores; the main window gives
// the program's, tests a stand-in.
class ISendContactsKernel
{
public:
    virtual ~ISendContactsKernel() = default;
    virtual bool IsLoggedOn() = 0;
    // Every stored contact in the store's key order.
    virtual std::vector<TContact> GetContacts() = 0;
    // Kind 0 tries an account contact, then a phone contact.
    virtual bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) = 0;
    // Whether a contact of that name is stored, and its kind.
    virtual bool ContactExists(const std::string& sUserName, uint32_t& uiKind) = 0;
    // A session of kind 2 to the user reporting to the window as uiMsg;
    // its id, -1 when it could not start.
    virtual int32_t StartSession(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg) = 0;
    virtual bool SendSessionMessage(int32_t iSessionId, CVoipSignalingMessageV2& message) = 0;
    virtual void EndSession(int32_t iSessionId, uint32_t uiReason) = 0;
    virtual void GetSessionEndInfo(int32_t iSessionId, uint32_t& uiReason, uint32_t& uiSide) = 0;
};

class CSendContactsDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 774;
    static constexpr Platform::UINT kRecipientsId = 1363;
    static constexpr Platform::UINT kAllListId = 1098;
    static constexpr Platform::UINT kSendListId = 1365;
    static constexpr Platform::UINT kAddButton = 1047;
    static constexpr Platform::UINT kRemoveButton = 1364;
    static constexpr Platform::UINT kSendButton = 1099;
    // The sessions' notifications.
    static constexpr Platform::UINT kSessionMsg = Platform::WM_APP + 7;
    // Each session paces its contacts with a timer of its own: this base
    // plus the session id.
    static constexpr Platform::UINT_PTR kPaceTimerBase = 0x100;
    static constexpr Platform::UINT kPaceMs = 100;
    static constexpr int32_t kNoSession = -1;
    static constexpr uint32_t kSessionKind = 2;

    struct TSessionInfo
    {
        std::string sUserName;
        int32_t iSessionId = kNoSession;
        // Contacts still to go over the session, in list order, as chosen
        // when "Send" was pressed.
        std::vector<std::string> pending;
        bool bStarted = false;
    };

    CSendContactsDlg(ISendContactsKernel& kernel, Platform::CWnd* pOwnerWindow);
    ~CSendContactsDlg() override;

    // Creates the window when needed, sets the recipients, fills the lists
    // and shows it.
    void Show(const std::string& sRecipients);

    // The text of a contact's row in "All contacts".
    static std::string RowText(const TContact& contact);
    // The recipients text split at ";", each trimmed, empty ones dropped.
    static std::vector<std::string> SplitRecipients(const std::string& sText);
    // The message that carries one contact to sRecipient: the contact's
    // user information without presence, VoIP-in number or numbers.
    static void BuildMessage(const TContact& contact, const std::string& sRecipient, CVoipSignalingMessageV2& message);

    const std::vector<std::unique_ptr<TSessionInfo>>& GetRecipients() const { return m_recipients; }
    Platform::CListBox& GetAllList() { return m_all; }
    Platform::CListBox& GetSendList() { return m_send; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override { }
    void OnCancel() override;
    void OnDestroy();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    void OnAdd() { MoveRows(m_all, m_send); }
    void OnRemove() { MoveRows(m_send, m_all); }
    void OnRecipientsChanged() { UpdateSendButton(); }
    void OnSend();
    Platform::LRESULT OnSessionEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void FillLists();
    void AddRow(Platform::CListBox& list, const std::string& sText, const std::string& sUserName);
    void MoveRows(Platform::CListBox& from, Platform::CListBox& to);
    void UpdateSendButton();
    TSessionInfo* FindRecipient(int32_t iSessionId);
    void StartSending(int32_t iSessionId);
    // The next contact still stored goes over the recipient's session; the
    // session is ended after its last one, else its timer waits.
    void SendNext(TSessionInfo& recipient);
    void ForgetRecipient(int32_t iSessionId);

    ISendContactsKernel& m_kernel;
    Platform::CWnd* m_pOwnerWindow;
    Platform::CListBox m_all;
    Platform::CListBox m_send;
    Platform::CEdit m_recipientsEdit;
    std::string m_sRecipients;
    // The user names the rows' data point at; freed with the rows.
    std::vector<std::unique_ptr<std::string>> m_rowNames;
    std::vector<std::unique_ptr<TSessionInfo>> m_recipients;
};

} // namespace Zeq::Ng

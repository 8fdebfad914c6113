/*
 * Lets the search dialogs run without a service. A request to the fake kernel succeeds or fails by
 * two flags, gets the next query id and counts as pending until it is cancelled. Nothing here
 * calls back: a test builds the answer with SearchAnswer and delivers it itself. The owner and
 * import recorders turn each request into a short text in a public vector, which tests compare and
 * clear.
 */
#pragma once
// Stand-ins for the search's tests: a kernel that hands out query ids and
// records what was asked, an owner and an importer that record what the
// dialogs asked of them, and the kernel's answers as they arrive.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/kernel/KernelNotifications.h"
#include "client/stores/Contact.h"
#include "platform/ui/UiTypes.h"
#include "ui/contacts/AddContactOwner.h"
#include "ui/contacts/SearchKernel.h"

namespace Zeq::Ng {

class CFakeSearchKernel : public ISearchKernel
{
public:
    bool IsLoggedOn() override { return bLoggedOn; }
    // A refused request returns false and leaves uiQueryId and the records as they were. Searches
    // and add requests draw on one counter, raised before use: a search followed by an add gets 1
    // and 2.
    bool SearchUsers(Platform::HWND, Platform::UINT, uint16_t& uiQueryId,
        const CVoipSignalingMessageV2::IESearchInfoV2& search) override
    {
        if (!bLoggedOn || bRefuse)
            return false;
        uiQueryId = ++uiLastId;
        pending.insert(uiQueryId);
        searches.push_back(search);
        return true;
    }
    bool AddContact(Platform::HWND, Platform::UINT, uint16_t& uiQueryId, const TContact& contact) override
    {
        if (!bLoggedOn || bRefuse)
            return false;
        uiQueryId = ++uiLastId;
        pending.insert(uiQueryId);
        added.push_back(contact);
        return true;
    }
    // Delivering an answer does not end a request here; the id stays in the set until
    // CancelRequest or the test removes it.
    bool IsRequestPending(uint16_t uiQueryId) override { return pending.count(uiQueryId) != 0; }
    // The id is recorded even when it was not pending, so a test can also see a needless cancel.
    void CancelRequest(uint16_t uiQueryId) override
    {
        pending.erase(uiQueryId);
        cancelled.push_back(uiQueryId);
    }
    // Both the exact name and the kind must match. On false the caller's contact is left
    // untouched.
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override
    {
        auto it = stored.find(sUserName);
        if (it == stored.end() || it->second.kind != uiKind)
            return false;
        contact = it->second;
        return true;
    }
    std::string GetAccountUserName() override { return sAccount; }
    // The lookup is recorded even when refused, and refusal is reported as an empty id. Since the
    // number is the count of lookups, the first accepted one after a single refusal gets "id-2".
    // The logon flag plays no part here.
    std::string SendSessionRequest(const std::string& sUserName, Platform::HWND, Platform::UINT) override
    {
        lookups.push_back(sUserName);
        return bRefuse ? std::string() : "id-" + std::to_string(lookups.size());
    }

    bool bLoggedOn = true;
    bool bRefuse = false;
    uint16_t uiLastId = 0;
    std::set<uint16_t> pending;
    std::vector<uint16_t> cancelled;
    std::vector<CVoipSignalingMessageV2::IESearchInfoV2> searches;
    std::vector<TContact> added;
    std::vector<std::string> lookups;
    std::map<std::string, TContact> stored;
    std::string sAccount = "me";
};

class CRecordingSearchOwner : public ISearchOwner
{
public:
    void AskAddContact(const TContact& contact) override { calls.push_back("add " + contact.userName); }
    void CallContact(const TContact& contact) override { calls.push_back("call " + contact.userName); }
    // Writes for example "profile bob offer-add Athens", or "profile bob Stored" without the
    // offer. The city shows which of several records for a name was passed; an empty one leaves a
    // trailing blank.
    void ShowContactProfile(const TContact& contact, bool bOfferAdd) override
    {
        calls.push_back("profile " + contact.userName + (bOfferAdd ? " offer-add" : "") + " " + contact.city);
    }
    bool IsContactProfileVisible() override { return bProfileVisible; }
    void CloseContactProfileDialog() override { calls.push_back("close profile"); }
    void GetOwnProfile(TContact& contact) override { contact = own; }

    std::vector<std::string> calls;
    bool bProfileVisible = false;
    TContact own;
};

// The add-contact dialog's owner: the search owner's record, a context
// the test sets, and the add results it was asked to show ("<query id>
// <status> <result or ->").
class CRecordingAddContactOwner : public CRecordingSearchOwner, public IAddContactOwner
{
public:
    // This and the forwards below name the recording base explicitly: an unqualified call would
    // call itself. Calls through either base class end in the same calls list.
    void AskAddContact(const TContact& contact) override { CRecordingSearchOwner::AskAddContact(contact); }
    void CallContact(const TContact& contact) override { CRecordingSearchOwner::CallContact(contact); }
    void ShowContactProfile(const TContact& contact, bool bOfferAdd) override
    {
        CRecordingSearchOwner::ShowContactProfile(contact, bOfferAdd);
    }
    bool IsContactProfileVisible() override { return CRecordingSearchOwner::IsContactProfileVisible(); }
    void CloseContactProfileDialog() override { CRecordingSearchOwner::CloseContactProfileDialog(); }
    void GetOwnProfile(TContact& contact) override { CRecordingSearchOwner::GetOwnProfile(contact); }

    // The context is handed out once: a second call returns None until the test sets it again.
    EContext TakeAddContactContext() override { return std::exchange(context, EContext::None); }
    CVoipCommonTypes::ECountry GetHomeCountry() override { return CVoipCommonTypes::ECountry(276); }
    void ShowAddContactResult(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) override
    {
        // The query id is in the high word and the status in the low word. Query 7 with status 0
        // and result code 3 gives "7 0 3"; with no answer, or an answer without a result, it gives
        // "7 0 -".
        results.push_back(std::to_string(Platform::HIWORD(wParam)) + " " + std::to_string(Platform::LOWORD(wParam)) + " "
            + (pAnswer != nullptr && pAnswer->HasResultV1 ? std::to_string(pAnswer->ResultV1.uiResultCode) : "-"));
    }

    EContext context = EContext::None;
    std::vector<std::string> results;
};

class CRecordingContactsImport : public IContactsImport
{
public:
    // The object is the installed importer for as long as it lives, so it must exist before the
    // dialog under test starts an import.
    CRecordingContactsImport() { SetContactsImport(this); }
    ~CRecordingContactsImport() override { SetContactsImport(nullptr); }
    void StartImport(int iMode, const std::string& sInvitationAddress) override
    {
        starts.push_back(std::to_string(iMode) + " " + sInvitationAddress);
    }
    std::vector<std::string> starts;
};

// A user of the directory as the service describes one.
inline CVoipSignalingMessageV2::IEUserInfoV2 FoundUser(const std::string& sUserName, const std::string& sDisplayName = {})
{
    CVoipSignalingMessageV2::IEUserInfoV2 user;
    user.uiContactKind = 1;
    user.sUsername = sUserName;
    user.sDisplayName = sDisplayName;
    return user;
}

// An answer of the service: result, reason and the users it carries (a
// list for several).
inline std::unique_ptr<TKernelMessagePayload> SearchAnswer(
    uint16_t uiResult, uint32_t uiReason, const std::vector<CVoipSignalingMessageV2::IEUserInfoV2>& users)
{
    auto pPayload = std::make_unique<TKernelMessagePayload>();
    pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
    // The payload owns the message; this reference stays good when the payload is returned,
    // because only the pointer to it moves.
    CVoipSignalingMessageV2& message = *pPayload->pMessage;
    message.HasResultV1 = true;
    message.ResultV1.uiResultCode = uiResult;
    message.ResultV1.uiResultDetail = uiReason;
    // One user goes into the single field with its flag, several go through AddUserInfoV2. With no
    // users the loop adds nothing, and the answer carries just the result.
    if (users.size() == 1) {
        message.HasUserInfoV2 = true;
        message.UserInfoV2 = users.front();
    } else {
        for (const auto& user : users)
            message.AddUserInfoV2(user);
    }
    return pPayload;
}

} // namespace Zeq::Ng

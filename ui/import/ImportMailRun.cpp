// Invitation mails of the import dialog (Tell-a-Friend) and the hidden
// Tell-a-Friend search.
#include "client/kernel/TranslatedStrings.h"
#include "ui/app/base/AppTexts.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportRunText.h"
#include "ui/import/ImportTextIds.h"
#include "util/LabelSettings.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

constexpr uint32_t IDS_INVALID_ADDRESS = 224;
constexpr uint32_t IDS_SENDING_MAIL = 556;
constexpr uint32_t IDS_SERVER_ERROR = 557;
constexpr uint32_t IDS_UNKNOWN_REASON = 559;

constexpr const char* kMailTemplate = "EEmailTellAFriendDefault";
// A result code other than this one, including the 0 used for an answer without a result, ends the
// mail run in OnMailResult.
constexpr uint16_t kMailSent = 1;

// The service splits the parameters at ';' and '=': a value carries
// neither, and no markup of its own.
std::string EscapeMailValue(const std::string& sText)
{
    // One pass over the source, so the '&' of an entity just written is not escaped again: "a<b"
    // gives "a&lt;b" and not "a&amp;lt;b". Bytes outside the six cases pass unchanged, which keeps
    // UTF-8 text whole.
    std::string sOut;
    for (const char c : sText) {
        switch (c) {
        case '&': sOut += "&amp;"; break;
        case '<': sOut += "&lt;"; break;
        case '>': sOut += "&gt;"; break;
        case '"': sOut += "&quot;"; break;
        case ';': sOut += "&#59;"; break;
        case '=': sOut += "&#61;"; break;
        default: sOut += c; break;
        }
    }
    return sOut;
}

bool IsMailableAddress(const std::string& sAddress)
{
    for (const char c : sAddress) {
        // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20. The
        // cast leaves such bytes to IsValidEmailAddress.
        const auto uc = static_cast<unsigned char>(c);
        if (c == ';' || c == '=' || c == ' ' || uc < 0x20 || uc == 0x7F)
            return false;
    }
    return IsValidEmailAddress(sAddress);
}

// The result codes that share the text IDS_SERVER_ERROR. OnMailResult tests 7 separately, and a
// code in neither group is shown to the user as a number.
bool IsServerFailure(uint32_t uiResult)
{
    return uiResult == 4 || uiResult == 5 || uiResult == 14 || uiResult == 16 || uiResult == 29;
}

} // namespace

// The element's text fields are only numbered, so this order alone says which is which: user name,
// e-mail, template, parameters.
CVoipSignalingMessageV2::IEMailRequestV1 ToMailRequestElement(const TMailRequest& request)
{
    CVoipSignalingMessageV2::IEMailRequestV1 element;
    element.sFirstText = request.sUserName;
    element.sSecondText = request.sEmail;
    element.sThirdText = request.sTemplate;
    element.sFourthText = request.sParameters;
    element.iValue = request.iValue;
    element.uiValue = request.uiProductNumber;
    return element;
}

// On a refused address it returns false and leaves sParameters as it was.
bool CImportRun::MakeMailParameters(
    const std::string& sFrom, const std::string& sTo, const std::string& sBody, std::string& sParameters)
{
    if (!IsMailableAddress(sTo))
        return false;
    std::string sEscapedBody = EscapeMailValue(sBody);
    // The line breaks are replaced after the escaping; the other way round the tag's own brackets
    // would be escaped too. "Hi\r\nthere" becomes "Hi<BR>there", while a lone '\n' stays as it is.
    ReplaceAll(sEscapedBody, "\r\n", "<BR>");
    sParameters = "from=" + EscapeMailValue(sFrom) + ";to=" + sTo + ";body=" + sEscapedBody;
    return true;
}

void CImportRun::StartMailRun()
{
    if (!m_message.bSend) {
        m_host.PostClose();
        return;
    }
    // Each run starts at the first invitation again, so an address whose mail failed earlier gets
    // another try, and m_mailed keeps the delivered ones from going out twice.
    m_uiMailCursor = 0;
    SendNextMail();
}

// Sends at most one mail; OnMailResult calls it again after each success, so the list is worked
// through one answer at a time. Returns false when no request went out, and the dialog is then
// told to close.
bool CImportRun::SendNextMail()
{
    const CTextList& invitations = m_lists[kInvitations];
    while (m_uiMailCursor < invitations.size()
        && (Contains(m_lists[kToAdd], invitations[m_uiMailCursor]) || m_mailed.contains(invitations[m_uiMailCursor])))
        ++m_uiMailCursor;
    if (m_uiMailCursor >= invitations.size()) {
        FinishBusy();
        m_host.PostClose();
        return false;
    }
    TMailRequest request;
    request.sUserName = m_owner.sUserName;
    request.sEmail = m_owner.sEmail;
    request.sTemplate = kMailTemplate;
    const std::string& sFrom = m_owner.sDisplayName.empty() ? m_owner.sUserName : m_owner.sDisplayName;
    if (!MakeMailParameters(sFrom, invitations[m_uiMailCursor], m_message.sText, request.sParameters)) {
        // The busy dialog ends before the close, so no modal loop is left
        // waiting under a closed dialog.
        FinishBusy();
        m_host.ShowMessage(LoadTranslatedString(IDS_INVALID_ADDRESS));
        m_host.PostClose();
        return false;
    }
    request.iValue = 0;
    request.uiProductNumber = uint16_t(GetQevProductNumber());
    // OnMailResult drops an answer while this flag is down, so it goes up before the request
    // leaves.
    m_bMailPending = true;
    m_host.SetTimer(
        EImportContactsTimer::MailRequestTimer, GetTimerIntervalMs(EImportContactsTimer::MailRequestTimer));
    m_host.SendMailRequest(request);
    ShowBusyOnce(IDS_SENDING_MAIL);
    return true;
}

void CImportRun::OnMailResult(const CVoipSignalingMessageV2* pAnswer)
{
    // This also drops an answer that comes after OnMailTimer gave up, or after the dialog moved to
    // a mode that sends no mail.
    if (pAnswer == nullptr || !m_bMailPending || (m_eMode != EMode::TellAFriend && m_eMode != EMode::EmailCall))
        return;
    m_host.KillTimer(EImportContactsTimer::MailRequestTimer);
    m_bMailPending = false;
    const uint32_t uiResult = pAnswer->HasResultV1 ? pAnswer->ResultV1.uiResultCode : 0;
    // The cursor still points at the address just answered, so it is recorded before the cursor
    // moves on. The size is checked again because the list is not locked while the mail is out.
    if (uiResult == kMailSent && m_uiMailCursor < m_lists[kInvitations].size())
        m_mailed.insert(m_lists[kInvitations][m_uiMailCursor]);
    ++m_uiMailCursor;
    if (uiResult == kMailSent) {
        SendNextMail();
        return;
    }
    // The page keeps the text as the user wrote it; the next "Next >" runs again.
    FinishBusy();
    if (IsServerFailure(uiResult))
        m_host.ShowMessage(LoadTranslatedString(IDS_SERVER_ERROR));
    else if (uiResult == 7)
        m_host.ShowMessage(LoadTranslatedString(IDS_NOT_LOGGED_ON_IMPORT));
    else
        m_host.ShowMessage(FormatTranslatedString(IDS_UNKNOWN_REASON, int(uiResult)));
}

void CImportRun::OnMailTimer()
{
    if (!m_bMailPending)
        return;
    // With the flag down, an answer that still arrives is ignored. The timer is a one-shot and
    // needs no kill here.
    m_bMailPending = false;
    FinishBusy();
    m_host.CancelMailRequest();
    m_host.ShowMessage(LoadTranslatedString(IDS_SERVER_ERROR));
}

// The address is kept in every mode, but only an active hidden run goes on to search for it.
void CImportRun::SetTellAFriendAddress(const std::string& sAddress)
{
    m_sTellAFriendAddress = sAddress;
    if (m_eMode != EMode::TellAFriendHidden || !m_bActive)
        return;
    if (CountCharacters(sAddress) >= 3) {
        // m_uiSearchQueryId holds a single query, so the earlier search is cancelled before its id
        // is overwritten.
        CancelSearch();
        CVoipSignalingMessageV2::IESearchInfoV2 search;
        search.sText1 = sAddress;
        search.uiValue1 = 0;
        search.uiValue2 = 0;
        search.uiByte = 0;
        search.iValue1 = 0;
        search.iValue2 = -1;
        m_host.SearchUsers(m_uiSearchQueryId, search);
    }
    // This does not depend on the search: "ab" is too short to be searched for, yet the stored key
    // is deleted. An empty address leaves the key alone.
    if (!sAddress.empty()) {
        CRegistryKey key;
        if (key.OpenAppSubKey("", true))
            key.DeleteSubKey("TellAfriend");
    }
}

} // namespace Zeq::Ng

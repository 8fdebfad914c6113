// The import dialog as a number picker of the SMS and direct-call panes.
#include "client/kernel/TranslatedStrings.h"
#include "countries/PhoneNumber.h"
#include "ui/import/ImportRun.h"
#include "ui/import/ImportRunText.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

// Counted on the cleaned text, so blanks do not help a number over the limit: "12" is refused.
constexpr size_t kShortestNumber = 3;

// The form in which numbers are compared and shown. Blanks are taken out, so "+49 170 111" and
// "+49170111" count as one number.
std::string CleanedNumber(const std::string& sNumber)
{
    std::string sDigits;
    CleanPhoneNumber(sNumber, &sDigits, nullptr, true);
    sDigits.erase(std::remove(sDigits.begin(), sDigits.end(), ' '), sDigits.end());
    return sDigits;
}

std::string NameOf(const TContact& contact)
{
    std::string sName;
    FormatContactDescription(sName, contact, "FMLC");
    return sName;
}

} // namespace

// The two targets are kept apart, and ReturnPicks chooses between them by the mode.
void CImportRun::SetSmsTarget(Platform::HWND hWnd, Platform::UINT uiMsg)
{
    m_hSmsTarget = hWnd;
    m_uiSmsTargetMsg = uiMsg;
}

void CImportRun::SetDirectCallTarget(Platform::HWND hWnd, Platform::UINT uiMsg)
{
    m_hDirectCallTarget = hWnd;
    m_uiDirectCallTargetMsg = uiMsg;
}

// Adds an unticked row and returns true, or returns false for a number that is too short or
// already listed. The number alone decides, so the first contact listed with it keeps it.
bool CImportRun::ListPickNumber(const std::string& sName, const std::string& sNumber, EImportImage eImage)
{
    const std::string sCleaned = CleanedNumber(sNumber);
    if (sCleaned.size() < kShortestNumber)
        return false;
    for (const TImportRow& row : m_rows) {
        // A row is either a bare number or "Name <number>", so both forms are compared.
        if (row.sText == sCleaned || BracketedValue(row.sText) == sCleaned)
            return false;
    }
    TImportRow row;
    row.sText = sName.empty() ? sCleaned : sName + " <" + sCleaned + ">";
    row.eImage = eImage;
    AddRow(std::move(row));
    UpdateCount();
    return true;
}

// Works in two ways. With bAll it rebuilds the list from the contacts and ignores the name and
// number passed in; without it, it adds that one number as a ticked row and keeps the rest.
void CImportRun::FillSmsNumbers(const std::string& sName, const std::string& sNumber, bool bAll)
{
    if (!bAll) {
        const std::string sCleaned = CleanedNumber(sNumber);
        if (sName.empty() || sCleaned.size() < kShortestNumber)
            return;
        const std::string sText = sName + " <" + sCleaned + ">";
        for (const TImportRow& row : m_rows) {
            if (row.sText == sText || BracketedValue(row.sText) == sCleaned)
                return;
        }
        TImportRow row;
        row.sText = sText;
        row.eImage = EImportImage::Mobile;
        // Ticked on arrival, so the number is among the picks without a click by the user.
        row.bTicked = true;
        AddRow(std::move(row));
        UpdateCount();
        return;
    }
    // The rows are about to be replaced, so picks made from the old ones must not survive them.
    m_lists[kSmsPicks].clear();
    // Stays set until the new rows are sorted; a return added in between would leave the list
    // marked as filling.
    m_list.bFilling = true;
    ClearRows();
    for (const TContact& contact : m_host.GetContacts()) {
        const std::string sContactName = NameOf(contact);
        // An Outlook contact gives one mobile number through GetMobileNumber. The others are read
        // slot by slot and can give several rows.
        if (contact.kind == TContact::kOutlook) {
            std::string sMobile;
            if (contact.GetMobileNumber(&sMobile, nullptr))
                ListPickNumber(sContactName, sMobile, EImportImage::Mobile);
            continue;
        }
        for (int i = 0; i < TContact::kNumberSlots; ++i) {
            if (contact.numberTypes[size_t(i)] == TContact::kTypeMobile)
                ListPickNumber(sContactName, contact.numbers[size_t(i)], EImportImage::Mobile);
        }
    }
    SortRows(false);
    m_list.bFilling = false;
}

// Takes home, office and mobile numbers, where the SMS list takes mobiles only. The image tells a
// mobile from the other two.
void CImportRun::FillDirectCallNumbers()
{
    m_lists[kDirectCallPicks].clear();
    m_list.bFilling = true;
    ClearRows();
    for (const TContact& contact : m_host.GetContacts()) {
        const std::string sContactName = NameOf(contact);
        for (int i = 0; i < TContact::kNumberSlots; ++i) {
            const int32_t iType = contact.numberTypes[size_t(i)];
            if (iType == TContact::kTypeHome || iType == TContact::kTypeOffice || iType == TContact::kTypeMobile)
                ListPickNumber(sContactName, contact.numbers[size_t(i)],
                    iType == TContact::kTypeMobile ? EImportImage::Mobile : EImportImage::PhoneEntry);
        }
    }
    SortRows(m_eMode != EMode::DirectCallContacts);
    m_list.bFilling = false;
}

void CImportRun::TakeAddedContact(uint64_t wParam, const CVoipSignalingMessageV2* pAnswer)
{
    constexpr uint16_t kAnswered = 0;
    constexpr uint16_t kAdded = 1;
    // Only the low sixteen bits of wParam are read as the status. A status or result other than
    // the expected one, a null answer or another mode leaves the list unchanged.
    if (m_eMode != EMode::SmsContacts || uint16_t(wParam & 0xFFFF) != kAnswered || pAnswer == nullptr
        || !pAnswer->HasResultV1 || pAnswer->ResultV1.uiResultCode != kAdded)
        return;
    // A phone contact's answer names it by the user-name element with its
    // numbers apart, an account's by its user information.
    std::string sName;
    decltype(CVoipSignalingMessageV2::IEPhoneNrInfoV1::aPhoneNumbers) numbers {};
    // The user name decides which part is read. If it comes without its numbers, none are added,
    // even when the user information has some.
    if (pAnswer->HasUsernameV1) {
        sName = pAnswer->UsernameV1.sUsername;
        if (pAnswer->HasPhoneNrInfoV1)
            numbers = pAnswer->PhoneNrInfoV1.aPhoneNumbers;
    } else if (pAnswer->HasUserInfoV2) {
        sName = pAnswer->UserInfoV2.sUsername;
        numbers = pAnswer->UserInfoV2.aPhoneNumbers;
    }
    for (const TPhoneNr& number : numbers) {
        // FillSmsNumbers drops numbers that are too short or already listed, so none of that is
        // checked here.
        if (number.eType == CVoipSignalingMessageV2::pntMobile)
            FillSmsNumbers(sName, number.sNumber, false);
    }
}

void CImportRun::ReturnPicks()
{
    const bool bSms = m_eMode == EMode::SmsContacts;
    CTextList& picks = m_lists[bSms ? kSmsPicks : kDirectCallPicks];
    const std::string sSeparatorText = m_host.GetListSeparator();
    // Only the first character counts, so "; " joins with ';'. An empty separator falls back to a
    // comma.
    const char cSeparator = sSeparatorText.empty() ? ',' : sSeparatorText.front();
    std::string sResult;
    for (size_t i = 0; i < picks.size(); ++i) {
        sResult += picks[i];
        // The separator is written only ahead of a pick that has text: "A", "" and "B" give "A;B",
        // not "A;;B".
        if (i + 1 < picks.size() && !picks[i + 1].empty())
            sResult += cSeparator;
    }
    picks.clear();
    const Platform::HWND hTarget = bSms ? m_hSmsTarget : m_hDirectCallTarget;
    const Platform::UINT uiMsg = bSms ? m_uiSmsTargetMsg : m_uiDirectCallTargetMsg;
    // Without a registered window and message the text is dropped, but the dialog still closes.
    if (hTarget != Platform::kNoWindow && uiMsg != 0)
        m_host.SendPicks(hTarget, uiMsg, sResult);
    m_host.PostClose();
}

} // namespace Zeq::Ng

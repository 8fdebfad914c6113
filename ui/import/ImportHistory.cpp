// The import dialog's history in the registry: addresses known not to be
// users, kept for two days, and the profile values of the Messenger offers.
#include <cstdio>

#include "ui/import/ImportRun.h"
#include "ui/import/ImportRunText.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

using namespace ImportText;

namespace {

using EMode = EImportContactsMode;

constexpr const char* kProfileSection = "Contacts";
constexpr const char* kInsertDate = "InsertDate";
constexpr const char* kEmptySlot = "<empty>";
// Below the number of any day in 2006, the first being 20060101. Dates up to the end of 2005 fail
// the test against it and are never checked for age.
constexpr long kOldestDate = 20060000;
constexpr int kResetDays = 2;

std::string SlotName(size_t uiSlot)
{
    return "NonVoipList_" + std::to_string(uiSlot);
}

struct tm LocalTime(std::time_t tNow)
{
    struct tm local {};
    localtime_r(&tNow, &local);
    return local;
}

// Year, month and day become one number, month and day with two places each: 16 December 2026
// gives 2026 * 10000 + 12 * 100 + 16 = 20261216.
std::string DateText(std::time_t tNow)
{
    const struct tm local = LocalTime(tNow);
    return std::to_string((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

// Digits only, as the date number; 0 when it is none.
long ParseDate(const std::string& sText)
{
    // At most nine digits are taken, so the value stays under 1000000000 and fits a 32-bit long.
    if (sText.empty() || sText.size() > 9)
        return 0;
    long lValue = 0;
    for (const char c : sText) {
        if (c < '0' || c > '9')
            return 0;
        lValue = lValue * 10 + (c - '0');
    }
    return lValue;
}

} // namespace

bool CImportRun::IsMsnMode() const
{
    return m_eMode == EMode::ImportMsnSemiAutomatic || m_eMode == EMode::ImportMsnManual
        || m_eMode == EMode::ImportMsnAutomatic;
}

// The path depends on the current mode, so it is only right once the mode is set. Outlook has its
// own key; any other mode gets the Messenger one.
std::string CImportRun::GetHistoryPath() const
{
    return "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName(true) + "\\Contacts\\"
        + (m_eMode == EMode::ImportOutlook ? "OutlookContacts" : "MsnContacts");
}

// Keeps the values of several users apart: for user \"me\" the name ends in \"_me\". Without a
// user name the plain name is used.
std::string CImportRun::ProfileName(const char* pszName) const
{
    return m_owner.sUserName.empty() ? std::string(pszName) : std::string(pszName) + "_" + m_owner.sUserName;
}

int32_t CImportRun::ReadProfileInt(const std::string& sName) const
{
    return AppRegGetInt(kProfileSection, sName, 0);
}

void CImportRun::WriteProfileInt(const std::string& sName, int32_t iValue) const
{
    AppRegWriteDword(kProfileSection, sName, uint32_t(iValue));
}

// The value is set on the first call, before the user has decided anything, so the offer is made
// once. True means that the dialog is already closing and the caller should stop.
bool CImportRun::ReadAndSetDoNotImport()
{
    const std::string sName = ProfileName("DoNotImportMsnContactsAgain");
    if (ReadProfileInt(sName) == 1) {
        m_host.PostClose();
        return true;
    }
    WriteProfileInt(sName, 1);
    return false;
}

void CImportRun::LoadImportHistory()
{
    if (!IsMsnMode() && m_eMode != EMode::ImportOutlook)
        return;
    const CRegKey root = GetAppCurrentUserKey();
    const std::string sPath = GetHistoryPath();
    const std::time_t tNow = m_now ? m_now() : std::time(nullptr);
    const std::string sDate = RegReadString(root, sPath, kInsertDate, "");
    if (sDate.empty()) {
        // A new history: nothing is known yet.
        RegWriteString(root, sPath, kInsertDate, DateText(tNow));
        m_uiHistoryCount = 0;
        return;
    }
    if (const long lDate = ParseDate(sDate); lDate > kOldestDate) {
        struct tm midnight {};
        midnight.tm_year = int(lDate / 10000) - 1900;
        midnight.tm_mon = int(lDate / 100 % 100) - 1;
        midnight.tm_mday = int(lDate % 100);
        // Lets mktime find out whether summer time applied on that day.
        midnight.tm_isdst = -1;
        const std::time_t tStart = mktime(&midnight);
        // Whole days are counted from midnight of the stored day. At noon on the 16th, the 14th is
        // 60 hours back, which gives 2 and a reset; the 15th is 36 hours back, gives 1 and is
        // kept. A date mktime cannot convert leaves the history alone.
        if (tStart != std::time_t(-1) && (tNow - tStart) / 86400 >= kResetDays) {
            // The date lies under the same key as the addresses, so it has to be written after the
            // delete.
            RegDeleteKeyRecursive(root, sPath);
            RegWriteString(root, sPath, kInsertDate, DateText(tNow));
            m_uiHistoryCount = 0;
            return;
        }
    }
    m_uiHistoryCount = 0;
    CTextList& known = m_lists[kKnownNonUsers];
    while (m_uiHistoryCount < kMaxHistoryEntries) {
        std::string sAddress = RegReadString(root, sPath, SlotName(m_uiHistoryCount), "");
        // A missing slot and an empty one read alike and both end the list, so the slots must be
        // numbered without gaps.
        if (sAddress.empty())
            break;
        known.push_back(std::move(sAddress));
        ++m_uiHistoryCount;
    }
}

void CImportRun::RecordNonVoipAddress(int iKind, const std::string& sAddress)
{
    // When the history is full a new address is dropped; older ones are not pushed out.
    if (iKind != 3 || Contains(m_lists[kKnownNonUsers], sAddress) || m_uiHistoryCount >= kMaxHistoryEntries)
        return;
    // The count is also the number of the next free slot. It moves on only after a successful
    // write, as a skipped slot would end the next loading early.
    if (RegWriteString(GetAppCurrentUserKey(), GetHistoryPath(), SlotName(m_uiHistoryCount), sAddress))
        ++m_uiHistoryCount;
}

void CImportRun::ForgetNonVoipAddress(int iKind, const std::string& sAddress)
{
    if (iKind != 3 || !Contains(m_lists[kKnownNonUsers], sAddress))
        return;
    const CRegKey root = GetAppCurrentUserKey();
    const std::string sPath = GetHistoryPath();
    // Only the stored slot changes, and the first match ends the search. The count stays, since
    // the slot is still in use.
    for (size_t i = 0; i < m_uiHistoryCount; ++i) {
        if (RegReadString(root, sPath, SlotName(i), "") == sAddress) {
            // "<empty>" keeps the numbering free of gaps.
            RegWriteString(root, sPath, SlotName(i), kEmptySlot);
            return;
        }
    }
}

} // namespace Zeq::Ng

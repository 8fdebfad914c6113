// The texts a call shows: status, end cause, duration, start time, the
// other party's display name and the charges, from the string table in the
// user's language.
#include <ctime>

#include "client/calls/CallTexts.h"

#include "client/calls/Call.h"
#include "client/kernel/MoneyAmount.h"
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Causes whose text depends on where the call was ended.
constexpr TEndCauseTexts kByLocation[] = {
    {1, 506, 507, 508},
    {4, 513, 514, 515},
    {21, 518, 517, 519},
    {22, 521, 520, 522},
    {23, 524, 523, 525},
    {25, 529, 528, 530},
    {26, 532, 531, 533},
    {27, 537, 538, 536},
    {31, 589, 590, 591},
};

// One end cause with a text id per direction. Causes whose text ignores the direction carry the
// same id twice, as {8, 516, 516} does, so the lookup needs no special case for them.
struct TByCause
{
    int32_t iCause;
    uint32_t uiIncoming;
    uint32_t uiOutgoing;
};

// Causes with one text, or one per direction.
constexpr TByCause kByCause[] = {
    {2, 509, 510},
    {3, 512, 511},
    {6, 413, 413},
    {7, 412, 412},
    {19, 412, 412},
    {20, 412, 412},
    {8, 516, 516},
    {16, 516, 516},
    {17, 516, 516},
    {18, 516, 516},
    {9, 414, 414},
    {10, 515, 515},
    {12, 515, 515},
    {13, 515, 515},
    {14, 515, 515},
    {15, 515, 515},
    {11, 494, 494},
    {24, 527, 526},
    {28, 542, 542},
    {29, 543, 543},
    {30, 565, 565},
    {34, 334, 334},
    {38, 651, 651},
    {47, 934, 934},
    {85, 1009, 1009},
    {86, 512, 512},
};

} // namespace

namespace {

// Two digits of a field that localtime gives in 0..99.
bool IsTwoDigits(int iField)
{
    // The range matters because the callers cast the field to unsigned before padding it: a
    // negative value would turn into a huge number there.
    return iField >= 0 && iField <= 99;
}

// The local time as strftime writes "%H:%M:%S", or ", %d-%m-%Y %H:%M:%S"
// with the date: the digits by hand for the years of four digits (the
// history pane writes one of these for every row), strftime for any other.
std::string ClockText(const std::tm& local, bool bWithDate)
{
    // tm_year counts from 1900, so 126 stands for 2026.
    const int iYear = local.tm_year + 1900;
    // Any field outside its range sends the whole text to strftime, so both ways stay equal for
    // the values done by hand. tm_mon runs from 0, hence the + 1 here and below.
    if (iYear < 1000 || iYear > 9999 || !IsTwoDigits(local.tm_mday) || !IsTwoDigits(local.tm_mon + 1)
        || !IsTwoDigits(local.tm_hour) || !IsTwoDigits(local.tm_min) || !IsTwoDigits(local.tm_sec)) {
        char szText[64] = {};
        std::strftime(szText, sizeof szText, bWithDate ? ", %d-%m-%Y %H:%M:%S" : "%H:%M:%S", &local);
        return szText;
    }
    std::string sText;
    if (bWithDate) {
        sText += ", ";
        AppendZeroPadded(sText, static_cast<uint32_t>(local.tm_mday), 2);
        sText += '-';
        AppendZeroPadded(sText, static_cast<uint32_t>(local.tm_mon + 1), 2);
        sText += '-';
        AppendZeroPadded(sText, static_cast<uint32_t>(iYear), 4);
        sText += ' ';
    }
    AppendZeroPadded(sText, static_cast<uint32_t>(local.tm_hour), 2);
    sText += ':';
    AppendZeroPadded(sText, static_cast<uint32_t>(local.tm_min), 2);
    sText += ':';
    AppendZeroPadded(sText, static_cast<uint32_t>(local.tm_sec), 2);
    return sText;
}

} // namespace

// Each amount becomes a text of its own and an empty string stands for 0; the cases below then
// look only at which strings are filled. With the English table, fee 100000 and rate 20000 give
// "<rate> / Minute (connection fee: <fee>)". sFeeLabel and bLabelFirst count only for a fee
// without a rate; with both amounts the label is text 376 whatever the caller passed.
std::string FormatChargeText(uint64_t uiFee, uint64_t uiRate, bool bLabelFirst, const std::string& sFeeLabel)
{
    const std::string sFee = uiFee != 0 ? FormatMoneyAmount(static_cast<int64_t>(uiFee)) : std::string();
    const std::string sRate = uiRate != 0
        ? FormatTextWith("%s / %s", FormatMoneyAmount(static_cast<int64_t>(uiRate)), LoadTranslatedString(383))
        : std::string();
    if (!sFee.empty() && !sRate.empty())
        return FormatTextWith("%s (%s %s)", sRate, LoadTranslatedString(376), sFee);
    if (!sRate.empty())
        return sRate;
    if (!sFee.empty())
        return bLabelFirst ? FormatTextWith("%s %s", sFeeLabel, sFee) : FormatTextWith("%s %s", sFee, sFeeLabel);
    return {};
}

// uiDuration is read and may be written: a call that has ended without a stored duration gets one
// here, from its two ticks. A stored duration wins over a running call.
bool FormatDurationText(uint32_t& uiDuration, bool bRunning, uint32_t uiConnectTick, uint32_t uiEndTick,
    std::string& sText)
{
    uint32_t uiSeconds = uiDuration;
    if (uiSeconds == 0) {
        if (bRunning) {
            // The running time is not stored, so each call works it out anew and the text keeps
            // counting.
            uiSeconds = (Platform::GetTickCount() - uiConnectTick) / 1000;
        } else if (uiConnectTick != 0 && uiEndTick != 0) {
            // Whole seconds, the rest cut: ticks 1000 and 62500 store 61, and the next call shows
            // "00:01:01". The unsigned difference stays right when the tick count wraps between
            // the two. A tick of 0 means not set.
            uiDuration = (uiEndTick - uiConnectTick) / 1000;
            return false;
        }
    }
    // Also reached in the first second of a running call: 999 ms divide down to 0, and nothing
    // shows yet.
    if (uiSeconds == 0)
        return false;
    std::string sDuration;
    // 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "01:02:05". The hours
    // are not reduced, so 360000 seconds show as "100:00:00".
    AppendZeroPadded(sDuration, uiSeconds / 3600, 2);
    sDuration += ':';
    AppendZeroPadded(sDuration, uiSeconds / 60 % 60, 2);
    sDuration += ':';
    AppendZeroPadded(sDuration, uiSeconds % 60, 2);
    sText = std::move(sDuration);
    return true;
}

std::string FormatStartTimeText(std::time_t tStart, bool bTimeOnly, std::time_t tNow)
{
    // Both times are broken down in the local time zone, so "Today" changes at local midnight.
    std::tm start {};
    localtime_r(&tStart, &start);
    if (bTimeOnly)
        return ClockText(start, false);
    std::tm today {};
    localtime_r(&tNow, &today);
    const std::string sDate = ClockText(start, true);
    // Seven ids in a row from 282 on, Sunday first as in tm_wday: a Wednesday (3) loads 285.
    const std::string sWeekday = LoadTranslatedString(282 + static_cast<uint32_t>(start.tm_wday));
    // This has to come before the day comparisons, which look at the day of the month alone:
    // without it, 14 December of last year would show as today.
    if (start.tm_year != today.tm_year || start.tm_mon != today.tm_mon)
        return sWeekday + sDate;
    if (start.tm_mday == today.tm_mday)
        return LoadTranslatedString(191) + sDate;
    // Holds within one month only. On 1 December, 30 November has already left above with its
    // weekday.
    if (start.tm_mday + 1 == today.tm_mday)
        return LoadTranslatedString(192) + sDate;
    return sWeekday + sDate;
}

// Looks the cause up in the table by location, then in the table by direction, then in the switch;
// a cause found in none of them gets a general text by location. No cause stands in two of these
// places, so a new one needs a single entry.
std::string CCall::GetEndCauseText() const
{
    Lock lock;
    // Location 4 is this side, 2 and 5 are the other party, and any other value takes the third
    // text. Cause 1 at location 5 loads 507.
    const bool bHere = m_iEndLocation == 4;
    const bool bThere = m_iEndLocation == 2 || m_iEndLocation == 5;
    for (const TEndCauseTexts& row : kByLocation) {
        if (row.iCause == m_iEndCause)
            return LoadTranslatedString(bHere ? row.uiHere : bThere ? row.uiThere : row.uiOther);
    }
    for (const TByCause& row : kByCause) {
        // Any direction other than 1 takes the outgoing text: cause 2 loads 509 for direction 1
        // and 510 otherwise.
        if (row.iCause == m_iEndCause)
            return LoadTranslatedString(GetDirection() == 1 ? row.uiIncoming : row.uiOutgoing);
    }
    switch (m_iEndCause) {
    case 5:
        return FormatTranslatedString(415, GetWwwUrl());
    case 32:
        // This cause tells 5 apart from 2, so bThere does not fit: 4 loads 610, 5 loads 606, and 2
        // or anything else loads 611.
        if (bHere)
            return LoadTranslatedString(610);
        return LoadTranslatedString(m_iEndLocation == 5 ? 606 : 611);
    case 35:
        return LoadTranslatedString(996) + " (35)";
    default:
        break;
    }
    if (bHere)
        return LoadTranslatedString(416);
    if (bThere) {
        // The code is shown only for another party of type 3; -1 stands for no code.
        if (m_eOtherPartyType == 3 && m_iEndCauseSip != -1)
            return FormatTranslatedString(801, m_iEndCauseSip);
        return LoadTranslatedString(504);
    }
    return LoadTranslatedString(505);
}

std::string CCall::GetStatusText() const
{
    // GetEndCauseText takes the same lock again for stFinal, so the lock has to let one thread
    // enter twice.
    Lock lock;
    switch (m_eState) {
    case stFinal:
        return LoadTranslatedString(435) + " (" + GetEndCauseText() + ")";
    case stLocalStarting:
    case stRemoteStarting:
    case stLocalAccepted:
        return LoadTranslatedString(426);
    case stRemoteAccepted:
        return LoadTranslatedString(427);
    case stLocalRinging:
        return LoadTranslatedString(428);
    case stRemoteRinging:
        return LoadTranslatedString(429);
    case stConnected:
        return LoadTranslatedString(430);
    case stLocalHeld:
        return LoadTranslatedString(431);
    case stRemoteHeld:
        return LoadTranslatedString(432);
    case stLocalAndRemoteHeld:
        return LoadTranslatedString(433);
    case stLocalEnding:
        return LoadTranslatedString(434);
    // stNull ends here too and has no text.
    default:
        return {};
    }
}

// Not const, since the formatting may store the duration of an ended call in m_uiDuration.
bool CCall::GetDurationText(std::string& sText)
{
    Lock lock;
    return FormatDurationText(m_uiDuration, IsConnectedOrHeld(), m_uiConnectTick, m_uiEndTick, sText);
}

std::string CCall::GetStartTimeText(bool bTimeOnly, std::time_t tNow) const
{
    Lock lock;
    return FormatStartTimeText(m_tCallStart, bTimeOnly, tNow);
}

// sText is written only on the ways that return true, so a caller's old text survives a false.
bool CCall::GetChargeText(std::string& sText) const
{
    Lock lock;
    if (m_bChargeInfoKnown) {
        // Known charges show in these states only; a call that is still starting, rings here or is
        // on hold gives false.
        switch (m_eState) {
        case stRemoteRinging:
        case stConnected:
        case stRemoteAccepted:
        case stLocalEnding:
        case stFinal:
            break;
        default:
            return false;
        }
        const uint64_t uiFee = m_tChargeInfo.uiFirst;
        const uint64_t uiRate = m_tChargeInfo.uiSecond;
        // m_bOverruleForwarding makes the call free whatever the amounts say.
        if (m_bOverruleForwarding || (uiFee == 0 && uiRate == 0))
            sText = LoadTranslatedString(196);
        else
            sText = FormatChargeText(uiFee, uiRate, false, LoadTranslatedString(749));
    } else if (m_eCallType == 3 || m_eCallType == 4) {
        // Without charge information these two call types count as free, in any state.
        sText = LoadTranslatedString(196);
    } else {
        return false;
    }
    // Added to the free text as well as to amounts, since both branches meet here.
    if (m_bFairUseExceeded)
        sText += LoadTranslatedString(602);
    return true;
}

bool CCall::GetAlternativeChargeText(std::string& sText) const
{
    Lock lock;
    if (!m_bAlternativeChargeKnown)
        return false;
    const std::string sCharge = FormatChargeText(
        m_tAlternativeCharge.uiFirst, m_tAlternativeCharge.uiSecond, true, LoadTranslatedString(376));
    // Fee and rate are both 0: there is nothing to compare with, and sText stays as it was.
    if (sCharge.empty())
        return false;
    sText = FormatTranslatedString(861, m_tAlternativeCharge.sText, sCharge);
    return true;
}

std::string CCall::GetDisplayName() const
{
    Lock lock;
    // A hidden name is skipped, not erased: the number takes its place, and without a number the
    // call id.
    if (!m_sName.empty() && !m_bNameHidden)
        return m_sName;
    if (!m_sNumber.empty())
        return m_sNumber;
    return "Callid " + std::to_string(GetCallId());
}

} // namespace Zeq::Ng

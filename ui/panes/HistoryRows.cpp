/*
 * Turns calls, queued messages, SMS records and phone-to-phone calls into history rows: title,
 * time line, sort time, icon and up to two lines of HTML status. Status texts are split into lines
 * first and turned into HTML afterwards, so a link has to stay whole within one line. Text is
 * escaped except for a link that passes FindServiceLink, and a link made here is added after the
 * escaping, so its markup survives. End causes decide the icon, the mark for a low balance and
 * whether a link to the error page is added.
 */
#include "ui/panes/HistoryRows.h"

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/QueuedMessage.h"
#include "client/stores/SmsRecord.h"
#include "desktop/translation/TranslatedStrings.h"
#include "platform/web/WebRequest.h"
#include "ui/app/base/AppTexts.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/panes/CallStatusText.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_PRIVATE_NUMBER = 456;
constexpr uint32_t IDS_DURATION = 597;
constexpr uint32_t IDS_PHONE_TO_PHONE = 617;
constexpr uint32_t IDS_MORE_INFO = 681;
constexpr int32_t kDirectionIncoming = 1;
constexpr int32_t kDirectionOutgoing = 2;
constexpr int32_t kEndCauseBalanceTooLow = 5;
constexpr int32_t kEndCauseUnknownDuration = 22;
constexpr int32_t kSmsCallType = 10;
constexpr int32_t kSmsEndLocation = 2;
constexpr int32_t kClick2CallCallType = 11;

// The address of a link part: after "<a href=", up to a blank or '>',
// without quotes.
std::string LinkUrl(std::string_view sLink)
{
    // The caller must pass a link that begins with kLinkStart, as FindLinkPart's result does here;
    // a shorter text would make substr throw.
    std::string_view sRest = sLink.substr(kLinkStart.size());
    const size_t uiEnd = sRest.find_first_of(" >");
    sRest = sRest.substr(0, uiEnd);
    // Quotes come off only as a matching pair. The size check keeps a single quote character from
    // counting as both ends.
    if (sRest.size() >= 2 && (sRest.front() == '"' || sRest.front() == '\'') && sRest.back() == sRest.front())
        sRest = sRest.substr(1, sRest.size() - 2);
    return std::string(sRest);
}

// A link of the text that the service sent and may stay a link: to the
// service, with no markup inside but its own.
bool FindServiceLink(std::string_view sText, IHistoryRowContext& context, size_t& uiStart, size_t& uiLength)
{
    if (!FindLinkPart(sText, uiStart, uiLength))
        return false;
    const std::string_view sLink = sText.substr(uiStart, uiLength);
    // The search starts at 1 to pass over the link's own opening bracket. The next bracket must be
    // the one that starts the end tag; if it comes earlier, there is other markup inside and the
    // link is refused, so OutcomeHtml escapes it as plain text.
    return sLink.find('<', 1) == sLink.size() - kLinkEnd.size() && context.IsServiceUrl(LinkUrl(sLink));
}

bool HasServiceLink(std::string_view sText, IHistoryRowContext& context)
{
    size_t uiStart = 0;
    size_t uiLength = 0;
    return FindServiceLink(sText, context, uiStart, uiLength);
}

void SetOutcome(THistoryRow& row, std::string_view sText, char cSeparator, IHistoryRowContext& context)
{
    const TOutcomeLines lines = SplitOutcome(sText, cSeparator);
    row.sStatus = OutcomeHtml(lines.sStatus, context);
    row.sDetail = OutcomeHtml(lines.sDetail, context);
}

// The link goes behind the second line, or behind the first when the text
// has no second.
void SetOutcomeWithLink(
    THistoryRow& row, std::string_view sText, char cSeparator, const std::string& sLink, IHistoryRowContext& context)
{
    SetOutcome(row, sText, cSeparator, context);
    // Emptiness is tested after the split, so a text without a second part gets the link on its
    // status line. The reference lets one append serve both cases.
    std::string& sLine = row.sDetail.empty() ? row.sStatus : row.sDetail;
    sLine += " (" + sLink + ")";
}

// A text the service may have given a link already: split as it is, or
// given the error page's link.
void SetEndCauseOutcome(THistoryRow& row, std::string_view sText, int32_t iCallType, int32_t iEndCause,
    int32_t iEndLocation, IHistoryRowContext& context)
{
    // A link already in the text is kept as the only one; adding the error page's link as well
    // would give the row two.
    if (HasServiceLink(sText, context))
        SetOutcome(row, sText, '.', context);
    else
        SetOutcomeWithLink(row, sText, '.', FormatEndCauseLink(context, iCallType, iEndCause, iEndLocation), context);
}

std::string RelativeTime(int64_t iTime, IHistoryRowContext& context)
{
    // Times come in seconds and are wanted in milliseconds. The cast widens the current time
    // before it is multiplied, so the product cannot overflow a 32-bit type.
    return FormatRelativeDateTime(
        Platform::GetLocalTimeAt(iTime * 1000), Platform::GetLocalTimeAt(int64_t(context.Now()) * 1000));
}

} // namespace

// The separator stays with the first line and the character after it is dropped, taken to be a
// blank. "Busy. Try later" split at '.' has the dot at 4, so the lines are "Busy." and, from 6 on,
// "Try later". A text that ends with the separator gets an empty second line.
TOutcomeLines SplitOutcome(std::string_view sText, char cSeparator)
{
    size_t uiAt = sText.find(cSeparator);
    size_t uiLinkStart = 0;
    size_t uiLinkLength = 0;
    // A dot or comma inside a link, as in its address, must not cut the link in two. If the first
    // separator falls there, the search goes on behind the link.
    if (uiAt != std::string_view::npos && FindLinkPart(sText, uiLinkStart, uiLinkLength) && uiAt > uiLinkStart
        && uiAt < uiLinkStart + uiLinkLength)
        uiAt = sText.find(cSeparator, uiLinkStart + uiLinkLength);
    // With no separator left, or with one at the very start, the whole text becomes the first
    // line.
    if (uiAt == std::string_view::npos || uiAt == 0)
        return {std::string(sText), {}};
    const size_t uiRest = uiAt + 2;
    return {std::string(sText.substr(0, uiAt + 1)), uiRest < sText.size() ? std::string(sText.substr(uiRest)) : ""};
}

// Text around an accepted link is escaped piece by piece and the link is copied as it stands.
// Without one the whole text is escaped, so a refused link appears as readable characters.
std::string OutcomeHtml(std::string_view sText, IHistoryRowContext& context)
{
    size_t uiStart = 0;
    size_t uiLength = 0;
    if (!FindServiceLink(sText, context, uiStart, uiLength))
        return CHtmlDraw::Escape(sText);
    return CHtmlDraw::Escape(sText.substr(0, uiStart)) + std::string(sText.substr(uiStart, uiLength))
        + CHtmlDraw::Escape(sText.substr(uiStart + uiLength));
}

// The address is written without quotes, so a blank or '>' would end it. A failed SMS with end
// cause 5 gets "&calltype=10&cause=5&endlocation=2" after the user name and language.
std::string FormatEndCauseLink(IHistoryRowContext& context, int32_t iCallType, int32_t iEndCause, int32_t iEndLocation)
{
    // The user name is the only part a person chose: encoded, it cannot end
    // the address or the anchor.
    return std::string(kLinkStart) + context.GetErrorPageUrl() + "?username=" + Platform::UrlEncode(context.GetUserName())
        + "&language=" + std::to_string(context.GetLanguageId()) + "&calltype=" + std::to_string(iCallType)
        + "&cause=" + std::to_string(iEndCause) + "&endlocation=" + std::to_string(iEndLocation) + ">"
        + CHtmlDraw::Escape(LoadTranslatedString(IDS_MORE_INFO)) + std::string(kLinkEnd);
}

// Most icons come in pairs, with the incoming one right after the other: cause 2 gives 4, or 5
// when incoming, and an unlisted cause gives 6 or 7. Causes 7, 19 and 20 give 3 whatever the
// direction. Cause 1 gives 0 for outgoing, 1 for incoming and -1 for any other direction.
int32_t CallHistoryIcon(int32_t iDirection, int32_t iEndCause)
{
    const bool bIncoming = iDirection == kDirectionIncoming;
    int32_t iIcon = 6;
    switch (iEndCause) {
    case 1:
        return bIncoming ? 1 : (iDirection == kDirectionOutgoing ? 0 : -1);
    case 7:
    case 19:
    case 20:
        return 3;
    case 2:
        iIcon = 4;
        break;
    case 3:
    case 86:
        iIcon = 2;
        break;
    case 24:
        iIcon = 8;
        break;
    case 85:
        iIcon = 23;
        break;
    default:
        break;
    }
    return bIncoming ? iIcon + 1 : iIcon;
}

int32_t SmsHistoryIcon(const TSmsRecord& sms)
{
    // A message that was not sent from here has one icon whatever its state; the states below
    // count only for sent ones.
    if (sms.direction != TSmsRecord::kDirectionSent)
        return 15;
    switch (sms.state) {
    case TSmsRecord::kSent:
        return 18;
    case TSmsRecord::kFailed:
    case TSmsRecord::kCancelled:
        return 19;
    default:
        return 16;
    }
}

THistoryRow BuildCallRow(CCall& call, IHistoryRowContext& context)
{
    THistoryRow row;
    const std::string sNumber = call.GetNumber();
    const std::string sName = call.GetName();
    // The contact lookup is made only with a name, so a call that has just a number keeps an empty
    // contact and falls through to the number below.
    const std::string sContact = sName.empty() ? std::string() : context.GetContactDisplayName(sName);
    // The title prefers the contact's display name, then the call's name, and puts the number in
    // brackets behind it when there is one. With only one of them known it stands alone; with
    // neither a name nor a number the private-number text is used.
    if (sNumber.empty() && sName.empty())
        row.sTitle = LoadTranslatedString(IDS_PRIVATE_NUMBER);
    else if (!sNumber.empty() && !sContact.empty())
        row.sTitle = sContact + " (" + sNumber + ")";
    else if (!sNumber.empty() && !sName.empty())
        row.sTitle = sName + " (" + sNumber + ")";
    else
        row.sTitle = !sContact.empty() ? sContact : (!sName.empty() ? sName : sNumber);

    row.sTimeLine = call.GetStartTimeText(false, context.Now());
    // The duration is added only when the call reports one, so a call without it ends its line
    // after the start time.
    if (std::string sDuration; call.GetDurationText(sDuration))
        row.sTimeLine += ", " + sDuration;
    row.iSortTime = call.GetStartTime();

    const int32_t iEndCause = call.GetEndCause();
    // The causes listed here show their text without an added link. Any other cause gets the error
    // page's link unless the text brings its own, and only the low-balance cause marks the row.
    switch (iEndCause) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 85:
    case 86:
        SetOutcome(row, call.GetEndCauseText(), '.', context);
        break;
    default:
        row.bMarked = iEndCause == kEndCauseBalanceTooLow;
        SetEndCauseOutcome(
            row, call.GetEndCauseText(), call.GetCallType(), iEndCause, call.GetEndLocation(), context);
        break;
    }

    // A recording takes precedence over direction and end cause: 21 while the voice mail is new,
    // 22 afterwards.
    if (call.GetRecordingFile(nullptr))
        row.iIcon = call.HasNewVoiceMail() ? 21 : 22;
    else
        row.iIcon = CallHistoryIcon(call.GetDirection(), iEndCause);
    return row;
}

THistoryRow BuildQueuedMessageRow(const TQueuedMessage& message, int64_t iTime, IHistoryRowContext& context)
{
    THistoryRow row;
    row.sTitle = message.sender;
    row.sTimeLine = RelativeTime(iTime, context);
    row.iSortTime = iTime;
    // The whole message is escaped, with no exception for links, unlike the outcome texts of
    // calls.
    row.sStatus = CHtmlDraw::Escape(message.text);
    row.bSetsDetail = false;
    row.iIcon = message.read ? 11 : 10;
    return row;
}

THistoryRow BuildSmsRow(const TSmsRecord& sms, int64_t iTime, bool bLoading, IHistoryRowContext& context)
{
    THistoryRow row;
    row.sTitle = sms.GetOtherPartyText();
    row.sTimeLine = RelativeTime(iTime, context);
    row.iSortTime = iTime;
    row.iIcon = SmsHistoryIcon(sms);
    // Received messages end here with both status lines empty; the delivery states below apply to
    // sent ones.
    if (sms.direction != TSmsRecord::kDirectionSent)
        return row;
    const ITranslatedTexts& texts = GetTranslatorTexts();
    switch (sms.state) {
    case TSmsRecord::kFailed:
        // SMS status texts are split at a comma, not at a full stop. The link takes the cause from
        // the record, while its call type and end location are fixed for SMS.
        SetOutcomeWithLink(row, sms.GetStatusText(false, texts), ',',
            FormatEndCauseLink(context, kSmsCallType, sms.endCause, kSmsEndLocation), context);
        break;
    case TSmsRecord::kSent:
    case TSmsRecord::kScheduled:
    case TSmsRecord::kCancelled:
        row.sStatus = CHtmlDraw::Escape(sms.GetStatusText(false, texts));
        break;
    default:
        // The loading flag matters only in the states not listed above; the others always ask for
        // the text with false.
        row.sStatus = CHtmlDraw::Escape(sms.GetStatusText(bLoading, texts));
        break;
    }
    return row;
}

THistoryRow BuildClick2CallRow(CClick2Call& click2Call, IHistoryRowContext& context)
{
    THistoryRow row;
    std::string sASide;
    std::string sBSide;
    click2Call.GetNumbers(sASide, sBSide);
    row.sTitle = FormatTranslatedString(IDS_PHONE_TO_PHONE, sASide, sBSide);
    // The start time is kept apart from the time line, because the unknown-duration case below
    // rebuilds the line from it.
    const std::string sStart = click2Call.GetStartTimeText(false, context.Now());
    const std::string sDurationLabel = ", " + LoadTranslatedString(IDS_DURATION) + " ";
    row.sTimeLine = sStart;
    if (std::string sDuration; click2Call.GetDurationText(sDuration))
        row.sTimeLine += sDurationLabel + sDuration;
    row.iSortTime = click2Call.GetStartTime();

    const int32_t iEndCause = click2Call.GetEndCause();
    // Causes 0 to 3 show their text without an added link. A negative cause fails this test and
    // goes to the last branch, where it gets one.
    if (iEndCause >= 0 && iEndCause <= 3) {
        SetOutcome(row, click2Call.GetEndCauseText(), '.', context);
    } else if (iEndCause == kEndCauseUnknownDuration) {
        // This assignment replaces the line, so a duration appended above is dropped and "unknown"
        // does not follow a number.
        row.sTimeLine = sStart + sDurationLabel + "unknown";
        SetOutcome(row, click2Call.GetEndCauseText(), '.', context);
    } else {
        row.bMarked = iEndCause == kEndCauseBalanceTooLow;
        SetEndCauseOutcome(row, click2Call.GetEndCauseText(), kClick2CallCallType, iEndCause,
            click2Call.GetEndLocation(), context);
    }
    row.iIcon = 14;
    return row;
}

} // namespace Zeq::Ng

/*
 * Carries one SMS from the send request to its outcome and stores it in the history. Send, Cancel,
 * server answers and delivery notices all become events for HandleEvent, which decides by the
 * current state what may happen and passes answers to ApplyAnswer and notices to ApplyStatus.
 * These set state and endCause, from which GetStatusText builds the text for the user. Requests
 * leave through the ISmsContext handed in; CSystemSmsContext supplies version, address, GUID and
 * clock from the system. Write and Read keep the record as KEY=value lines.
 */
#include "client/stores/SmsRecord.h"

#include "client/stores/TranslatedTexts.h"
#include "client/stores/WallClock.h"
#include "framework/core/FrameworkLock.h"
#include "util/AdapterAddress.h"
#include "util/FileVersion.h"
#include "util/GuidString.h"
#include "util/StringHelpers.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
using CMessage = CVoipSignalingMessageV2;

constexpr uint16_t kRequestSend = 1;
constexpr uint16_t kRequestCancel = 7;
constexpr uint16_t kDestinationPhoneNumber = 2;
constexpr uint16_t kResultSuccess = 1;
// Means scheduled only as the answer to a send. For an SMS already in kScheduled, ApplyAnswer
// takes any result but kResultSuccess as a failure.
constexpr uint16_t kResultScheduled = 46;
constexpr int32_t kStatusDelivered = 8;
// Compared letter for letter with the service's result text, so it must not be translated or
// reworded.
constexpr char kNoRouteText[] = "No route found for this destination";

// The search goes on behind the inserted text, so sTo may itself contain sFrom. sFrom must not be
// empty: an empty one is found again at each position and the loop would not end.
template<class TText> TText ReplaceAll(TText sText, const TText& sFrom, const TText& sTo)
{
    for (size_t uiPos = sText.find(sFrom); uiPos != TText::npos; uiPos = sText.find(sFrom, uiPos + sTo.size()))
        sText.replace(uiPos, sFrom.size(), sTo);
    return sText;
}

template<class TText> TText OnOneLine(TText sText)
{
    using TChar = typename TText::value_type;
    const TText sBlank(1, TChar(' '));
    // CR LF is replaced first, so the pair leaves one blank and not two.
    sText = ReplaceAll(std::move(sText), TText {TChar('\r'), TChar('\n')}, sBlank);
    sText = ReplaceAll(std::move(sText), TText(1, TChar('\n')), sBlank);
    return ReplaceAll(std::move(sText), TText(1, TChar('\r')), sBlank);
}

// The placeholders ("%d", "%s") of a translated text filled in order; the
// text never serves as a format, whatever a translation holds.
std::string FillIn(const std::string& sText, std::initializer_list<std::string> values)
{
    std::string sResult;
    auto next = values.begin();
    for (size_t i = 0; i < sText.size(); ++i) {
        // The two placeholders are not told apart; either takes the next value. Once the values
        // are used up, later placeholders stay as they are. Inserted text is not scanned again, so
        // a value holding "%s" stays literal. With the value 30, "more than %d days" becomes "more
        // than 30 days".
        if (sText[i] == '%' && i + 1 < sText.size() && (sText[i + 1] == 'd' || sText[i + 1] == 's') &&
            next != values.end()) {
            sResult += *next++;
            ++i;
        } else {
            sResult += sText[i];
        }
    }
    return sResult;
}

std::string EndCauseText(int32_t iEndCause, int32_t iFailCode, const ITranslatedTexts& texts)
{
    switch (iEndCause) {
    case 5: return texts.Translate("You do not have enough balance to send this message");
    case 9: return texts.Translate("The number is invalid");
    case 33: return texts.Translate("The number is blocked");
    case 35: return texts.Translate("The number is part of a restricted region, SMS to this region is prohibited");
    case 39:
        return texts.Translate("The clock settings of your computer seem to be wrong, please set the proper date "
                               "and time of your computer.");
    case 40:
        return FillIn(texts.Translate("Sorry, you can not schedule an sms more than %d days in the future."),
            {std::to_string(iFailCode)});
    case 41: return texts.Translate("Sending SMS to this region is not possible yet.");
    case 48: return texts.Translate("Sms sending is not supported");
    default:
        return FillIn(texts.Translate("A technical problem prevented this message from being delivered (%d)"),
            {std::to_string(iEndCause)});
    }
}

// The scheduled time as the user reads it: the long date and the time of
// day without seconds.
void FormatScheduleTime(const TDateTime& when, std::string& sDate, std::string& sTime)
{
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so 5 March 2024 goes in as 124, 2 and 5.
    local.tm_year = when.tDate.uiYear - 1900;
    local.tm_mon = when.tDate.uiMonth - 1;
    local.tm_mday = when.tDate.uiDay;
    local.tm_hour = when.tTime.uiHour;
    local.tm_min = when.tTime.uiMinute;
    local.tm_sec = when.tTime.uiSecond;
    // A negative value lets mktime work out whether daylight saving time applies on that day.
    local.tm_isdst = -1;
    std::mktime(&local); // fills in the day of the week
    char szText[128];
    sDate = std::strftime(szText, sizeof szText, "%A, %d %B %Y", &local) ? szText : "";
    sTime = std::strftime(szText, sizeof szText, "%H:%M", &local) ? szText : "";
}

std::string WithDots(const std::string& sText)
{
    return sText + "...";
}

} // namespace

bool CSystemSmsContext::GetProductVersion(int& iMajor, int& iMinor, int& iBuild) const
{
    return CFileVersionST::GetInstance().GetProductVersion(iMajor, iMinor, iBuild);
}

bool CSystemSmsContext::GetMacAddress(std::array<uint8_t, 6>& mac) const
{
    return CMacAddress::GetInstance().Get(mac.data(), mac.size());
}

bool CSystemSmsContext::CreateGuid(std::string& sGuid) const
{
    return CreateGuidString(sGuid);
}

int64_t CSystemSmsContext::GetCurrentTime() const
{
    return GetSystemWallClock().GetCurrentTime();
}

// Puts state, results and flags back to those of an unsent SMS. Texts, numbers, names and the guid
// keep their values. The old vcard and send time stay too, but SendRequest skips them while
// hasVcard and scheduled are false.
void TSmsRecord::Clear()
{
    state = kNew;
    senderCountry = 0;
    direction = 0;
    endCause = 0;
    failCode = 0;
    scheduled = false;
    destinationIsContact = false;
    hasVcard = false;
}

void TSmsRecord::SetVcard(const CMessage::IESmsVcardV1& card)
{
    vcard = card;
    hasVcard = true;
}

void TSmsRecord::SetSchedule(const TDateTime& when)
{
    timeToSend = when;
    scheduled = true;
}

std::string TSmsRecord::GetText(bool bSingleLine) const
{
    return bSingleLine ? OnOneLine(text) : text;
}

std::u16string TSmsRecord::GetTextW(bool bSingleLine) const
{
    return bSingleLine ? OnOneLine(textW) : textW;
}

// A number that starts with neither 0 nor + gets a +, so 49123 becomes +49123 while 0301 stays.
// otherPartyNumber itself is not changed.
std::string TSmsRecord::GetOtherPartyDialText() const
{
    std::string sNumber = otherPartyNumber;
    if (!sNumber.starts_with('0') && !sNumber.starts_with('+'))
        sNumber.insert(0, "+");
    return sNumber;
}

std::string TSmsRecord::GetOtherPartyText() const
{
    const std::string sNumber = GetOtherPartyDialText();
    if (otherPartyName.empty())
        return sNumber;
    return otherPartyName + " (" + sNumber + ")";
}

// bLong matters only in kSending and in kScheduled without a schedule. The date and time shown
// come from timeToSend, which ApplyStatus may have moved to the actual delivery.
std::string TSmsRecord::GetStatusText(bool bLong, const ITranslatedTexts& texts) const
{
    const std::string sSent = texts.Translate("The SMS was successfully sent.");
    std::string sDate;
    std::string sTime;
    switch (state) {
    case kNew:
        return {};
    case kSending:
        if (bLong)
            return WithDots(sSent);
        return WithDots(texts.Translate(scheduled ? "Requesting..." : "Sending"));
    case kFailed:
        return EndCauseText(endCause, failCode, texts);
    case kSent:
        if (!scheduled)
            return sSent;
        FormatScheduleTime(timeToSend, sDate, sTime);
        return FillIn(texts.Translate("The scheduled sms has been sent on %s %s."), {sDate, sTime});
    case kScheduled:
        if (!scheduled)
            return WithDots(bLong ? sSent : texts.Translate("Sending"));
        FormatScheduleTime(timeToSend, sDate, sTime);
        return FillIn(texts.Translate("The SMS has been scheduled for delivery on %s at %s."), {sDate, sTime});
    case kCancelled:
        return texts.Translate("This scheduled sms has been cancelled.");
    default:
        return texts.Translate("Pending");
    }
}

// The lock is held across the whole call and taken again in HandleEvent, so it has to allow
// nesting. The guid must be set before HandleEvent, because SendRequest copies it into the
// message.
bool TSmsRecord::Send(ISmsContext& context)
{
    CFrameworkLock lock;
    time = context.GetCurrentTime();
    direction = kDirectionSent;
    std::string sGuid;
    if (!context.CreateGuid(sGuid))
        return false;
    guid = sGuid;
    const uint32_t uiStateBefore = state;
    HandleEvent(kEventSend, context);
    // The kernel refused the request: it never reached the service.
    return !(uiStateBefore == kNew && state == kFailed);
}

void TSmsRecord::Cancel(ISmsContext& context)
{
    HandleEvent(kEventCancel, context);
}

void TSmsRecord::OnServerMessage(const CMessage& message, ISmsContext& context)
{
    if (message.Header.uiMessageType == kMessageTypeAnswer)
        HandleEvent(kEventAnswer, context, &message);
}

// A notice that cannot be parsed raises no event, so it does not fail the SMS.
void TSmsRecord::OnDeliveryNotification(const std::string& sXml, ISmsContext& context)
{
    int32_t iStatus = 0;
    if (ParseSmsDeliveryNotification(sXml, iStatus))
        HandleEvent(kEventNotification, context, nullptr, iStatus);
}

// Runs the state machine; an event that the current state does not list is dropped. A plain SMS
// goes through kNew, kSending and kSent, a timed one through kScheduled before kSent. kFailed and
// kCancelled take no more events. The lock makes an event from another thread wait until the
// present one has finished its state change.
void TSmsRecord::HandleEvent(int iEvent, ISmsContext& context, const CMessage* pAnswer, int32_t iStatus)
{
    CFrameworkLock lock;
    switch (state) {
    case kNew:
        if (iEvent == kEventSend) {
            // The state moves on only after SendToServer accepted the request. An answer handled
            // on another thread waits for the lock and then finds kSending; in kNew it would be
            // dropped.
            if (SendRequest(context)) {
                state = kSending;
            } else {
                state = kFailed;
                endCause = kEndCauseTechnical;
            }
        }
        break;
    case kSending:
        if (iEvent == kEventAnswer && pAnswer != nullptr)
            ApplyAnswer(*pAnswer);
        else if (iEvent == kEventNotification)
            ApplyStatus(iStatus, context);
        break;
    // A cancel request that cannot be sent leaves the SMS in kScheduled, so Cancel can be called
    // again.
    case kScheduled:
        if (iEvent == kEventAnswer && pAnswer != nullptr)
            ApplyAnswer(*pAnswer);
        else if (iEvent == kEventNotification)
            ApplyStatus(iStatus, context);
        else if (iEvent == kEventCancel && SendCancelRequest(context))
            state = kCancelling;
        break;
    case kSent:
        // The service's answer only says it took the SMS; a delivery notice
        // still decides the outcome unless a delivery was already confirmed.
        if (iEvent == kEventNotification && endCause != kEndCauseDelivered)
            ApplyStatus(iStatus, context);
        break;
    // Only an answer ends this state; delivery notices that arrive meanwhile are dropped.
    case kCancelling:
        if (iEvent == kEventAnswer && pAnswer != nullptr)
            ApplyAnswer(*pAnswer);
        break;
    default:
        break;
    }
}

// HandleEvent calls this under the lock, and only in kSending, kScheduled and kCancelling. An
// answer with neither a result nor an end cause leaves the state alone.
void TSmsRecord::ApplyAnswer(const CMessage& answer)
{
    const auto failureCause = [&answer]() {
        if (answer.HasEndCauseV1)
            return static_cast<int32_t>(answer.EndCauseV1.uiEndCause);
        return answer.ResultV1.sResultText == kNoRouteText ? kEndCauseNoRoute : kEndCauseTechnical;
    };
    switch (state) {
    case kSending:
        // The number in the answer replaces the stored one, so a later cancel request and the
        // history use it.
        if (answer.HasDestinationV1)
            otherPartyNumber = answer.DestinationV1.sNumber;
        if (answer.HasResultV1) {
            if (answer.ResultV1.uiResultCode == kResultSuccess) {
                state = kSent;
            } else if (answer.ResultV1.uiResultCode == kResultScheduled) {
                state = kScheduled;
            } else {
                state = kFailed;
                endCause = failureCause();
                if (answer.HasEndCauseV1)
                    failCode = static_cast<int32_t>(answer.ResultV1.uiResultDetail);
            }
        } else if (answer.HasEndCauseV1) {
            state = kFailed;
            endCause = answer.EndCauseV1.uiEndCause;
            failCode = static_cast<int32_t>(answer.ResultV1.uiResultDetail);
        }
        break;
    case kScheduled:
        // An end cause without a result is ignored here, unlike in kSending, where it fails the
        // SMS.
        if (!answer.HasResultV1)
            break;
        if (answer.ResultV1.uiResultCode == kResultSuccess) {
            state = kSent;
        } else {
            state = kFailed;
            endCause = failureCause();
        }
        break;
    case kCancelling:
        // A refused cancel puts the SMS back to kScheduled, from where it can still be sent, fail
        // or be cancelled again.
        if (answer.HasResultV1)
            state = answer.ResultV1.uiResultCode == kResultSuccess ? kCancelled : kScheduled;
        break;
    default:
        break;
    }
}

void TSmsRecord::ApplyStatus(int32_t iStatus, ISmsContext& context)
{
    if (iStatus != kStatusDelivered) {
        state = kFailed;
        endCause = kEndCauseTechnical;
        return;
    }
    if (state == kScheduled) {
        // The scheduled send took place now.
        scheduled = true;
        // GetStatusText shows timeToSend as the time of sending, so the planned time gives way to
        // the time of this notice.
        timeToSend.SetTime(static_cast<std::time_t>(context.GetCurrentTime()));
    }
    state = kSent;
    // Marks the delivery as confirmed: HandleEvent checks this value in kSent and drops later
    // notices.
    endCause = kEndCauseDelivered;
}

// Both parts are optional. What the context cannot supply is left out with its Has flag not set
// here, and the request still goes out.
void TSmsRecord::AddVersionAndAddress(CMessage& message, ISmsContext& context) const
{
    int iMajor = 0;
    int iMinor = 0;
    int iBuild = 0;
    if (context.GetProductVersion(iMajor, iMinor, iBuild)) {
        message.HasProcessVersionV1 = true;
        message.ProcessVersionV1.uiProcess = CMessage::ptClient;
        message.ProcessVersionV1.aVersion = {iMajor, iMinor, iBuild};
    }
    std::array<uint8_t, 6> mac {};
    if (context.GetMacAddress(mac)) {
        message.HasMacAddressV1 = true;
        message.MacAddressV1.aMac = mac;
    }
}

bool TSmsRecord::SendRequest(ISmsContext& context)
{
    CMessage message;
    message.HasHeader = true;
    message.Header.uiMessageType = kMessageTypeRequest;
    message.HasSmsRequestTypeV1 = true;
    message.SmsRequestTypeV1.uiRequestType = kRequestSend;
    AddVersionAndAddress(message, context);
    message.HasGuidV1 = true;
    message.GuidV1.sGuid = guid;
    message.HasDestinationV1 = true;
    message.DestinationV1.uiKind = kDestinationPhoneNumber;
    message.DestinationV1.sNumber = otherPartyNumber;
    message.HasSourceV3 = true;
    message.SourceV3.uiKind = 1;
    message.SourceV3.sNumber = context.GetUserName();
    message.SourceV3.bSecondFlag = false;
    message.SourceV3.uiValue = static_cast<uint16_t>(senderCountry);
    message.HasDestinationIsContactV1 = destinationIsContact;
    if (!callerId.empty()) {
        message.HasCallerIdV2 = true;
        message.CallerIdV2.bFlag = false;
        message.CallerIdV2.sCallerId = callerId;
    }
    // The wide text wins when both are set, and Write makes the same choice. With both empty the
    // message gets no text part.
    if (!textW.empty()) {
        message.HasGenericTextV1 = true;
        message.GenericTextV1.sText = WideToAnsi(textW);
    } else if (!text.empty()) {
        message.HasGenericTextV1 = true;
        message.GenericTextV1.sText = text;
    }
    if (hasVcard) {
        message.HasSmsVcardV1 = true;
        message.SmsVcardV1 = vcard;
    }
    if (scheduled) {
        message.HasDateTimeV1 = true;
        message.DateTimeV1.tDateTime = timeToSend;
        message.HasClientDateTimeV1 = true;
        message.ClientDateTimeV1.tDateTime.SetTime(static_cast<std::time_t>(context.GetCurrentTime()));
    }
    return context.SendToServer(message);
}

// Repeats the stored guid and number, but no text, sender or time. HandleEvent moves to
// kCancelling only if this returns true.
bool TSmsRecord::SendCancelRequest(ISmsContext& context)
{
    CMessage message;
    message.HasHeader = true;
    message.Header.uiMessageType = kMessageTypeRequest;
    message.HasSmsRequestTypeV1 = true;
    message.SmsRequestTypeV1.uiRequestType = kRequestCancel;
    message.HasDestinationV1 = true;
    message.DestinationV1.uiKind = kDestinationPhoneNumber;
    message.DestinationV1.sNumber = otherPartyNumber;
    AddVersionAndAddress(message, context);
    message.HasGuidV1 = true;
    message.GuidV1.sGuid = guid;
    return context.SendToServer(message);
}

// Stores one of the two texts, under a key that tells Read which field to fill. The sender's
// country, the caller ID and the vcard are not written.
void TSmsRecord::Write(CHistoryWriter& writer) const
{
    char szLine[128];
    writer.WriteValue("TIME=", FormatHistoryTime(time));
    writer.WriteValue("OTHERPARTYNUMBER=", otherPartyNumber);
    writer.WriteValue("OTHERPARTYNAME=", otherPartyName);
    writer.WriteValue("GUID=", guid);
    if (!textW.empty())
        writer.WriteText("MESSAGEW=", WideToAnsi(textW));
    else
        writer.WriteText("MESSAGE=", text);
    writer.WriteValue("STATE=", std::to_string(state));
    writer.WriteValue("DIRECTION=", std::to_string(direction));
    writer.WriteValue("ENDCAUSE=", std::to_string(endCause));
    writer.WriteValue("FAILCODE=", std::to_string(failCode));
    writer.WriteValue("SCHEDULED=", scheduled ? "1" : "0");
    if (scheduled) {
        std::snprintf(szLine, sizeof szLine, "%d-%d-%d %d:%d:%d", timeToSend.tDate.uiYear,
            timeToSend.tDate.uiMonth, timeToSend.tDate.uiDay, timeToSend.tTime.uiHour, timeToSend.tTime.uiMinute,
            timeToSend.tTime.uiSecond);
        writer.WriteValue("TIMETOSEND=", szLine);
    }
    writer.WriteLine(kHistoryRecordEnd);
}

// Stops at the end line or at the end of input and returns true either way. Lines may come in any
// order, unknown ones are skipped, and a field without a line keeps its value.
bool TSmsRecord::Read(CHistoryReader& reader)
{
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        const std::string_view sView(sLine);
        // The keys include the equals sign, so OTHERPARTY= does not match an OTHERPARTYNUMBER=
        // line and the order of the tests does not matter. The views point into sLine and are good
        // only until the next ReadLine.
        const auto valueOf = [&sView](std::string_view sKey) { return sView.substr(sKey.size()); };
        if (sView == kHistoryRecordEnd) {
            break;
        } else if (sView.starts_with("TIME=")) {
            ParseHistoryTime(valueOf("TIME="), time);
        } else if (sView.starts_with("OTHERPARTY=")) {
            otherPartyNumber = valueOf("OTHERPARTY=");
        } else if (sView.starts_with("OTHERPARTYNUMBER=")) {
            otherPartyNumber = valueOf("OTHERPARTYNUMBER=");
        } else if (sView.starts_with("OTHERPARTYNAME=")) {
            otherPartyName = valueOf("OTHERPARTYNAME=");
        } else if (sView.starts_with("GUID=")) {
            guid = valueOf("GUID=");
        } else if (sView.starts_with("MESSAGE=")) {
            text = ExpandLineBreaks(valueOf("MESSAGE="));
        } else if (sView.starts_with("MESSAGEW=")) {
            textW = AnsiToWide(ExpandLineBreaks(valueOf("MESSAGEW=")));
        } else if (sView.starts_with("STATE=")) {
            state = ParseLeadingDigits(valueOf("STATE="));
            // A cancel that was under way when the file was written never
            // got its answer: the SMS is still scheduled.
            if (state == kCancelling)
                state = kScheduled;
        } else if (sView.starts_with("DIRECTION=")) {
            // A value other than received or sent is taken as sent, so a DIRECTION line leaves one
            // of these two.
            direction = ParseLeadingDigits(valueOf("DIRECTION="));
            if (direction != kDirectionReceived && direction != kDirectionSent)
                direction = kDirectionSent;
        } else if (sView.starts_with("ENDCAUSE=")) {
            endCause = static_cast<int32_t>(ParseLeadingNumber(valueOf("ENDCAUSE=")));
        } else if (sView.starts_with("FAILCODE=")) {
            failCode = static_cast<int32_t>(ParseLeadingNumber(valueOf("FAILCODE=")));
        } else if (sView.starts_with("SCHEDULED=")) {
            scheduled = ParseLeadingNumber(valueOf("SCHEDULED=")) != 0;
        } else if (sView.starts_with("TIMETOSEND=")) {
            const std::string sValue(valueOf("TIMETOSEND="));
            int aParts[6];
            // All six numbers must be present; a line with fewer leaves timeToSend as it was.
            if (std::sscanf(sValue.c_str(), "%d-%d-%d %d:%d:%d", &aParts[0], &aParts[1], &aParts[2], &aParts[3],
                    &aParts[4], &aParts[5]) == 6) {
                timeToSend.tDate = {static_cast<uint16_t>(aParts[0]), static_cast<uint16_t>(aParts[1]),
                    static_cast<uint16_t>(aParts[2])};
                timeToSend.tTime = {static_cast<uint16_t>(aParts[3]), static_cast<uint16_t>(aParts[4]),
                    static_cast<uint16_t>(aParts[5])};
            }
        }
    }
    return true;
}

} // namespace Zeq::Ng

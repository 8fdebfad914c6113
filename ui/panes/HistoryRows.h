#pragma once
// What a row of the call history list shows of its entry: who, when (and
// how long), the outcome split over two lines with a "more info" link to the
// service's error page where the outcome asks for one, the icon and the
// mark. The records' own texts are plain text: the lines the list draws as
// HTML get them escaped, and only a well-formed link to the service keeps
// its markup. UI thread.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Zeq::Ng {

class CCall;
class CClick2Call;
struct TQueuedMessage;
struct TSmsRecord;

// What the rows need besides the records.
class IHistoryRowContext
{
public:
    virtual ~IHistoryRowContext() = default;
    // The contact's display name, the echo test's own; empty for no contact.
    virtual std::string GetContactDisplayName(const std::string& sUserName) = 0;
    // The logged-on user; the interface language's id.
    virtual std::string GetUserName() = 0;
    virtual uint32_t GetLanguageId() = 0;
    virtual std::string GetErrorPageUrl() = 0;
    // Whether a link of an outcome text may stay a link: http or https on
    // one of the service's hosts.
    virtual bool IsServiceUrl(const std::string& sUrl) = 0;
    virtual std::time_t Now() = 0;
};

struct THistoryRow
{
    std::string sTitle;
    std::string sTimeLine;
    int64_t iSortTime = 0;
    // HTML lines; the detail line of a queued message is left as it is.
    std::string sStatus;
    std::string sDetail;
    bool bSetsDetail = true;
    int32_t iIcon = -1;
    bool bMarked = false;
};

// The outcome text split at its first separator: through the separator,
// and the rest without the character after it. No separator, or one at the
// very start, leaves the text whole. A separator inside a link does not
// count. Plain texts, not escaped.
struct TOutcomeLines
{
    std::string sStatus;
    std::string sDetail;
};
TOutcomeLines SplitOutcome(std::string_view sText, char cSeparator);

// The text escaped for the list's HTML lines; a link part to the service
// keeps its markup.
std::string OutcomeHtml(std::string_view sText, IHistoryRowContext& context);

// The "more info" link to the error page with the account, language, call
// type, end cause and end location.
std::string FormatEndCauseLink(IHistoryRowContext& context, int32_t iCallType, int32_t iEndCause, int32_t iEndLocation);

// The icon of a call without recording: direction 1 incoming, 2 outgoing.
int32_t CallHistoryIcon(int32_t iDirection, int32_t iEndCause);
int32_t SmsHistoryIcon(const TSmsRecord& sms);

THistoryRow BuildCallRow(CCall& call, IHistoryRowContext& context);
THistoryRow BuildQueuedMessageRow(const TQueuedMessage& message, int64_t iTime, IHistoryRowContext& context);
// bLoading words the states still in progress as the list shows them after
// a load.
THistoryRow BuildSmsRow(const TSmsRecord& sms, int64_t iTime, bool bLoading, IHistoryRowContext& context);
THistoryRow BuildClick2CallRow(CClick2Call& click2Call, IHistoryRowContext& context);

} // namespace Zeq::Ng

#pragma once
// Where the codec reports a message that did not decode. The status-message
// service installs a sink that turns a report into its status message; with
// no sink installed (status reporting switched off) reports are dropped.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Messaging {

inline constexpr int32_t kStatusTypeUnattended = 3;
inline constexpr int32_t kStatusDecodeFailed = 1159;
inline constexpr uint32_t kStatusFieldErrorText = 1106;
inline constexpr uint32_t kStatusFieldIEName = 1534;

struct TStatusField
{
    uint32_t uiCode = 0;
    std::string sText;
    // Key fields tell one occurrence of a status number from another, so a
    // later Ok clears only the Error it names.
    bool bKey = false;
};

// A status report: status type, status number and string fields in order.
struct TStatusReport
{
    int32_t iStatusType = 0;
    int32_t iStatusNumber = 0;
    std::vector<TStatusField> fields;
    // What the report is about: a peer's name, process and instance; none
    // by default.
    std::string sConcerningName;
    int32_t iConcerningProcess = 0;
    int32_t iConcerningInstance = -1;
};

class IStatusSink
{
public:
    virtual ~IStatusSink() = default;
    // Called on the thread that decodes, with the caller's locks held; must not
    // decode messages itself. The result of sending is not the codec's concern.
    virtual void SendStatusMessage(const TStatusReport& report) = 0;
};

// Process-wide; may be called from any thread. Null removes the sink.
void SetStatusSink(IStatusSink* pSink);
IStatusSink* GetStatusSink();

} // namespace Zeq::Ng::Messaging

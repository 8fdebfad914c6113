#pragma once
// The SMS pane's character and message counter ("sms.st_charsleft") and the
// text box's limit that goes with it. Four parts at most: 612 GSM
// characters (4 x 153) or 268 UCS-2 characters (4 x 67). A free-trial SMS
// is one part that also carries the trial note. Free of state; any thread.
#include <string>

namespace Zeq::Ng {

inline constexpr int kSmsGsmLimit = 612;
inline constexpr int kSmsUcs2Limit = 268;
inline constexpr int kSmsTrialLimit = 160;

struct TSmsCounter
{
    int iLimit = kSmsGsmLimit; // the text box's limit in characters
    int iLength = 0; // septets for GSM, characters for UCS-2
    int iCapacity = 0; // what the parts used now hold
    int iParts = 0;
    bool bUcs2 = false;
    std::string sText; // "%d/%d\r\n%s" with the message count text

    // The text does not fit the limit.
    bool IsOverLimit(size_t uiCharacters) const
    {
        return static_cast<int>(uiCharacters) > iLimit || iLength > iLimit;
    }
};

// iTrialNoteLength < 0: no trial note (trial mode off, or the service allows
// no free-trial SMS). Otherwise the text shares one part with the note.
TSmsCounter CountSms(const std::u16string& sText, int iTrialNoteLength);

} // namespace Zeq::Ng

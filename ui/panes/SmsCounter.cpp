/*
 * Measures a text by encoding it as SMS and turns the result into the limit, the capacity and the
 * counter line.
 */
#include "ui/panes/SmsCounter.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/TextCodec.h"
#include "util/EncodedSms.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_SMS_COUNTER = 333;

} // namespace

TSmsCounter CountSms(const std::u16string& sText, int iTrialNoteLength)
{
    CEncodedSms encoded;
    encoded.SetText(Platform::Utf16ToUtf8(sText));
    TSmsCounter counter;
    counter.iLength = encoded.GetCharacterCount();
    counter.iParts = encoded.GetPartCount();
    counter.bUcs2 = encoded.IsUcs2();
    std::string sMessages;
    // A note length of 0 still means trial mode. The limit is then 160 less the note, whatever the
    // encoding: a note of 40 leaves 120.
    if (iTrialNoteLength >= 0) {
        counter.iLimit = kSmsTrialLimit - iTrialNoteLength;
        counter.iCapacity = counter.iLimit;
    } else {
        counter.iLimit = counter.bUcs2 ? kSmsUcs2Limit : kSmsGsmLimit;
        counter.iCapacity = encoded.GetMaxCharacters();
        if (counter.iParts > 1)
            sMessages = FormatTextWith("%d messages", counter.iParts);
    }
    counter.sText = FormatTranslatedString(IDS_SMS_COUNTER, counter.iLength, counter.iCapacity, sMessages);
    return counter;
}

} // namespace Zeq::Ng

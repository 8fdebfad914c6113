#pragma once
#include "countries/VoipCommonTypes.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/contacts/SearchKernel.h"

namespace Zeq::Ng {

// What the add-contact dialog asks of the main window beyond the search's
// part (the results list's commands).
class IAddContactOwner : public ISearchOwner
{
public:
    // Why the dialog is opened; set by whoever opens it, read once.
    enum class EContext
    {
        None,
        // Adding from the SMS contacts list of the import dialog.
        SmsContactsList,
        // Adding the recipient of an SMS.
        SmsRecipient,
        // Adding the other party of a call.
        CallParty,
    };
    // The context flag of this opening, cleared as it is read.
    virtual EContext TakeAddContactContext() = 0;
    virtual CVoipCommonTypes::ECountry GetHomeCountry() = 0;
    // Shows the outcome of an add request (query id in the high word of
    // wParam, 0 = answered in the low word) and refreshes on success.
    virtual void ShowAddContactResult(Platform::WPARAM wParam, const CVoipSignalingMessageV2* pAnswer) = 0;
};

} // namespace Zeq::Ng

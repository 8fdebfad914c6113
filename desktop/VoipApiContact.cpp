/*
 * Translates a contact's numeric status into the words and numbers that replies use, and picks the
 * text a contact is shown by.
 */
#include "desktop/VoipApiContact.h"

namespace Zeq::Ng::VoipApi {

// Statuses without a word of their own, 2 among them, read OFFLINE.
const char* GetConnectionStatusWord(int32_t iStatus)
{
    switch (iStatus) {
    case 0:
        return "UNKNOWN";
    case 1:
        return "UNSPECIFIED";
    case 3:
    case 8:
        return "ONLINE";
    case 4:
        return "AWAY";
    case 5:
        return "NA";
    case 6:
        return "BUSY";
    case 7:
        return "APPEAROFFLINE";
    case 100:
        return "WAITINGFORAPPROVAL";
    case 101:
        return "SHOULDBEAPPROVED";
    default:
        return "OFFLINE";
    }
}

// A phone contact with status 0 or 1 reads VOIPOUT, but only at protocol 6 exactly. Status 7 falls
// through to OFFLINE here.
const char* GetOnlineStatusWord(const TContact& contact, int nProtocol)
{
    switch (contact.status) {
    case 0:
    case 1:
        return (contact.kind == TContact::kPhone && nProtocol == 6) ? "VOIPOUT" : "UNKNOWN";
    case 3:
    case 8:
        return "ONLINE";
    case 4:
        return "AWAY";
    case 5:
        return "NOT AVAILABLE";
    case 6:
        return "BUSY";
    case 100:
        return "WAITING FOR APPROVAL";
    case 101:
        return "SHOULD BE APPROVED";
    default:
        return "OFFLINE";
    }
}

// Statuses not listed give 3, so an offline contact (2) still counts as a buddy.
int GetBuddyStatus(int32_t iStatus)
{
    switch (iStatus) {
    case 0:
    case 1:
        return 0;
    case 100:
    case 101:
        return 2;
    default:
        return 3;
    }
}

// The result tells whether there is a user name, not whether sText was filled: a contact with only
// a display name fills sText and returns false.
bool GetContactDisplayName(const TContact& contact, std::string& sText)
{
    if (!contact.displayName.empty())
        sText = contact.displayName;
    else if (!contact.userName.empty())
        sText = contact.userName;
    else
        sText = contact.GetFirstNumber();
    return !contact.userName.empty();
}

} // namespace Zeq::Ng::VoipApi

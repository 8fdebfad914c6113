#pragma once
// How the command service names a contact's state and a contact itself.
// Stateless; any thread.
#include "client/stores/Contact.h"

#include <string>

namespace Zeq::Ng::VoipApi {

// The word of GET CONNSTATUS and GET USERSTATUS; "OFFLINE" for a value
// that has none.
const char* GetConnectionStatusWord(int32_t iStatus);
// The ONLINESTATUS word of GET USER; VOIPOUT only for a phone contact of
// unknown status asked at protocol 6.
const char* GetOnlineStatusWord(const TContact& contact, int nProtocol);
// BUDDYSTATUS: 0 unknown, 2 awaiting approval, 3 otherwise.
int GetBuddyStatus(int32_t iStatus);

// The contact's display text (display name, else user name, else its first
// non-empty number); true when it has an account name a call can use.
bool GetContactDisplayName(const TContact& contact, std::string& sText);

} // namespace Zeq::Ng::VoipApi

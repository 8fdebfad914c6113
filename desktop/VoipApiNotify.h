#pragma once
// Notifications pushed to every attached client, dwData 0. Texts come in as
// the program keeps them (UTF-8) and go out as wire bytes; handles are
// encoded. Any thread: they only format and hand over.
#include "desktop/VoipApiSink.h"

#include <string_view>

namespace Zeq::Ng::VoipApi {

// Statuses 2 to 7; any other value sends nothing.
void NotifyUserStatus(IVoipApiSink& sink, int nStatus);
// Presence, buddy status and, always last, the contact type (kind 1 account,
// kind 2 phone contact).
void NotifyContact(IVoipApiSink& sink, std::string_view sHandle, int nKind, int nStatus, bool bDeleted);
// Call events 5, 7, 9, 10, 12 and 15; any other sends nothing.
void NotifyCallStatus(IVoipApiSink& sink, int nCallId, int nEvent);
// Call-control reports 4, 5, 6, 8, 9 and 10; any other sends nothing.
void NotifyCallInfo(IVoipApiSink& sink, int nCallId, int nReport, std::string_view sText);
void NotifyGroup(IVoipApiSink& sink, std::string_view sText);
// The second set is named *_SP only for a client at protocol 6. The input
// device goes first.
void NotifyAudioDevices(IVoipApiSink& sink, std::string_view sIn, std::string_view sOut, bool bSecondSet);
void NotifySmsResponse(IVoipApiSink& sink, std::string_view sText);
void NotifyDialText(IVoipApiSink& sink, std::string_view sText);

} // namespace Zeq::Ng::VoipApi

/*
 * Formats changes of status, contacts, calls, groups, audio devices and other texts as short lines
 * and hands each one to the sink. The sink takes a callback that gets a protocol number and
 * returns the text; SendText wraps a fixed text in one, while NotifyAudioDevices makes use of the
 * number. Handles are converted by WireHandle, other incoming texts by Utf8ToAnsi. Nothing is kept
 * between calls, and where one change sends several lines they go out in the order of the code.
 */
#include "desktop/VoipApiNotify.h"

#include "desktop/VoipApiHandle.h"
#include "framework/core/FormatText.h"
#include "platform/TextCodec.h"

#include <string>

namespace Zeq::Ng::VoipApi {
namespace {

// Every client gets the same text.
void SendText(IVoipApiSink& sink, std::string sText)
{
    // The callback owns its text and returns a copy each time, so it depends on no local of the
    // caller and can be called once per client.
    sink.SendToAll([sText = std::move(sText)](int) { return sText; });
}

// Works on a copy because EncodeHandle rewrites its argument in place. It also does the code page
// conversion, so its input must be the program's UTF-8 and not text already converted.
std::string WireHandle(std::string_view sHandle)
{
    std::string sWire(sHandle);
    EncodeHandle(sWire);
    return sWire;
}

// "<prefix> <text>" with the text as wire bytes.
void SendWithText(IVoipApiSink& sink, const char* pszPrefix, std::string_view sText)
{
    const std::string sWire = Platform::Utf8ToAnsi(sText);
    SendText(sink, FormatText("%s %s", pszPrefix, sWire.c_str()));
}

// Expects sHandle already encoded: a blank left in it would read as the end of the handle.
void SendUser(IVoipApiSink& sink, const std::string& sHandle, const char* pszWhat)
{
    SendText(sink, FormatText("USER %s %s", sHandle.c_str(), pszWhat));
}

} // namespace

void NotifyUserStatus(IVoipApiSink& sink, int nStatus)
{
    static constexpr const char* kNames[] = {"OFFLINE", "ONLINE", "AWAY", "NA", "BUSY", "APPEAROFFLINE"};
    // Guards the index below: status 2 is entry 0, OFFLINE, and 7 is entry 5, APPEAROFFLINE. A
    // name added to the table needs the upper bound raised with it.
    if (nStatus < 2 || nStatus > 7)
        return;
    SendText(sink, FormatText("USERSTATUS %s", kNames[nStatus - 2]));
}

void NotifyContact(IVoipApiSink& sink, std::string_view sHandle, int nKind, int nStatus, bool bDeleted)
{
    const std::string sWire = WireHandle(sHandle);
    // A deleted contact is reported the same way whatever nStatus says: offline, then buddy status
    // 1, then the contact type below.
    if (bDeleted)
    {
        SendUser(sink, sWire, "ONLINESTATUS OFFLINE");
        SendUser(sink, sWire, "BUDDYSTATUS 1");
    }
    else
    {
        switch (nStatus)
        {
        case 0:
        case 1:
            // A phone contact gets no BUDDYSTATUS line here; any other kind gets 0 with its
            // unknown status.
            if (nKind == 2)
            {
                SendUser(sink, sWire, "ONLINESTATUS VOIPOUT");
            }
            else
            {
                SendUser(sink, sWire, "ONLINESTATUS UNKNOWN");
                SendUser(sink, sWire, "BUDDYSTATUS 0");
            }
            break;
        case 3:
        case 8:
            SendUser(sink, sWire, "ONLINESTATUS ONLINE");
            break;
        case 4:
            SendUser(sink, sWire, "ONLINESTATUS AWAY");
            break;
        case 5:
            SendUser(sink, sWire, "ONLINESTATUS NOT AVAILABLE");
            break;
        case 6:
            SendUser(sink, sWire, "ONLINESTATUS BUSY");
            break;
        case 100:
            SendUser(sink, sWire, "ONLINESTATUS WAITING FOR APPROVAL");
            SendUser(sink, sWire, "BUDDYSTATUS 2");
            break;
        case 101:
            SendUser(sink, sWire, "ONLINESTATUS SHOULD BE APPROVED");
            SendUser(sink, sWire, "BUDDYSTATUS 2");
            break;
        // Takes 2, 7 and every number not listed, so an unfamiliar status shows the contact as
        // offline instead of sending nothing.
        default:
            SendUser(sink, sWire, "ONLINESTATUS OFFLINE");
            break;
        }
    }
    // Stands after both branches so that each path, deletion included, ends with this line.
    SendUser(sink, sWire, nKind == 1 ? "CONTACTTYPE P2P" : nKind == 2 ? "CONTACTTYPE PSTN" : "CONTACTTYPE UNKNOWN");
}

void NotifyCallStatus(IVoipApiSink& sink, int nCallId, int nEvent)
{
    const char* pszStatus = nullptr;
    switch (nEvent)
    {
    case 5:
        pszStatus = "FAILED";
        break;
    case 7:
        pszStatus = "INPROGRESS";
        break;
    case 9:
        pszStatus = "FINISHED";
        break;
    // Two events share one word: for call 7, either sends "CALL 7 STATUS RINGING".
    case 10:
    case 12:
        pszStatus = "RINGING";
        break;
    case 15:
        pszStatus = "LOCALHOLD";
        break;
    // Leaves before the send, so pszStatus is never null when it is formatted.
    default:
        return;
    }
    SendText(sink, FormatText("CALL %d STATUS %s", nCallId, pszStatus));
}

void NotifyCallInfo(IVoipApiSink& sink, int nCallId, int nReport, std::string_view sText)
{
    const std::string sWire = Platform::Utf8ToAnsi(sText);
    switch (nReport)
    {
    case 4:
        // Starts again from sText, not sWire, because a handle also needs its blanks replaced: "a
        // b" goes out as "a&b" here but stays "a b" as a display name.
        SendText(sink, FormatText("CALL %d PARTNER_HANDLE %s", nCallId, WireHandle(sText).c_str()));
        break;
    case 5:
        SendText(sink, FormatText("CALL %d PARTNER_DISPNAME %s", nCallId, sWire.c_str()));
        break;
    case 6:
        SendText(sink, FormatText("CALL %d TYPE %s", nCallId, sWire.c_str()));
        break;
    case 8:
        // This line carries no call id; an empty text becomes "CALLS NO ACTIVECALLS".
        SendText(sink, FormatText("CALLS %s", sWire.empty() ? "NO ACTIVECALLS" : sWire.c_str()));
        break;
    case 9:
        SendText(sink, FormatText("CALL %d STATUS %s", nCallId, sWire.c_str()));
        break;
    // The word is fixed for this report and sText is not used.
    case 10:
        SendText(sink, FormatText("CALL %d STATUS REMOTEHOLD", nCallId));
        break;
    default:
        break;
    }
}

void NotifyGroup(IVoipApiSink& sink, std::string_view sText)
{
    SendWithText(sink, "GROUP", sText);
}

void NotifyAudioDevices(IVoipApiSink& sink, std::string_view sIn, std::string_view sOut, bool bSecondSet)
{
    const std::string sWireIn = Platform::Utf8ToAnsi(sIn);
    const std::string sWireOut = Platform::Utf8ToAnsi(sOut);
    const auto send = [&sink, bSecondSet](const char* pszName, const std::string& sDevice) {
        // The name is chosen inside the callback because it depends on the protocol passed in:
        // with the second set, 6 gives "AUDIO_IN_SP Mic" and 5 gives "AUDIO_IN Mic". The captures
        // are copies, so the callback does not lean on this function's locals.
        sink.SendToAll([pszName, sDevice, bSecondSet](int nProtocol) {
            const char* pszSuffix = (bSecondSet && nProtocol == 6) ? "_SP" : "";
            return FormatText("%s%s %s", pszName, pszSuffix, sDevice.c_str());
        });
    };
    send("AUDIO_IN", sWireIn);
    send("AUDIO_OUT", sWireOut);
}

void NotifySmsResponse(IVoipApiSink& sink, std::string_view sText)
{
    SendWithText(sink, "SMS RESPONSE", sText);
}

void NotifyDialText(IVoipApiSink& sink, std::string_view sText)
{
    SendWithText(sink, "DIALTEXT", sText);
}

} // namespace Zeq::Ng::VoipApi

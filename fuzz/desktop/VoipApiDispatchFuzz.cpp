// Any command through the parser and every handler, over fake main-window
// callbacks whose contacts, call records and answers come from the input
// too. Layout: one byte of switches, then lines: the command, then
// "kind status user number" contacts and call-record texts, alternating.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiTesting.h"

namespace {

using namespace Zeq::Ng::VoipApi;
using Zeq::Ng::TContact;

// The next line of the input, without its newline.
std::string_view NextLine(std::string_view& sRest)
{
    const size_t nEnd = sRest.find('\n');
    const std::string_view sLine = sRest.substr(0, nEnd);
    sRest.remove_prefix(nEnd == std::string_view::npos ? sRest.size() : nEnd + 1);
    return sLine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const std::uint8_t uiSwitches = pData[0];
    std::string_view sRest(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    const std::string sCommand(NextLine(sRest));

    CFakeCallbacks callbacks;
    callbacks.bPlaceCall = uiSwitches & 1;
    callbacks.bAudio = uiSwitches & 2;
    callbacks.bUiAction = uiSwitches & 4;
    callbacks.bRecords = uiSwitches & 8;
    callbacks.bHasOwn = uiSwitches & 16;
    for (int i = 0; !sRest.empty() && i < 16; ++i) {
        const std::string sLine(NextLine(sRest));
        const int32_t iValue = sLine.empty() ? 0 : static_cast<unsigned char>(sLine[0]);
        TContact contact = MakeContact(iValue % 4, sLine, iValue, sLine.substr(sLine.size() / 2));
        contact.numberTypes[0] = iValue % 6;
        callbacks.contacts.push_back(contact);
        callbacks.byNumber.push_back(contact);
        callbacks.own = contact;
        callbacks.records.push_back({sLine, iValue, sLine, sLine, sLine});
        callbacks.sUiOut = sLine;
        callbacks.devices[iValue % 8] = sLine;
    }

    CRecordingSink sink;
    sink.protocols[2] = uiSwitches >> 5;
    CRecordingFriendsTimer timer;
    CVoipApiCommands commands(sink, timer);
    commands.SetCallbacks(&callbacks);
    // Twice, so that the caches and the echo of a repeated query are used.
    commands.HandleCommand(1, 1, sCommand);
    commands.HandleCommand(1, 2, sCommand);
    commands.FormatStatusPush();
    // One reply per command at most, and never more than the input can make:
    // a reply holds the input at most twice (a handle and its echo), and a
    // repeated query's echo reads a handle that is no UTF-8 as Windows-1252,
    // whose bytes take up to three each in UTF-8.
    if (sink.sent.size() > 2)
        std::abort();
    for (const auto& sent : sink.sent) {
        if (sent.sText.size() > 3 * 2 * nSize + 128)
            std::abort();
    }
    return 0;
}

/*
 * Turns command-line words or input lines into commands for the command service and prints what
 * comes back. RunVoipApiCli reads the arguments, connects, sends Discover and waits for the
 * attach; only then does it send commands, numbered from 1. After each one PrintUntilReply reads
 * the socket until the packet with that number arrives or the wait runs out.
 */
#include "desktop/VoipApiCli.h"

#include "desktop/VoipApiClient.h"

#include <chrono>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace Zeq::Ng::VoipApi {
namespace {

constexpr uint32_t kDefaultWaitMs = 2000;

// Prints what arrives until the reply with the dwData came or nothing came
// within the wait; false when that reply never came.
bool PrintUntilReply(CVoipApiClient& client, uint32_t uiDwData, uint32_t uiWaitMs, std::ostream& out)
{
    // One deadline covers the whole wait, so notifications cannot stretch it: with 2000 ms and one
    // arriving after 1500, the next Receive gets about 500.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(uiWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        TVoipApiPacket packet;
        // The sign is tested before the cast: -1 would become 4294967295, which Receive turns back
        // into a negative poll time-out, and that waits without end.
        if (left.count() <= 0 || !client.Receive(packet, static_cast<uint32_t>(left.count())))
            return false;
        if (packet.uiType != eVoipApiCopyData)
            continue;
        out << packet.uiParam << ' ' << CutAtNul(packet.sData) << '\n';
        if (packet.uiParam == uiDwData)
            return true;
    }
}

} // namespace

int RunVoipApiCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    bool bAlternativeNames = false;
    uint32_t uiWaitMs = kDefaultWaitMs;
    std::string sCommand;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skypeapi") {
            bAlternativeNames = true;
        } else if (args[i] == "--wait" && i + 1 < args.size()) {
            char* pszEnd = nullptr;
            const unsigned long uiValue = std::strtoul(args[++i].c_str(), &pszEnd, 10);
            // Trailing text such as "50x" is refused, and the range is checked before the value is
            // narrowed to 32 bits.
            if (*pszEnd != '\0' || uiValue > 600000) {
                err << "voipapi-cli: --wait takes milliseconds up to 600000\n";
                return 2;
            }
            uiWaitMs = static_cast<uint32_t>(uiValue);
        } else if (args[i].rfind("--", 0) == 0 && sCommand.empty()) {
            err << "usage: voipapi-cli [--skypeapi] [--wait MS] [WORD...]\n";
            return 2;
        } else {
            sCommand += (sCommand.empty() ? "" : " ") + args[i];
        }
    }

    std::string sPath;
    std::string sError;
    CVoipApiClient client;
    if (!GetVoipApiSocketPath(bAlternativeNames, sPath, sError) || !client.Connect(sPath, sError)) {
        err << "voipapi-cli: " << sError << '\n';
        return 1;
    }
    client.Discover();
    bool bAttached = false;
    TVoipApiPacket packet;
    // Packets other than the service's attach are dropped unprinted, and each one starts the wait
    // anew.
    while (!bAttached && client.Receive(packet, uiWaitMs))
        bAttached = packet.uiType == eVoipApiAttach && packet.uiHandle == kVoipApiServiceHandle;
    if (!bAttached) {
        err << "voipapi-cli: the command service did not answer\n";
        return 1;
    }

    uint32_t uiDwData = 0;
    // False means the send failed. A missing reply is only reported, so the input loop goes on
    // with the next line.
    const auto run = [&](const std::string& sText) {
        ++uiDwData;
        if (!client.SendCommand(uiDwData, WithNul(sText)))
            return false;
        if (!PrintUntilReply(client, uiDwData, uiWaitMs, out))
            err << "voipapi-cli: no reply to \"" << sText << "\"\n";
        return true;
    };
    if (!sCommand.empty()) {
        run(sCommand);
        return 0;
    }
    std::string sLine;
    while (std::getline(in, sLine)) {
        // Input with CRLF line ends leaves a '\r' behind getline. Blank lines are skipped and use
        // up no number.
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        if (!sLine.empty() && !run(sLine)) {
            err << "voipapi-cli: the connection ended\n";
            return 1;
        }
    }
    return 0;
}

} // namespace Zeq::Ng::VoipApi

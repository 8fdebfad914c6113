#pragma once
// The client end of the command service's local socket: what a program that
// drives the client (voipapi-cli, the tests, the benchmark) uses. One object
// per connection, used by one thread.
#include "desktop/VoipApiPacket.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sockaddr_un;

namespace Zeq::Ng::VoipApi {

// $XDG_RUNTIME_DIR/ZeriDarevo/<window-class name of the naming set>; the
// folder is created 0700 when missing.
bool GetVoipApiSocketPath(bool bAlternativeNames, std::string& sPath, std::string& sError);
// The socket address of the path; false when the path is too long for one.
bool MakeVoipApiAddress(const std::string& sPath, sockaddr_un& address);

class CVoipApiClient
{
public:
    CVoipApiClient() = default;
    ~CVoipApiClient();
    CVoipApiClient(const CVoipApiClient&) = delete;
    CVoipApiClient& operator=(const CVoipApiClient&) = delete;

    bool Connect(const std::string& sPath, std::string& sError);
    void Disconnect();

    bool Discover() { return Send(eVoipApiDiscover, 0, {}); }
    bool SendClose() { return Send(eVoipApiClose, 0, {}); }
    // A command with its dwData; the text is sent as given (a NUL at its
    // end or not).
    bool SendCommand(uint32_t uiDwData, std::string_view sText) { return Send(eVoipApiCopyData, uiDwData, sText); }
    bool Send(uint32_t uiType, uint32_t uiParam, std::string_view sData);
    // Raw bytes as one packet, for tests of bad packets.
    bool SendRaw(std::string_view sBytes);

    // The next packet within the time-out; false on time-out, end of the
    // connection or a packet that does not decode.
    bool Receive(TVoipApiPacket& packet, uint32_t uiTimeoutMs);

    int GetSocket() const { return m_iSocket; }

private:
    int m_iSocket = -1;
};

} // namespace Zeq::Ng::VoipApi

/*
 * Carries packets to and from the command service over a Unix-domain socket. The path and address
 * helpers prepare what Connect opens; Send encodes a packet and passes it to SendRaw, while
 * Receive polls, reads one packet and decodes it. SOCK_SEQPACKET keeps message boundaries, so one
 * send is one packet. m_iSocket is -1 without a connection, and sending and receiving then return
 * false.
 */
#include "desktop/VoipApiClient.h"

#include "platform/Folders.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Zeq::Ng::VoipApi {

bool GetVoipApiSocketPath(bool bAlternativeNames, std::string& sPath, std::string& sError)
{
    std::string sFolder;
    if (!Platform::GetFolder(Platform::EFolder::Runtime, sFolder, sError))
        return false;
    sFolder += "/ZeriDarevo";
    if (!Platform::CreateFolders(sFolder, sError))
        return false;
    sPath = sFolder + (bAlternativeNames ? "/SkypeWindowClass" : "/ZeriDarevoWindowClass");
    // Built only to test the length, so that an overlong path fails here with the path in the
    // error text.
    sockaddr_un address;
    if (!MakeVoipApiAddress(sPath, address)) {
        sError = "socket path too long: " + sPath;
        return false;
    }
    return true;
}

bool MakeVoipApiAddress(const std::string& sPath, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // An equal size is refused too, as the terminating NUL needs a byte: with Linux's 108-byte
    // sun_path the longest path is 107.
    if (sPath.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, sPath.c_str(), sPath.size() + 1);
    return true;
}

CVoipApiClient::~CVoipApiClient()
{
    Disconnect();
}

bool CVoipApiClient::Connect(const std::string& sPath, std::string& sError)
{
    Disconnect();
    sockaddr_un address;
    if (!MakeVoipApiAddress(sPath, address)) {
        sError = "socket path too long";
        return false;
    }
    m_iSocket = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_iSocket < 0 || connect(m_iSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        // The error text is made before Disconnect, whose close may overwrite errno.
        sError = std::string("cannot connect to ") + sPath + ": " + std::strerror(errno);
        Disconnect();
        return false;
    }
    return true;
}

void CVoipApiClient::Disconnect()
{
    if (m_iSocket >= 0)
        close(m_iSocket);
    m_iSocket = -1;
}

bool CVoipApiClient::Send(uint32_t uiType, uint32_t uiParam, std::string_view sData)
{
    return SendRaw(EncodePacket(uiType, 0, uiParam, sData));
}

bool CVoipApiClient::SendRaw(std::string_view sBytes)
{
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
    // by default ends the process.
    return m_iSocket >= 0 && send(m_iSocket, sBytes.data(), sBytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sBytes.size());
}

bool CVoipApiClient::Receive(TVoipApiPacket& packet, uint32_t uiTimeoutMs)
{
    if (m_iSocket < 0)
        return false;
    pollfd wait {m_iSocket, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(uiTimeoutMs)) <= 0)
        return false;
    std::string sBuffer(kVoipApiMaxPacketSize, '\0');
    const ssize_t nRead = recv(m_iSocket, sBuffer.data(), sBuffer.size(), 0);
    if (nRead <= 0)
        return false;
    // Cut to the bytes received, so the decoder does not see the buffer's zero filling.
    sBuffer.resize(static_cast<size_t>(nRead));
    std::string sError;
    return DecodePacket(sBuffer, packet, sError);
}

} // namespace Zeq::Ng::VoipApi

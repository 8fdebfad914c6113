#pragma once
// One message of the command service's local socket, in place of the window
// messages its clients once exchanged: a 16-byte header of four
// little-endian 32-bit words (type, handle, lParam or dwData, length) and
// then exactly length bytes. A client's handle is its connection's; the
// service and the main window have fixed handles. Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng::VoipApi {

enum EVoipApiPacketType : uint32_t {
    eVoipApiDiscover = 1, // client: attach me (handle and lParam are not used)
    eVoipApiAttach = 2, // service: handle of the service or main window, lParam 0, 4 or 32769
    eVoipApiCopyData = 3, // either way: sender's handle, dwData, the text
    eVoipApiClose = 4, // client: the service window's WM_CLOSE
};

inline constexpr size_t kVoipApiHeaderSize = 16;
// Header included; larger packets are refused whole.
inline constexpr size_t kVoipApiMaxPacketSize = 64 * 1024;

inline constexpr uint32_t kVoipApiServiceHandle = 1;
inline constexpr uint32_t kVoipApiMainWindowHandle = 2;
// lParam of the attach every new connection gets: the service is there.
inline constexpr uint32_t kVoipApiStartAttach = 32769;
// lParam of the second attach: the main window's handle.
inline constexpr uint32_t kVoipApiMainWindowAttach = 4;

struct TVoipApiPacket
{
    uint32_t uiType = 0;
    uint32_t uiHandle = 0;
    uint32_t uiParam = 0;
    std::string sData;
};

// The packet's bytes; the data is cut to what the size limit leaves.
std::string EncodePacket(uint32_t uiType, uint32_t uiHandle, uint32_t uiParam, std::string_view sData);

// False, with the reason, for a short or oversized packet, a length that
// differs from the bytes that follow or an unknown type.
bool DecodePacket(std::string_view sBytes, TVoipApiPacket& packet, std::string& sError);

// A text as the service sends it: the bytes and their NUL.
std::string WithNul(std::string_view sText);
// A command's text: its bytes up to the first NUL.
std::string_view CutAtNul(std::string_view sData);

} // namespace Zeq::Ng::VoipApi

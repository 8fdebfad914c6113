#pragma once
// The values shared by the audio layer and its users: data flows, the
// stream format, session identifiers, endpoint descriptions and the
// codes of capture packets. No ALSA type appears here.
#include <array>
#include <cstdint>
#include <string>

namespace Zeq::Platform::Audio {

enum class EDataFlow { Render = 0, Capture = 1 };

// A shared stream's format: interleaved channels, integer samples of
// iBits (16, 24 or 32) or 32-bit float.
struct TAudioFormat
{
    bool bFloat = false;
    int iChannels = 0;
    int iRate = 0;
    int iBits = 0;

    int BlockAlign() const { return iChannels * iBits / 8; }
    bool operator==(const TAudioFormat&) const = default;
};

// 32-bit float stereo at 48 kHz, what desktop sound servers mix in.
TAudioFormat MakeFloatFormat(int iChannels, int iRate);
TAudioFormat MakeIntegerFormat(int iChannels, int iRate, int iBits);

// Scales iFrames frames in place; a gain of exactly 1 leaves the bytes alone
// and 0 writes silence. Integer samples saturate.
void ApplyGain(const TAudioFormat& format, uint8_t* pData, uint32_t uiFrames, float fGain);

using TGuid = std::array<uint8_t, 16>;

// A fresh random identifier (libuuid).
TGuid NewGuid();
std::string GuidToString(const TGuid& guid);

// One device of a data flow. Its position in the list is its wave-audio
// device number; sProductName is what wave audio would report (at most 31
// characters), sFriendlyName the endpoint's name. An endpoint whose name
// cannot be read has bFriendlyNameReadable false.
struct TAudioEndpointInfo
{
    std::string sId;
    std::string sProductName;
    std::string sFriendlyName;
    bool bFriendlyNameReadable = true;
};

inline constexpr size_t kMaxProductNameCharacters = 31;

// The first iMax characters of a UTF-8 text, never cut inside a character.
std::string CutCharacters(const std::string& sText, size_t nMax);

// Flags of a capture packet, with the values core audio gives them.
inline constexpr uint32_t kPacketDiscontinuity = 0x1;
inline constexpr uint32_t kPacketSilent = 0x2;
inline constexpr uint32_t kPacketTimestampError = 0x4;

// Why a session was disconnected.
enum EDisconnectReason : int {
    kDisconnectDeviceRemoval = 0,
    kDisconnectServerShutdown = 1,
    kDisconnectFormatChanged = 2,
    kDisconnectSessionLogoff = 3,
    kDisconnectSessionDisconnected = 4,
    kDisconnectExclusiveModeOverride = 5,
};

} // namespace Zeq::Platform::Audio

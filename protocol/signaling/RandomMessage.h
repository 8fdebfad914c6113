#pragma once
// Test helper: a message with a random choice of present elements and random
// values, built from the element table so that every element takes part.
#include <random>

#include "protocol/signaling/VoipSignalingMessageV2.h"

class CRandomMessage
{
public:
    explicit CRandomMessage(uint32_t uiSeed)
        : m_random(uiSeed)
    {
    }

    // Fills the message; each element is present with one chance in uiOdds.
    void Fill(CVoipSignalingMessageV2& message, uint32_t uiOdds);

    void Set(uint8_t& v) { v = static_cast<uint8_t>(m_random()); }
    void Set(bool& v) { v = (m_random() & 1) != 0; }
    void Set(uint16_t& v) { v = static_cast<uint16_t>(m_random()); }
    void Set(int16_t& v) { v = static_cast<int16_t>(m_random()); }
    void Set(uint32_t& v) { v = static_cast<uint32_t>(m_random()); }
    void Set(int32_t& v) { v = static_cast<int32_t>(m_random()); }
    void Set(uint64_t& v) { v = static_cast<uint64_t>(m_random()) << 32 | m_random(); }
    void Set(int64_t& v) { v = static_cast<int64_t>(static_cast<uint64_t>(m_random()) << 32 | m_random()); }
    void Set(TDate& v) { Set(v.uiYear), Set(v.uiMonth), Set(v.uiDay); }
    void Set(TTime& v) { Set(v.uiHour), Set(v.uiMinute), Set(v.uiSecond); }
    void Set(TDateTime& v) { Set(v.tDate), Set(v.tTime); }
    void Set(TIPv4Endpoint& v) { Set(v.uiAddress), Set(v.iPort); }
    void Set(TIPv6Endpoint& v) { Set(v.aAddress), Set(v.iPort); }
    void Set(TShortKey& v)
    {
        v.aBytes.resize(m_random() % 101);
        for (uint8_t& b : v.aBytes) {
            Set(b);
        }
    }
    void Set(TPhoneNr& v) { Set(v.eType), Set(v.sNumber); }
    // Within the wire width, as the reader zero-extends.
    template<class E>
    requires std::is_enum_v<E>
    void Set(E& v)
    {
        v = static_cast<E>(static_cast<std::make_unsigned_t<typename TEnumWire<E>::type>>(m_random()));
    }
    void Set(TForwardNumber& v) { Set(v.bActive), Set(v.sNumber); }
    // Texts of up to 60 characters, some outside ASCII, never with white
    // space at their ends (the decoder trims some of them).
    void Set(std::string& v);
    void Set(CVoipSignalingMessageV2::IEBinaryDataV1& v);
    template<class T, size_t N> void Set(std::array<T, N>& a)
    {
        for (T& v : a) {
            Set(v);
        }
    }
    // One per element record.
#define ZD_IE_BEGIN(Name, Type, Kind) void Set(CVoipSignalingMessageV2::IE##Name& tValue);
#include "protocol/signaling/SignalingElements.def"

    bool Chance(uint32_t uiOdds)
    {
        return m_random() % uiOdds == 0;
    }

private:
    std::mt19937 m_random;
};

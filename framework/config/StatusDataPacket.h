#pragma once
// The packets that the status-message sender and the status server exchange:
// a packet-type byte followed by tagged elements (tag byte, 16-bit big-endian
// content length, content). The status messages inside the status elements
// use CStatusMessage's encoding. The in-memory record holds every element
// with a presence flag; which elements a packet type carries is fixed by
// EncodeStatusDataPacket and DecodeStatusDataPacket.
//
// Plain data, no lock; any thread.
#include "framework/config/StatusMessage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::Fcr {

// Every caller builds a packet in a buffer of this size.
inline constexpr uint32_t kStatusDataPacketBufferSize = 32768;

enum EStatusPacketType : uint32_t {
    eLogOnPacket = 1,
    eStatusPacket = 2,
    eClearStatusPacket = 3,
    eGeneralActionPacket = 4,
    eGeneralMessagePacket = 6,
    eResendOpenProblemsPacket = 9,
    eOpenProblemsResentPacket = 10,
};

// Element 5: who logs on.
struct TLogOnElement
{
    bool bPresent = false;
    std::string sComputerName; // at most 39 characters are sent
    std::array<uint32_t, 4> auiWords {1, 1, 2, 0};
    uint32_t uiProcess = 0;
    uint32_t uiLogonA = 0; // a byte on the wire
    uint32_t uiLogonB = 0; // a byte on the wire
    int32_t iInstance = 0;
};

// Elements 7 (without the send time) and 21: one status message with its origin.
struct TStatusElement
{
    bool bPresent = false;
    uint32_t uiProcess = 0;
    int32_t iInstance = 0;
    uint32_t uiRepeats = 0;
    std::string sComputerName;
    std::string sConcerningComputerName;
    uint32_t uiConcerningProcess = 0;
    int32_t iConcerningInstance = -1;
    int64_t i64SendTime = 0; // seconds since 1970; element 21 only
    CStatusMessage message;
};

// Element 8.
struct TGeneralActionElement
{
    bool bPresent = false;
    uint32_t uiAction = 0; // a byte on the wire
    uint32_t uiValue = 0;
};

// Element 22.
struct TGeneralTextElement
{
    bool bPresent = false;
    uint32_t uiValue1 = 0;
    std::string sText;
    uint32_t uiValue2 = 0;
    uint32_t uiValue3 = 0;
    std::string sCountedText; // at most 1000 characters
};

// Element 9.
struct TGeneralDetailElement
{
    bool bPresent = false;
    uint32_t uiValue = 0; // a byte on the wire
    std::array<uint8_t, 15> field15 {};
    std::string sCountedText; // at most 500 characters
    std::array<uint8_t, 19> field19a {};
    std::array<uint8_t, 19> field19b {};
    std::string sText;
};

// Element 23.
struct TCountedTextElement
{
    bool bPresent = false;
    std::string sCountedText; // at most 500 characters
};

// Elements 16 and 19: a byte, a word, a text40 and two words.
struct TGeneralHeaderElement
{
    bool bPresent = false;
    uint32_t uiType = 0; // a byte on the wire; for element 19 the message type
    uint32_t uiValue1 = 0;
    std::string sText;
    uint32_t uiValue2 = 0;
    uint32_t uiValue3 = 0;
};

// Element 17.
struct TTwoWordElement
{
    bool bPresent = false;
    uint32_t uiValue1 = 0;
    uint32_t uiValue2 = 0;
};

// Element 18.
struct TWordElement
{
    bool bPresent = false;
    uint32_t uiValue = 0;
};

// Element 20.
struct TNameListElement
{
    struct TEntry
    {
        uint32_t uiId = 0;
        std::string sName; // at most 40 characters
    };
    bool bPresent = false;
    std::vector<TEntry> entries;
};

// Element 29.
struct TApplicationNameElement
{
    bool bPresent = false;
    std::string sApplicationName; // at most 79 characters are sent
};

struct TStatusDataPacket
{
    uint32_t uiPacketType = 0;
    TLogOnElement logOn; // 5
    TStatusElement statusV4; // 7
    TStatusElement statusV5; // 21
    TGeneralActionElement action; // 8
    TGeneralTextElement generalText; // 22
    TGeneralDetailElement generalDetail; // 9
    TCountedTextElement countedText; // 23
    TGeneralHeaderElement header16; // 16
    TTwoWordElement twoWords; // 17
    TWordElement word; // 18
    TGeneralHeaderElement message; // 19
    TNameListElement names; // 20
    TApplicationNameElement applicationName; // 29

    // Every presence flag off.
    void Clear();
};

// True with the length written; false when an element does not fit.
bool EncodeStatusDataPacket(
    TStatusDataPacket& packet, uint8_t* pBuffer, uint32_t uiCapacity, uint32_t& uiLength);
// True when the bytes form a packet; the record then holds its type and
// every accepted element.
bool DecodeStatusDataPacket(TStatusDataPacket& packet, const uint8_t* pData, uint32_t uiLength);

} // namespace Zeq::Ng::Fcr

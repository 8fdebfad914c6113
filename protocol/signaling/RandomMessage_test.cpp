// The helper of the property tests, built only into the test program.
#include "protocol/signaling/RandomMessage.h"

// Strings together pieces of one, two or three bytes, so a text of 60 pieces can take up to 180
// bytes and go past a short limit such as the 39 bytes of a phone number.
void CRandomMessage::Set(std::string& v)
{
    static const char* const kPieces[] = {"a", "Z", "0", "-", " ", "\xC3\xA9", "\xE2\x82\xAC", ".", "q", "_"};
    v.clear();
    // Gives 0 to 60 pieces, so the empty text turns up as well.
    const uint32_t uiCount = m_random() % 61;
    for (uint32_t i = 0; i < uiCount; ++i) {
        const char* pPiece = kPieces[m_random() % std::size(kPieces)];
        // A text of one piece is first and last at once, and the test covers both. The space is
        // the only white space in kPieces; another kind added there would need to be caught here
        // too.
        if ((i == 0 || i + 1 == uiCount) && pPiece[0] == ' ') {
            pPiece = "b";
        }
        v += pPiece;
    }
}

void CRandomMessage::Set(CVoipSignalingMessageV2::IEBinaryDataV1& v)
{
    // Sizes run from 0 to 299, which fits the 16-bit size below. For 0, SetData gets a pointer
    // that may be null.
    std::vector<uint8_t> bytes(m_random() % 300);
    for (uint8_t& b : bytes) {
        Set(b);
    }
    v.SetData(bytes.data(), static_cast<uint16_t>(bytes.size()));
}

// This pass over the element table defines the Set overloads that the same table declared in the
// class. Begin opens a function, each field line adds a draw, and end closes it.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    void CRandomMessage::Set(CVoipSignalingMessageV2::IE##Name& tValue)                                      \
    {
// The cast keeps an element without fields from leaving its parameter unused.
#define ZD_IE_END(Name)                                                                                      \
    (void)tValue;                                                                                            \
    }
#define ZD_FIELD(T, member) Set(tValue.member);
#define ZD_ARRAY(T, member, n) Set(tValue.member);
// The count is drawn apart from the entries, so nothing ties it to the number of entries filled.
#define ZD_LIST5(T, count, member)                                                                           \
    Set(tValue.count);                                                                                       \
    Set(tValue.member);
// N plays no part in the draw, so a text can come out longer than its limit.
#define ZD_TEXT(member, N) Set(tValue.member);
#define ZD_TEXT_CUT(member, N) Set(tValue.member);
#define ZD_TEXT_ANY(member) Set(tValue.member);
#define ZD_TEXTS(member, n, N) Set(tValue.member);
#define ZD_TEXTS_ANY(member, n) Set(tValue.member);
#include "protocol/signaling/SignalingElements.def"

// Draws run in table order from one generator, so a new element in the table changes the values
// after it for the same seed. uiOdds must be at least 1, as Chance takes a remainder by it: 1
// makes every element present, 4 about one in four.
void CRandomMessage::Fill(CVoipSignalingMessageV2& m, uint32_t uiOdds)
{
    // The steps below set flags and append to lists but reset neither, so a reused message has to
    // start cleared.
    m.Clear();
    m.HasHeader = true;
    Set(m.Header.iSessionId);
    Set(m.Header.iSequenceNumber);
    Set(m.Header.uiMessageType);
    // Keeps the low 16 bits: 0x12345678 becomes 0x5678.
    m.Header.uiMessageType &= 0xFFFF;
    Set(m.Header.sUsername);
    Set(m.Header.bForCall);
// The second pass gives the table's macros new bodies without an #undef here, so the table file
// itself has to drop them after each use.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    if (Chance(uiOdds)) {                                                                                    \
        Set(m.Name);                                                                                         \
        m.Has##Name = true;                                                                                  \
    }
// The single element and its list are drawn separately, so a message may hold either, both or
// neither. One chance decides the whole list: three entries or none.
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    ZD_IE_BEGIN(Name, Type, Kind)                                                                            \
    for (int iList = Chance(uiOdds) ? 3 : 0; iList > 0; --iList) {                                           \
        m.Name##List.emplace_back();                                                                         \
        Set(m.Name##List.back());                                                                            \
        m.Has##Name##List = true;                                                                            \
    }
#define ZD_TYPED_TEXT(Name, Type, Kind)                                                                      \
    if (Chance(uiOdds)) {                                                                                    \
        Set(m.Name.sText);                                                                                   \
        m.Has##Name = true;                                                                                  \
    }
#define ZD_TYPED_INT(Name, Type, Kind)                                                                       \
    if (Chance(uiOdds)) {                                                                                    \
        Set(m.Name.iValue);                                                                                  \
        m.Has##Name = true;                                                                                  \
    }
#define ZD_BLOB(Name, Type)                                                                                  \
    if (Chance(uiOdds)) {                                                                                    \
        Set(m.Name);                                                                                         \
        m.Has##Name = true;                                                                                  \
    }
#include "protocol/signaling/SignalingElements.def"
    // One chance adds both entries, numbered 902 and then 901.
    for (int i = Chance(uiOdds) ? 2 : 0; i > 0; --i) {
        m.UnknownIEs.push_back({static_cast<uint16_t>(900 + i), {1, 2, 3}});
    }
}

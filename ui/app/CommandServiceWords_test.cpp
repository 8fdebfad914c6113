/*
 * Checks the word, key and text rules against expected values written out as literals, so a
 * changed mapping shows up here. The larger tests are tables walked by a loop: a new case is a new
 * row, and a failure names its row through a trace or a message. Rows for unknown or malformed
 * input stand beside the valid ones and pin down the fallbacks.
 */
#include "ui/app/CommandServiceWords.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::CommandService {
namespace {

using namespace VoipApi;

// The mixed-case rows show that case is ignored. The last three are near misses: an inner space,
// an empty word and one character too many. For these the output must be the default word with the
// reply "UNKNOWN".
TEST(CommandServiceWordsTest, StatusWordsGiveTheirCommandStatusAndReply)
{
    const struct
    {
        const char* pszWord;
        bool bKnown;
        EStatusCommand eCommand;
        uint16_t uiStatus;
        const char* pszReply;
    } cases[] = {
        {"online", true, EStatusCommand::SignInOrOnline, 3, "ONLINE"},
        {"SIGNIN", true, EStatusCommand::SignInOrOnline, 3, "ONLINE"},
        {"Offline", true, EStatusCommand::SignOut, 0, "OFFLINE"},
        {"signout", true, EStatusCommand::SignOut, 0, "OFFLINE"},
        {"SignOutAndForgetPassword", true, EStatusCommand::SignOutAndForgetPassword, 0, "OFFLINE"},
        {"away", true, EStatusCommand::SetStatus, 4, "AWAY"},
        {"notavailable", true, EStatusCommand::SetStatus, 5, "NA"},
        {"busy", true, EStatusCommand::SetStatus, 6, "BUSY"},
        {"appearoffline", true, EStatusCommand::SetStatus, 7, "APPEAROFFLINE"},
        {"not available", false, EStatusCommand::SetStatus, 0, "UNKNOWN"},
        {"", false, EStatusCommand::SetStatus, 0, "UNKNOWN"},
        {"busy2", false, EStatusCommand::SetStatus, 0, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWord);
        // New for each row, so no earlier result carries over.
        TStatusWord word;
        EXPECT_EQ(FindStatusWord(c.pszWord, word), c.bKnown);
        EXPECT_EQ(word.eCommand, c.eCommand);
        EXPECT_EQ(word.uiStatus, c.uiStatus);
        EXPECT_STREQ(word.pszReply, c.pszReply);
    }
}

TEST(CommandServiceWordsTest, CallTypeAndStatusWords)
{
    // 31 shares its word with 2. The types without a word must give an empty text and not a null
    // pointer, which EXPECT_STREQ tells apart.
    const std::pair<int32_t, const char*> types[] = {{1, "INCOMING_PSTN"}, {2, "OUTGOING_PSTN"}, {3, "INCOMING_P2P"},
        {4, "OUTGOING_P2P"}, {31, "OUTGOING_PSTN"}, {0, ""}, {5, ""}, {-1, ""}};
    for (const auto& [iType, pszWord] : types)
        EXPECT_STREQ(GetCallTypeWord(iType), pszWord) << iType;

    // Runs through 0 to 63 and not just the listed causes, so a cause wrongly added in that range
    // fails as well as a missing one.
    for (uint32_t uiCause = 0; uiCause < 64; ++uiCause) {
        const bool bFinished = uiCause == 1 || uiCause == 7 || uiCause == 19 || uiCause == 20 || uiCause == 22
            || uiCause == 23 || uiCause == 31;
        EXPECT_EQ(IsFinishedEndCause(uiCause), bFinished) << uiCause;
    }

    // The upper rows also set the weaker fields, which fixes the order: ringing beats active, and
    // active beats a known end cause.
    const struct
    {
        TCallState state;
        const char* pszWord;
    } states[] = {
        {{true, true, true, 2}, "RINGING"},
        {{false, true, true, 2}, "INPROGRESS"},
        {{false, false, true, 19}, "FINISHED"},
        {{false, false, true, 2}, "FAILED"},
        {{false, false, false, 0}, "UNKNOWN"},
    };
    for (const auto& s : states)
        EXPECT_STREQ(GetCallStatusWord(s.state), s.pszWord);
}

// Each action goes through both functions. An "open" action has a pane and key -1, a key action
// has pane 0 and a code, and the last three rows have neither. An empty key text gives -1 even for
// a key action.
TEST(CommandServiceWordsTest, ActionsNameTheirPaneOrKey)
{
    const struct
    {
        EVoipApiUiAction eAction;
        const char* pszValue;
        Platform::UINT uiPane;
        int32_t iKey;
    } cases[] = {
        {eUiOpenStart, "", 1050, -1},
        {eUiOpenContacts, "", 1051, -1},
        {eUiOpenDialPad, "", 1052, -1},
        {eUiOpenDirectCall, "", 1053, -1},
        {eUiOpenSms, "", 1054, -1},
        {eUiOpenCallHistory, "", 1055, -1},
        {eUiOpenActive, "", 1056, -1},
        {eUiKeyPressed, "5", 0, '5'},
        {eUiKeyReleased, "#", 0, '#'},
        {eUiKeyPressed, "", 0, -1},
        // A key beyond ASCII is its character's code point: "é", "€", "Ж",
        // "中", an emoji; only its first character counts.
        {eUiKeyPressed, "\xC3\xA9", 0, 0xE9},
        {eUiKeyReleased, "\xE2\x82\xAC", 0, 0x20AC},
        {eUiKeyPressed, "\xD0\x96x", 0, 0x416},
        {eUiKeyPressed, "\xE4\xB8\xAD", 0, 0x4E2D},
        {eUiKeyReleased, "\xF0\x9F\x98\x80", 0, 0x1F600},
        {eUiUpPressed, "", 0, 0x26},
        {eUiUpReleased, "", 0, 0x26},
        {eUiDownPressed, "", 0, 0x28},
        {eUiDownReleased, "", 0, 0x28},
        {eUiLeftPressed, "", 0, 0x25},
        {eUiLeftReleased, "", 0, 0x25},
        {eUiRightPressed, "", 0, 0x27},
        {eUiRightReleased, "", 0, 0x27},
        {eUiYesPressed, "", 0, 0x0D},
        {eUiYesReleased, "", 0, 0x0D},
        {eUiNoPressed, "", 0, 0x1B},
        {eUiNoReleased, "", 0, 0x1B},
        {eUiDelete, "", 0, 0x2E},
        {eUiFocus, "", 0, -1},
        {eUiDeleteAll, "", 0, -1},
        {eUiSendSms, "", 0, -1},
    };
    for (const auto& c : cases) {
        // Prints the action's number, as the rows have no name of their own.
        SCOPED_TRACE(static_cast<int>(c.eAction));
        EXPECT_EQ(GetActionPane(c.eAction), c.uiPane);
        EXPECT_EQ(GetActionKey(c.eAction, c.pszValue), c.iKey);
    }
}

// The part before the mark is not checked and may be empty, as "%%12" shows. "12%%3%%4" fails
// because the id text after the first mark is "3%%4", and 99999999999 because it is above
// 2147483647, the largest 32-bit id.
TEST(CommandServiceWordsTest, DtmfNeedsTheMarkAndANumericCallId)
{
    const struct
    {
        const char* pszInput;
        bool bValid;
        const char* pszDigits;
        int32_t iCallId;
    } cases[] = {
        {"123#%%7", true, "123#", 7},
        {"%%12", true, "", 12},
        {"12%%3%%4", false, "", 0},
        {"123", false, "", 0},
        {"123%%", false, "", 0},
        {"123%%x", false, "", 0},
        {"123%%99999999999", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszInput);
        std::string sDigits;
        int32_t iCallId = 0;
        // Stops the test at the first wrong verdict, before outputs are compared that would mean
        // nothing.
        ASSERT_EQ(ParseDtmf(c.pszInput, sDigits, iCallId), c.bValid);
        // A refused input may still have changed the id, so outputs are compared for valid rows
        // only.
        if (c.bValid) {
            EXPECT_EQ(sDigits, c.pszDigits);
            EXPECT_EQ(iCallId, c.iCallId);
        }
    }
}

TEST(CommandServiceWordsTest, NumbersAndTexts)
{
    EXPECT_EQ(GetAlternativeNumber("0031612345678"), "+31612345678");
    EXPECT_EQ(GetAlternativeNumber("+31612345678"), "");
    // Shorter than the "00" it is compared with.
    EXPECT_EQ(GetAlternativeNumber("0"), "");

    // Characters, not bytes: "é" is two bytes and one character.
    std::string sLong;
    for (int i = 0; i < 200; ++i)
        sLong += "\xC3\xA9";
    const std::string sCut = CutToCharacters(sLong, kMaxSmsTextCharacters);
    // 160 characters of two bytes each make 320 bytes; a cut by bytes would have kept 80
    // characters.
    EXPECT_EQ(sCut, sLong.substr(0, 320));
    // A text below the limit comes back whole.
    EXPECT_EQ(CutToCharacters("short", kMaxSmsTextCharacters), "short");
    // With one byte per character the limit is the same in bytes.
    EXPECT_EQ(CutToCharacters(std::string(200, 'a'), kMaxSmsTextCharacters), std::string(160, 'a'));
}

// With a single slash only "callto:" is removed and the slash stays. An upper-case scheme is not
// recognised, and the last row shows that another scheme's prefix is left alone. A bare "callto:"
// gives an empty text.
TEST(CommandServiceWordsTest, HandOverPrefixes)
{
    const struct
    {
        const char* pszText;
        const char* pszScheme;
        const char* pszResult;
    } cases[] = {
        {"callto://0123456", "callto", "0123456"},
        {"callto:\\\\0123456", "callto", "0123456"},
        {"callto:0123456", "callto", "0123456"},
        {"callto:/0123456", "callto", "/0123456"},
        {"CALLTO:0123456", "callto", "CALLTO:0123456"},
        {"callto:", "callto", ""},
        {"0123456", "callto", "0123456"},
        {"voipto://0123456", "voipto", "0123456"},
        {"voipto:\\\\0123456", "voipto", "0123456"},
        {"voipto:0123456", "voipto", "0123456"},
        {"callto://0123456", "voipto", "callto://0123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveHandOverPrefix(c.pszText, c.pszScheme), c.pszResult) << c.pszText;
}

} // namespace
} // namespace Zeq::Ng::CommandService

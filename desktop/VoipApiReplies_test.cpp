/*
 * Checks the exact texts and recipients of the command language, using a sink that stores what it
 * is given instead of sending it. Replies are expected at the commanding client with its dwData,
 * while notifications are expected once for each attached client with dwData 0. The notification
 * tests read mainly what client 1 received; the audio test compares both clients, because there
 * the text depends on the protocol number. Non-ASCII names are written as UTF-8 byte escapes, so
 * the comparisons are byte for byte.
 */
#include "desktop/VoipApiNotify.h"
#include "desktop/VoipApiReplies.h"
#include "desktop/VoipApiTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng::VoipApi {
namespace {

// Two attached clients, 1 at protocol 6 and 2 at protocol 5.
class RecordingSink : public CRecordingSink
{
public:
    using Sent = TSent;

    // Replaces the base's map, which holds client 1 alone; with two entries SendToAll records
    // every notification twice, for client 1 and then for client 2.
    RecordingSink() { protocols = {{1, 6}, {2, 5}}; }

    // The texts client 1 received.
    std::vector<std::string> TextsOfFirst() const
    {
        std::vector<std::string> texts;
        for (const Sent& s : sent)
        {
            // Skips client 2's copy of each notification, so the expected lists name a text once.
            if (s.client == 1)
            {
                // A notification answers no command, so it must carry dwData 0; a mismatch fails
                // the test but the text is still collected.
                EXPECT_EQ(s.dwData, 0u);
                texts.push_back(s.sText);
            }
        }
        return texts;
    }
};

using Texts = std::vector<std::string>;

TEST(VoipApiRepliesTest, DefaultRepliesGoToTheCommandingClient)
{
    struct Case
    {
        int nCode;
        const char* pszArg;
        const char* pszReply;
        // Client 2's expected number after a code 3 row; the other rows expect it to stay at 5 and
        // don't read this field.
        int nProtocol;
    };
    // The code 3 rows fix the range rule: 5 is taken as it is, 7 and 99 come down to 6, an empty
    // argument gives 0, and a number too long for 64 bits also ends at 6. The reply names the
    // resulting number, not the requested one.
    const Case cases[] = {
        {0, "", "PONG", 6},
        {1, "", "VERSION 1.5", 6},
        {2, "a b", "NAME a b", 6},
        {3, "5", "PROTOCOL 5", 5},
        {3, "7", "PROTOCOL 6", 6},
        {3, "99", "PROTOCOL 6", 6},
        {3, "", "PROTOCOL 0", 0},
        {3, "99999999999999999999", "PROTOCOL 6", 6},
        {4, "", "USERS NO USERS", 6},
        {14, "x", "MESSAGES NO MESSAGES", 6},
        {22, "", "CHATMESSAGES NO MISSED CHATMESSAGES", 6},
        {10, "", "USERS bob", 6},
    };
    for (const Case& c : cases)
    {
        RecordingSink sink;
        EXPECT_TRUE(DefaultReply(sink, 2, 77, c.nCode, c.pszArg, "USERS bob")) << c.nCode;
        ASSERT_EQ(sink.sent.size(), 1u) << c.nCode;
        EXPECT_EQ(sink.sent[0], (RecordingSink::Sent{2, 77, c.pszReply})) << c.nCode;
        // Only the commanding client's number changes.
        EXPECT_EQ(sink.protocols[2], c.nCode == 3 ? c.nProtocol : 5) << c.nCode;
        EXPECT_EQ(sink.protocols[1], 6) << c.nCode;
    }
    // Codes left to others must return false and send nothing, or a client would get two answers.
    // 47 and 71 are among them although GetFixedReply has texts for them.
    for (int nCode : {5, 13, 23, 27, 47, 71})
    {
        RecordingSink sink;
        EXPECT_FALSE(DefaultReply(sink, 2, 77, nCode, "", "USERS bob")) << nCode;
        EXPECT_TRUE(sink.sent.empty()) << nCode;
    }
}

TEST(VoipApiRepliesTest, FixedRepliesOfTheErrorCodes)
{
    EXPECT_EQ(GetFixedReply(47), "ERROR 2 Unknown command");
    EXPECT_EQ(GetFixedReply(48), "ERROR 3 Search: Unknown WHAT");
    EXPECT_EQ(GetFixedReply(49), "ERROR 7 GET: Unknown WHAT");
    EXPECT_EQ(GetFixedReply(50), "ERROR 8 SET: Unknown WHAT");
    EXPECT_EQ(GetFixedReply(51), "ERROR 69 Open: Invalid WHAT");
    EXPECT_EQ(GetFixedReply(71), "PROTOCOL 6");
    // 46 lies just below the range 47 to 51, so an empty view shows where the fixed replies begin.
    EXPECT_TRUE(GetFixedReply(46).empty());
    for (int nCode : {29, 30, 31, 36, 37, 38})
        EXPECT_TRUE(IsUnansweredCode(nCode)) << nCode;
    EXPECT_FALSE(IsUnansweredCode(28));
}

TEST(VoipApiNotifyTest, ContactSequencesEndWithTheContactType)
{
    struct Case
    {
        int nKind;
        int nStatus;
        bool bDeleted;
        Texts texts;
    };
    // "Zoë Борис"
    const std::string u = "USER Zo\xC3\xAB&\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81 ";
    // The space in the name becomes '&' in the handle. Kinds 1 and 2 give P2P and PSTN, and kind 3
    // gives UNKNOWN. BUDDYSTATUS comes between the other two texts only for status 1 (0), for 100
    // and 101 (2) and for a deleted contact (1). Deletion outranks the status: the last row has
    // status 3 but reports OFFLINE. The unlisted status 42 is OFFLINE too.
    const Case cases[] = {
        {2, 0, false, {u + "ONLINESTATUS VOIPOUT", u + "CONTACTTYPE PSTN"}},
        {1, 1, false, {u + "ONLINESTATUS UNKNOWN", u + "BUDDYSTATUS 0", u + "CONTACTTYPE P2P"}},
        {1, 3, false, {u + "ONLINESTATUS ONLINE", u + "CONTACTTYPE P2P"}},
        {1, 8, false, {u + "ONLINESTATUS ONLINE", u + "CONTACTTYPE P2P"}},
        {1, 4, false, {u + "ONLINESTATUS AWAY", u + "CONTACTTYPE P2P"}},
        {1, 5, false, {u + "ONLINESTATUS NOT AVAILABLE", u + "CONTACTTYPE P2P"}},
        {3, 6, false, {u + "ONLINESTATUS BUSY", u + "CONTACTTYPE UNKNOWN"}},
        {1, 100, false, {u + "ONLINESTATUS WAITING FOR APPROVAL", u + "BUDDYSTATUS 2", u + "CONTACTTYPE P2P"}},
        {1, 101, false, {u + "ONLINESTATUS SHOULD BE APPROVED", u + "BUDDYSTATUS 2", u + "CONTACTTYPE P2P"}},
        {1, 42, false, {u + "ONLINESTATUS OFFLINE", u + "CONTACTTYPE P2P"}},
        {2, 3, true, {u + "ONLINESTATUS OFFLINE", u + "BUDDYSTATUS 1", u + "CONTACTTYPE PSTN"}},
    };
    for (const Case& c : cases)
    {
        RecordingSink sink;
        NotifyContact(sink, "Zo\xC3\xAB \xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", c.nKind, c.nStatus, c.bDeleted);
        EXPECT_EQ(sink.TextsOfFirst(), c.texts) << c.nStatus;
        // Client 2 must get as many texts as client 1: a row with three texts records six.
        EXPECT_EQ(sink.sent.size(), 2 * c.texts.size());
    }
}

TEST(VoipApiNotifyTest, CallStatusAndCallInfo)
{
    RecordingSink sink;
    // Eleven events produce six texts, so five of them must stay silent.
    for (int nEvent : {4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 23})
        NotifyCallStatus(sink, 12, nEvent);
    EXPECT_EQ(sink.TextsOfFirst(), (Texts{"CALL 12 STATUS FAILED", "CALL 12 STATUS INPROGRESS", "CALL 12 STATUS FINISHED",
                                          "CALL 12 STATUS RINGING", "CALL 12 STATUS RINGING", "CALL 12 STATUS LOCALHOLD"}));

    RecordingSink info;
    // "René 中 😀"
    NotifyCallInfo(info, 3, 4, "Ren\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    // Kind 5 keeps the spaces of the same name that kind 4 sends with '&' in their place.
    NotifyCallInfo(info, 3, 5, "Ren\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    NotifyCallInfo(info, 3, 6, "INCOMING_P2P");
    // Kind 8 names no call: its text is a list of calls, and an empty list has its own wording.
    NotifyCallInfo(info, 3, 8, "");
    NotifyCallInfo(info, 3, 8, "3, 4");
    NotifyCallInfo(info, 3, 9, "RINGING");
    // Kind 10 has a fixed text and must not let its argument through; kind 7 below must send
    // nothing.
    NotifyCallInfo(info, 3, 10, "ignored");
    NotifyCallInfo(info, 3, 7, "nothing");
    EXPECT_EQ(info.TextsOfFirst(),
              (Texts{"CALL 3 PARTNER_HANDLE Ren\xC3\xA9&\xE4\xB8\xAD&\xF0\x9F\x98\x80",
                     "CALL 3 PARTNER_DISPNAME Ren\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "CALL 3 TYPE INCOMING_P2P",
                     "CALLS NO ACTIVECALLS", "CALLS 3, 4", "CALL 3 STATUS RINGING", "CALL 3 STATUS REMOTEHOLD"}));
}

TEST(VoipApiNotifyTest, AudioDevicesFollowEachClientsProtocol)
{
    RecordingSink sink;
    NotifyAudioDevices(sink, "Mic", "Sp\xC3\xA9 \xD0\x96", true);
    NotifyAudioDevices(sink, "Mic", "Out", false);
    // With the flag true, client 1 at protocol 6 gets the _SP names and client 2 at protocol 5 the
    // plain ones; with false both get the plain ones. The input device goes to both clients before
    // the output device does.
    const std::vector<RecordingSink::Sent> expected = {
        {1, 0, "AUDIO_IN_SP Mic"}, {2, 0, "AUDIO_IN Mic"},  {1, 0, "AUDIO_OUT_SP Sp\xC3\xA9 \xD0\x96"}, {2, 0, "AUDIO_OUT Sp\xC3\xA9 \xD0\x96"},
        {1, 0, "AUDIO_IN Mic"},    {2, 0, "AUDIO_IN Mic"},  {1, 0, "AUDIO_OUT Out"},        {2, 0, "AUDIO_OUT Out"},
    };
    EXPECT_EQ(sink.sent, expected);
}

TEST(VoipApiNotifyTest, UserStatusAndTextNotifications)
{
    RecordingSink sink;
    // Nine statuses give six texts, so three of them must send nothing.
    for (int nStatus : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        NotifyUserStatus(sink, nStatus);
    NotifyGroup(sink, "3 OPENED");
    NotifySmsResponse(sink, "DELIVERED");
    NotifyDialText(sink, "+41 \xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(sink.TextsOfFirst(),
              (Texts{"USERSTATUS OFFLINE", "USERSTATUS ONLINE", "USERSTATUS AWAY", "USERSTATUS NA", "USERSTATUS BUSY",
                     "USERSTATUS APPEAROFFLINE", "GROUP 3 OPENED", "SMS RESPONSE DELIVERED", "DIALTEXT +41 \xC3\xA9 \xE2\x82\xAC"}));
}

} // namespace
} // namespace Zeq::Ng::VoipApi

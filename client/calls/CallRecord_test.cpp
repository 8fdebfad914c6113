/*
 * Checks the call record by writing calls into a CHistoryWriter and reading text back through a
 * CHistoryReader. Expected text is compared literally, so key order, line ends and unpadded
 * numbers are part of what is pinned down. Private fields are set through CCallTesting, and a
 * fixed time zone makes the local times come out alike on every machine. Older keys are fed in as
 * hand-made blocks, since Write does not produce them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;

// Central European time for the test's scope.
class CallRecordTest : public CCallFixture
{
protected:
    static std::time_t Local(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
    {
        return LocalTime(iYear, iMonth, iDay, iHour, iMinute, iSecond);
    }
    // Joins lines with the CR LF ends the writer uses. No separator is added, so records built
    // this way are ended by the end of input.
    static std::string Block(std::initializer_list<const char*> lines)
    {
        std::string s;
        for (const char* psz : lines)
            s += std::string(psz) + "\r\n";
        return s;
    }
    static bool ReadInto(CCall& call, const std::string& sBlock)
    {
        CHistoryReader reader(sBlock);
        return call.Read(reader);
    }

    // Winter time is one hour ahead of UTC, which is why time 0 appears as 1970-1-1 1:0:0 below.
    // Summer time starts on the last Sunday of March, so 7 March 2010 is still winter time.
    CScopedTimeZone m_zone {"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(CallRecordTest, ExampleRecordByteForByteAndBack)
{
    CCall call;
    T::Number(call) = "doziz.uzed";
    T::SetType(call, CCall::ctOutboundP2P);
    T::SetOtherPartyType(call, 1);
    // 9:05:12 to 10:07:17 is 1 h 2 min 5 s, that is 3600 + 120 + 5 = 3725 seconds, so the duration
    // agrees with the times.
    T::SetRecordTimes(call, Local(2010, 3, 7, 9, 5, 0), Local(2010, 3, 7, 9, 5, 12), Local(2010, 3, 7, 10, 7, 17),
        3725);
    call.SetEndCause(1, 4, "");
    CHistoryWriter writer;
    call.Write(writer);
    // ENDCAUSESIP=-1 is what a call holds when no SIP cause was set. There is no RECORDING= line,
    // as this call has no recording.
    const std::string sExpected = "NUMBER=doziz.uzed\r\nNAME=\r\nCALLTYPEV2=4\r\nOTHERPARTYTYPE=1\r\nENDCAUSE=1\r\n"
                                  "ENDCAUSESIP=-1\r\nENDCAUSESTRING=\r\nENDLOCATION=4\r\n"
                                  "CALLSTARTTIME=2010-3-7 9:5:0\r\nCONNSTARTTIME=2010-3-7 9:5:12\r\n"
                                  "CALLENDTIME=2010-3-7 10:7:17\r\nDURATION=1:2:5\r\nNEWVOICEMAIL=NO\r\n"
                                  "----------\r\n";
    EXPECT_EQ(writer.GetContent(), sExpected);

    CCall back;
    ASSERT_TRUE(ReadInto(back, sExpected));
    EXPECT_EQ(back.GetNumber(), "doziz.uzed");
    EXPECT_EQ(back.GetCallType(), 4);
    EXPECT_EQ(back.GetOtherPartyType(), 1);
    EXPECT_EQ(back.GetEndCause(), 1);
    EXPECT_EQ(back.GetEndLocation(), 4);
    EXPECT_EQ(back.GetEndCauseSip(), -1);
    EXPECT_EQ(back.GetStartTime(), Local(2010, 3, 7, 9, 5, 0));
    EXPECT_EQ(back.GetConnectStartTime(), Local(2010, 3, 7, 9, 5, 12));
    EXPECT_EQ(back.GetDuration(), 3725u);
    EXPECT_FALSE(back.HasNewVoiceMail());
}

TEST_F(CallRecordTest, DurationLinesBothWays)
{
    // 90061 is 25 * 3600 + 60 + 1, a case past one day; 0 must give no line at all.
    for (const auto& [uiSeconds, pszLine] :
        {std::pair<uint32_t, const char*> {3725, "DURATION=1:2:5"}, {90061, "DURATION=25:1:1"}, {0, nullptr}}) {
        CCall call;
        T::SetRecordTimes(call, 0, 0, 0, uiSeconds);
        CHistoryWriter writer;
        call.Write(writer);
        const std::string& sContent = writer.GetContent();
        if (pszLine == nullptr)
            EXPECT_EQ(sContent.find("DURATION="), std::string::npos);
        else
            EXPECT_NE(sContent.find(std::string(pszLine) + "\r\n"), std::string::npos);
        // A never-set time keeps the 1970 form.
        EXPECT_NE(sContent.find("CONNSTARTTIME=1970-1-1 1:0:0\r\n"), std::string::npos);
    }
    CCall shortForm;
    // Two of the three numbers are not enough, so the duration reads as 0 rather than as minutes
    // and seconds.
    ASSERT_TRUE(ReadInto(shortForm, Block({"NUMBER=1", "DURATION=1:2"})));
    EXPECT_EQ(shortForm.GetDuration(), 0u);
}

TEST_F(CallRecordTest, ReaderKeysOldAndNew)
{
    // Recording written only while the file exists, never twice.
    CCall withFile;
    const std::string sFile = folder.Path() + "/voicemail.wav";
    std::ofstream(sFile) << "x";
    T::SetRecording(withFile, sFile);
    CHistoryWriter writer;
    withFile.Write(writer);
    const std::string sContent = writer.GetContent();
    // First and last find agreeing means there is one such line. They would also agree if both
    // found nothing, which the next check rules out.
    EXPECT_EQ(sContent.find("RECORDING=" + sFile + "\r\n"), sContent.rfind("RECORDING="));
    EXPECT_NE(sContent.find("RECORDING="), std::string::npos);
    ::unlink(sFile.c_str());
    // The call still holds the path, but its file was just removed, so the line must vanish.
    CHistoryWriter gone;
    withFile.Write(gone);
    EXPECT_EQ(gone.GetContent().find("RECORDING="), std::string::npos);

    CCall call;
    // Kept to show that a start time without its clock part leaves the field unchanged.
    const std::time_t tMade = call.GetStartTime();
    // Near misses: an empty number still makes a record, lower-case yes is not YES, and
    // ENDCAUSESIPX= is not the ENDCAUSESIP= key.
    ASSERT_TRUE(ReadInto(call, Block({"NUMBER=", "NEWVOICEMAIL=yes", "CALLSTARTTIME=2010-3-7", "ENDCAUSESIPX=3"})));
    EXPECT_FALSE(call.HasNewVoiceMail());
    EXPECT_EQ(call.GetStartTime(), tMade);
    EXPECT_EQ(call.GetEndCauseSip(), -1);
    CCall early;
    ASSERT_TRUE(ReadInto(early, Block({"NUMBER=1", "CALLSTARTTIME=1970-1-1 1:0:0"})));
    // The 1970 form does not come back as written: the start time reads as 1980.
    EXPECT_EQ(early.GetStartTime(), Local(1980, 1, 1, 1, 0, 0));
    CCall noNumber;
    // Other fields alone do not make a record; without a NUMBER= line Read returns false.
    EXPECT_FALSE(ReadInto(noNumber, Block({"NAME=x", "ENDCAUSE=2"})));

    struct TPair
    {
        const char* pszType;
        const char* pszDirection;
        int32_t iCallType;
    };
    // The last two pairs each lack one half, so the type stays at the 0 of a new call.
    for (const TPair& p : {TPair {"CALLTYPE=1", "DIRECTION=1", 1}, TPair {"CALLTYPE=1", "DIRECTION=2", 2},
             TPair {"CALLTYPE=2", "DIRECTION=1", 3}, TPair {"CALLTYPE=2", "DIRECTION=2", 4},
             TPair {"CALLTYPE=2", "NAME=x", 0}, TPair {"NAME=x", "DIRECTION=2", 0}}) {
        CCall old;
        ASSERT_TRUE(ReadInto(old, Block({"NUMBER=1", p.pszType, p.pszDirection})));
        EXPECT_EQ(old.GetCallType(), p.iCallType) << p.pszType << " " << p.pszDirection;
    }

    struct TResult
    {
        int iResult;
        const char* pszType;
        int32_t iCause;
        int32_t iLocation;
    };
    // Code 7 appears twice because its location follows the direction: type 1 gives 4, type 4
    // gives 5. Code 8 is unknown and must leave the 9s from the block in place.
    const TResult results[] = {{0, "CALLTYPEV2=2", 0, 0}, {1, "CALLTYPEV2=2", 0, 0}, {2, "CALLTYPEV2=2", 1, 4},
        {3, "CALLTYPEV2=2", 1, 5}, {4, "CALLTYPEV2=2", 2, 5}, {5, "CALLTYPEV2=2", 3, 5}, {6, "CALLTYPEV2=2", 3, 4},
        {7, "CALLTYPEV2=1", 24, 4}, {7, "CALLTYPEV2=4", 24, 5}, {8, "CALLTYPEV2=2", 9, 9}};
    for (const TResult& r : results) {
        CCall old;
        const std::string sResult = "RESULT=" + std::to_string(r.iResult);
        // The 9s come before RESULT= so that each known code has something to replace, and the
        // type comes first because code 7 needs the direction.
        ASSERT_TRUE(ReadInto(old, Block({"NUMBER=1", r.pszType, "ENDCAUSE=9", "ENDLOCATION=9", sResult.c_str()})));
        EXPECT_EQ(old.GetEndCause(), r.iCause) << r.iResult;
        EXPECT_EQ(old.GetEndLocation(), r.iLocation) << r.iResult;
    }
}

TEST_F(CallRecordTest, GroupCallsAndHostileTextsStayOneRecord)
{
    // Made as a relayed call on purpose: the record must still say type 4, ctOutboundP2P, because
    // of the group.
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    CGroupStub group;
    group.sDisplay = "Family";
    T::SetCallGroup(*pCall, &group);
    T::Number(*pCall) = "+4420";
    CHistoryWriter writer;
    pCall->Write(writer);
    // 41 characters reach just into the fourth line: 9 + 13 + 14 for the first three with their
    // line ends, then the 5 of OTHER.
    EXPECT_EQ(writer.GetContent().substr(0, 41), "NUMBER=\r\nNAME=Family\r\nCALLTYPEV2=4\r\nOTHER");
    // The group is a local stub, so it is unhooked before the call is ended.
    T::SetCallGroup(*pCall, nullptr);
    End(pCall);

    CCall hostile;
    T::Number(hostile) = "1";
    // Written raw, this name would close the record early and start a line with a second number.
    T::Name(hostile) = "eve\n----------\nNUMBER=x";
    CHistoryWriter hostileWriter;
    hostile.Write(hostileWriter);
    CHistoryReader reader(hostileWriter.GetContent());
    CCall back;
    ASSERT_TRUE(back.Read(reader));
    EXPECT_EQ(back.GetNumber(), "1");
    // One Read must use up the whole text; leftovers would show that the name had split the
    // record.
    EXPECT_TRUE(reader.AtEnd());
    CCall second;
    // With nothing left to read no NUMBER= line is seen, hence false.
    EXPECT_FALSE(second.Read(reader));

    // The copy keeps the record's fields.
    CCall copy;
    copy.CopyCallData(back);
    EXPECT_EQ(copy.GetName(), back.GetName());
    EXPECT_EQ(copy.GetNumber(), "1");
}

} // namespace
} // namespace Zeq::Ng::Testing

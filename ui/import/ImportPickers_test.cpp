// The number pickers: which numbers are listed, and the picks as one text
// to the registered window.
#include <gtest/gtest.h>

#include "ui/import/ImportRun.h"
#include "ui/import/testing/FakeImportHost.h"
#include "ui/import/testing/ImportAnswers.h"

namespace Zeq::Ng {
namespace {

using EMode = EImportContactsMode;

// Builds a phone contact from pairs of number type and number. The pairs fill the slots in order
// and must not outnumber them.
TContact Stored(const std::string& sFirst, std::vector<std::pair<int32_t, std::string>> numbers)
{
    TContact contact;
    contact.kind = TContact::kPhone;
    contact.userName = sFirst;
    contact.firstName = sFirst;
    for (size_t i = 0; i < numbers.size(); ++i) {
        contact.numberTypes[i] = numbers[i].first;
        contact.numbers[i] = numbers[i].second;
    }
    return contact;
}

// Reduces the rows to text and image, so a whole list can be compared in one check.
std::vector<std::pair<std::string, EImportImage>> Rows(const CImportRun& run)
{
    std::vector<std::pair<std::string, EImportImage>> rows;
    for (const TImportRow& row : run.GetRows())
        rows.emplace_back(row.sText, row.eImage);
    return rows;
}

class ImportPickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ann has one mobile written in two ways and a home number. Bob has a mobile that is too
        // short, an office number and one of a type neither picker takes. Cy has a single mobile.
        host.stored = {Stored("Ann", {{3, "+49 170 111"}, {3, "+49170111"}, {1, "+4930111"}}),
            Stored("Bob", {{3, "12"}, {2, "+4940222"}, {5, "+4940999"}}), Stored("Cy", {{3, "+4917033"}})};
    }

    CFakeRunHost host;
    CImportRun run {host};
};

TEST_F(ImportPickers, ListedNumbers)
{
    run.StartImport(EMode::SmsContacts, {});
    run.FillSmsNumbers("", "", true);
    // Ann's two spellings become one row. Bob is missing altogether, since his only mobile has two
    // characters.
    EXPECT_EQ(Rows(run),
        (std::vector<std::pair<std::string, EImportImage>> {
            {"Ann <+49170111>", EImportImage::Mobile}, {"Cy <+4917033>", EImportImage::Mobile}}));

    CFakeRunHost other;
    // The same contacts as before, so a difference in the rows comes from the picker alone.
    other.stored = host.stored;
    CImportRun direct(other);
    direct.StartImport(EMode::DirectCallContacts, {});
    direct.FillDirectCallNumbers();
    // Bob now appears with his office number, while "12" is still too short and the number of type
    // 5 is left out. Numbers other than mobiles carry the PhoneEntry image.
    EXPECT_EQ(Rows(direct),
        (std::vector<std::pair<std::string, EImportImage>> {{"Ann <+49170111>", EImportImage::Mobile},
            {"Ann <+4930111>", EImportImage::PhoneEntry}, {"Bob <+4940222>", EImportImage::PhoneEntry},
            {"Cy <+4917033>", EImportImage::Mobile}}));
}

TEST_F(ImportPickers, OneRecipientIsAddedTickedOnce)
{
    run.StartImport(EMode::SmsContacts, {});
    run.FillSmsNumbers("", "", true);
    // Of these four calls only this first one adds a row. The second is the same number without
    // blanks, the third a number Ann already has under another name, and the fourth is too short.
    run.FillSmsNumbers("Di", "+49 170 444", false);
    run.FillSmsNumbers("Di", "+49170444", false);
    run.FillSmsNumbers("Ann again", "+49170111", false);
    run.FillSmsNumbers("Ed", "12", false);
    // Two rows from the contacts and one added.
    ASSERT_EQ(run.GetRows().size(), 3u);
    EXPECT_EQ(run.GetRows().back().sText, "Di <+49170444>");
    EXPECT_TRUE(run.GetRows().back().bTicked);
    // The rows filled from the contacts start unticked, so the added one is the only pick.
    EXPECT_EQ(run.GetList(CImportRun::kSmsPicks), (std::vector<std::string> {"Di <+49170444>"}));
}

// A contact the user adds while the SMS picker shows joins it with its
// mobile numbers, ticked: a phone contact's answer carries its numbers
// apart, an account's in its user information.
TEST_F(ImportPickers, AddedContactsMobileNumbersJoinTheSmsList)
{
    using TNumbers = decltype(CVoipSignalingMessageV2::IEPhoneNrInfoV1::aPhoneNumbers);
    // Of the five numbers two should arrive: the home number is no mobile, "+49170111" is already
    // listed for Ann, and "12" is too short.
    const TNumbers numbers {{{CVoipSignalingMessageV2::pntHome, "+4930444"},
        {CVoipSignalingMessageV2::pntMobile, "+49 170 444"}, {CVoipSignalingMessageV2::pntMobile, "+49170555"},
        {CVoipSignalingMessageV2::pntMobile, "+49170111"}, {CVoipSignalingMessageV2::pntMobile, "12"}}};
    struct TCase
    {
        const char* pszName;
        EMode eMode;
        uint16_t uiStatus;
        uint16_t uiResult;
        bool bUserName; // UsernameV1 "Di"
        bool bNumbers; // PhoneNrInfoV1
        bool bUserInfo; // UserInfoV2 "Ed"
        std::vector<std::string> added;
    };
    // In the first row both sources are present and the user name wins over "Ed". The third row
    // shows that a user name without numbers does not fall back to the user information. The last
    // three differ from the first only in result, status or mode.
    const TCase cases[] = {
        {"phone contact", EMode::SmsContacts, 0, 1, true, true, true, {"Di <+49170444>", "Di <+49170555>"}},
        {"account", EMode::SmsContacts, 0, 1, false, false, true, {"Ed <+49170444>", "Ed <+49170555>"}},
        {"user name without numbers", EMode::SmsContacts, 0, 1, true, false, true, {}},
        {"refused", EMode::SmsContacts, 0, 2, true, true, true, {}},
        {"no answer in time", EMode::SmsContacts, 1, 1, true, true, true, {}},
        {"phone book", EMode::DirectCallContacts, 0, 1, true, true, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeRunHost fake;
        fake.stored = host.stored;
        CImportRun picker(fake);
        picker.StartImport(c.eMode, {});
        picker.FillSmsNumbers("", "", true);
        // New rows go to the end of the list, so those from this index on came from the answer.
        const size_t uiBefore = picker.GetRows().size();
        CVoipSignalingMessageV2 answer;
        // Every part of the answer is filled in each case; the Has flags alone decide what the run
        // may read.
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = c.uiResult;
        answer.HasUsernameV1 = c.bUserName;
        answer.UsernameV1.sUsername = "Di";
        answer.HasPhoneNrInfoV1 = c.bNumbers;
        answer.PhoneNrInfoV1.aPhoneNumbers = numbers;
        answer.HasUserInfoV2 = c.bUserInfo;
        answer.UserInfoV2.sUsername = "Ed";
        answer.UserInfoV2.aPhoneNumbers = numbers;
        // TakeAddedContact does not look at the 9; it reads only the status, where 0 means that an
        // answer came.
        picker.TakeAddedContact(ImportAnswers::WParam(9, c.uiStatus), &answer);
        std::vector<std::string> added;
        for (size_t i = uiBefore; i < picker.GetRows().size(); ++i) {
            EXPECT_TRUE(picker.GetRows()[i].bTicked);
            EXPECT_EQ(picker.GetRows()[i].eImage, EImportImage::Mobile);
            added.push_back(picker.GetRows()[i].sText);
        }
        EXPECT_EQ(added, c.added);
        // The new rows are also the only picks, in the same order.
        EXPECT_EQ(picker.GetList(CImportRun::kSmsPicks), c.added);
    }
    // Without an answer nothing changes.
    run.StartImport(EMode::SmsContacts, {});
    // The status 0 passes, so it is the null answer that stops the call.
    run.TakeAddedContact(0, nullptr);
    EXPECT_TRUE(run.GetRows().empty());
}

TEST_F(ImportPickers, PicksReachTheTargetAsOneText)
{
    struct TCase
    {
        EMode eMode;
        std::string sSeparator;
        std::vector<std::string> picks;
        bool bTarget;
        std::string sSent;
    };
    // The cases cover the plain join, the comma used for an empty separator, an empty pick that
    // leaves no double separator, a separator cut to its first character, and a run without a
    // target window.
    const TCase cases[] = {
        {EMode::SmsContacts, ";", {"Ann <+49170111>", "Cy <+4917033>"}, true, "Ann <+49170111>;Cy <+4917033>"},
        {EMode::SmsContacts, "", {"A", "B"}, true, "A,B"},
        {EMode::SmsContacts, ";", {"A", "", "B"}, true, "A;B"},
        {EMode::DirectCallContacts, "; ", {"+4930111", "+4940222"}, true, "+4930111;+4940222"},
        {EMode::SmsContacts, ";", {"A"}, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sSent);
        CFakeRunHost fake;
        fake.sSeparator = c.sSeparator;
        CImportRun picker(fake);
        picker.StartImport(c.eMode, {});
        if (c.bTarget) {
            // Both targets are set in each mode, with different windows, so a text sent to the
            // wrong one is noticed.
            picker.SetSmsTarget(7, 0x8001);
            picker.SetDirectCallTarget(8, 0x8002);
        }
        // The picks are put straight into the list, so no rows have to be filled or ticked.
        picker.GetList(c.eMode == EMode::SmsContacts ? CImportRun::kSmsPicks : CImportRun::kDirectCallPicks) = c.picks;
        picker.Next();
        // The dialog closes with or without a target.
        EXPECT_EQ(fake.iCloses, 1);
        if (!c.bTarget) {
            EXPECT_TRUE(fake.picks.empty());
            continue;
        }
        ASSERT_EQ(fake.picks.size(), 1u);
        EXPECT_EQ(fake.picks[0].hWnd, c.eMode == EMode::SmsContacts ? 7u : 8u);
        EXPECT_EQ(fake.picks[0].sText, c.sSent);
        EXPECT_TRUE(picker.GetList(CImportRun::kSmsPicks).empty());
    }
}

// The whole way through the SMS picker: the contacts fill the rows, the ticks make the picks, and
// Next sends them.
TEST_F(ImportPickers, TickedRowsArePicked)
{
    run.StartImport(EMode::SmsContacts, {});
    run.FillSmsNumbers("", "", true);
    run.SetSmsTarget(7, 0x8001);
    // Unlike the test before, the picks come from ticking rows and not from writing to the list.
    run.SelectAll(true);
    run.Next();
    ASSERT_EQ(host.picks.size(), 1u);
    EXPECT_EQ(host.picks[0].sText, "Ann <+49170111>,Cy <+4917033>");
}

} // namespace
} // namespace Zeq::Ng

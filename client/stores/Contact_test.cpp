#include "client/stores/Contact.h"

#include "client/stores/TranslatedTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace Zeq::Ng {
namespace {

// Country set on the profiles below so that a national number such as 030 1234567 can be matched
// with +49301234567.
constexpr int32_t kContactGermany = 276;

// A new contact and a reset one are different states: status is 1 against 0, and both type arrays
// hold 1 to 5 against all zeros. Code that swaps one for the other changes what the contact
// compares equal to.
TEST(ContactTest, ConstructsAndResetsToTheirValues)
{
    TContact contact;
    EXPECT_EQ(contact.groupMask, 1u);
    EXPECT_EQ(contact.kind, 0u);
    EXPECT_EQ(contact.status, 1);
    EXPECT_EQ(contact.numberTypes, (std::array<int32_t, 5> {1, 2, 3, 4, 5}));
    EXPECT_EQ(contact.phoneNrInfoTypes, (std::array<int32_t, 5> {1, 2, 3, 4, 5}));
    EXPECT_EQ(contact.birthDate, (TBirthDate {1900, 1, 1}));

    // These values differ from the constructed ones, so the checks after Reset can tell a cleared
    // field from a kept one. Status and the type arrays are left alone because their constructed
    // values already differ from the reset ones.
    contact.groupMask = 6;
    contact.kind = 2;
    contact.userName = "anna";
    contact.numbers[0] = "+4930123";
    contact.listNumbers = {"1"};
    contact.lastOfflineTime = 99;
    contact.localPictureSum = 7;
    contact.birthDate = {1970, 5, 6};
    contact.userInfoFlag = true;
    contact.pictureChecksumKnown = true;
    contact.pictureChecksum = 1234;
    contact.Reset();

    EXPECT_EQ(contact.groupMask, 1u);
    EXPECT_EQ(contact.kind, 0u);
    EXPECT_EQ(contact.status, 0);
    EXPECT_EQ(contact.numberTypes, (std::array<int32_t, 5> {}));
    EXPECT_EQ(contact.phoneNrInfoTypes, (std::array<int32_t, 5> {}));
    EXPECT_TRUE(contact.userName.empty());
    EXPECT_TRUE(contact.numbers[0].empty());
    EXPECT_TRUE(contact.listNumbers.empty());
    EXPECT_EQ(contact.lastOfflineTime, 0);
    EXPECT_EQ(contact.localPictureSum, 0u);
    // Kept by a reset.
    EXPECT_EQ(contact.birthDate, (TBirthDate {1970, 5, 6}));
    EXPECT_TRUE(contact.userInfoFlag);
    EXPECT_TRUE(contact.pictureChecksumKnown);
    EXPECT_EQ(contact.pictureChecksum, 1234u);
}

TEST(ContactTest, CopyReadsTheWiresNoLanguageAsNoneAndLeavesTheSourceAlone)
{
    // The marker for no language occurs 16 and 32 bits wide, and both have to become 0 in a copy.
    for (uint32_t uiNoLanguage : {0xFFFFu, 0xFFFFFFFFu}) {
        TContact source;
        source.language = uiNoLanguage;
        source.listNumbers = {"1", "2"};
        const TContact copied(source);
        TContact assigned;
        // Assigning to an already constructed object runs the assignment operator; an
        // initialisation with = would run the copy constructor a second time.
        assigned = source;
        EXPECT_EQ(copied.language, 0u);
        EXPECT_EQ(assigned.language, 0u);
        EXPECT_EQ(assigned.listNumbers, source.listNumbers);
        EXPECT_EQ(source.language, uiNoLanguage);
    }
}

TEST(ContactTest, ComparesTheListedFieldsOnly)
{
    using Change = std::function<void(TContact&)>;
    // Each entry changes one field to something other than its constructed value. numberTypes[4],
    // for example, starts as 5, so writing 1 is a real change. A field newly added to the
    // comparison belongs here.
    const Change compared[] = {
        [](TContact& c) { c.groupMask = 3; },
        [](TContact& c) { c.kind = 1; },
        [](TContact& c) { c.userName = "Anna"; },
        [](TContact& c) { c.displayName = "x"; },
        [](TContact& c) { c.sex = 2; },
        [](TContact& c) { c.email = "x"; },
        [](TContact& c) { c.homePage = "x"; },
        [](TContact& c) { c.province = "x"; },
        [](TContact& c) { c.city = "x"; },
        [](TContact& c) { c.street = "x"; },
        [](TContact& c) { c.firstName = "x"; },
        [](TContact& c) { c.middleName = "x"; },
        [](TContact& c) { c.lastName = "x"; },
        [](TContact& c) { c.company = "x"; },
        [](TContact& c) { c.zipCode = "x"; },
        [](TContact& c) { c.areaCode = "x"; },
        [](TContact& c) { c.language = 0x656E; },
        [](TContact& c) { c.country = kContactGermany; },
        [](TContact& c) { c.numberTypes[4] = 1; },
        [](TContact& c) { c.numbers[4] = "1"; },
        [](TContact& c) { c.status = 3; },
        [](TContact& c) { c.birthDate.day = 2; },
        [](TContact& c) { c.birthDate.month = 2; },
        [](TContact& c) { c.birthDate.year = 2000; },
        [](TContact& c) { c.userInfoFlag = true; },
        [](TContact& c) { c.forwardMode = 1; },
        [](TContact& c) { c.forwardEnabled[2] = true; },
        [](TContact& c) { c.forwardNumbers[2] = "1"; },
        [](TContact& c) { c.approvalText = "x"; },
        [](TContact& c) { c.forwardingActive = true; },
        [](TContact& c) { c.lastOfflineTime = 1; },
        [](TContact& c) { c.numberVerified[1] = true; },
        [](TContact& c) { c.phoneNrInfoTypes[0] = 5; },
        [](TContact& c) { c.phoneNrInfoNumbers[0] = "1"; },
        [](TContact& c) { c.reachFlag1 = true; },
        [](TContact& c) { c.reachFlag2 = true; },
        [](TContact& c) { c.reachFlag3 = true; },
        [](TContact& c) { c.platformId = 1; },
        [](TContact& c) { c.connectionMethod = 1; },
    };
    // Differences here must not make two contacts unequal. The reach flags themselves are compared
    // above, while reachFlagsKnown is not. The last two entries show that both no-language markers
    // count as the language of a new contact.
    const Change ignored[] = {
        [](TContact& c) { c.voipInNumber = "1"; },
        [](TContact& c) { c.listNumbers = {"1"}; },
        [](TContact& c) { c.listNumberTypes = {1}; },
        [](TContact& c) { c.localPictureSum = 1; },
        [](TContact& c) { c.pictureChecksumKnown = true; },
        [](TContact& c) { c.pictureChecksum = 1; },
        [](TContact& c) { c.reachFlagsKnown = true; },
        [](TContact& c) { c.connectionMethodKnown = true; },
        [](TContact& c) { c.language = 0xFFFF; },
        [](TContact& c) { c.language = 0xFFFFFFFF; },
    };
    const TContact base;
    for (size_t i = 0; i < std::size(compared); ++i) {
        // A fresh contact for each entry keeps the changes apart; otherwise one compared field
        // would make all later entries unequal too.
        TContact changed;
        compared[i](changed);
        // The lambdas have no names, so a failure is traced by its index, counted from 0: compared
        // change 4 is the one that sets sex.
        EXPECT_NE(base, changed) << "compared change " << i;
    }
    for (size_t i = 0; i < std::size(ignored); ++i) {
        TContact changed;
        ignored[i](changed);
        EXPECT_EQ(base, changed) << "ignored change " << i;
    }
    // Comparing leaves the wire's "no language" in place.
    TContact noLanguage;
    noLanguage.language = 0xFFFF;
    EXPECT_TRUE(noLanguage == base);
    EXPECT_EQ(noLanguage.language, 0xFFFFu);
}

// One row: the contact's state first, then the target expected from it and whether that target is
// the user name or a number.
struct TCallTargetCase
{
    bool bReachKnown;
    bool bReach1;
    uint32_t uiKind;
    int32_t iStatus;
    bool bForwarding;
    const char* pszTarget;
    bool bIsUserName;
};

TEST(ContactTest, ChoosesTheCallTarget)
{
    // A known reach flag settles the choice: when true, the user name is taken even for kind 2
    // with status 0; when false, the number is taken even with forwarding active. With the flag
    // unknown, kind 1 gets the user name for status 3, 4, 5, 6 and 8, while status 2 gets it only
    // with forwarding active. Status 100 stays with the number despite forwarding, and so does
    // kind 2 with status 3.
    const TCallTargetCase cases[] = {
        {true, true, 1, 2, false, "anna", true},
        {true, true, 2, 0, false, "anna", true},
        {true, false, 1, 3, false, "+4930", false}, // known and unreachable: numbers even when online
        {true, false, 1, 2, true, "+4930", false},
        {false, false, 1, 3, false, "anna", true},
        {false, false, 1, 4, false, "anna", true},
        {false, false, 1, 5, false, "anna", true},
        {false, false, 1, 6, false, "anna", true},
        {false, false, 1, 8, false, "anna", true},
        {false, false, 1, 0, false, "+4930", false},
        {false, false, 1, 1, true, "anna", true},
        {false, false, 1, 2, true, "anna", true},
        {false, false, 1, 7, true, "anna", true},
        {false, false, 1, 2, false, "+4930", false},
        {false, false, 1, 100, true, "+4930", false},
        {false, false, 2, 3, false, "+4930", false},
    };
    for (const TCallTargetCase& c : cases) {
        TContact contact;
        contact.userName = "anna";
        contact.kind = c.uiKind;
        contact.status = c.iStatus;
        contact.forwardingActive = c.bForwarding;
        contact.reachFlagsKnown = c.bReachKnown;
        contact.reachFlag1 = c.bReach1;
        // Slots 0 and 1 stay empty, so the number is found only if the search passes over empty
        // slots.
        contact.numbers[2] = "+4930";
        std::string sTarget;
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool bIsUserName = !c.bIsUserName;
        EXPECT_EQ(contact.GetCallTarget(sTarget, bIsUserName), c.pszTarget)
            << c.bReachKnown << c.bReach1 << " kind " << c.uiKind << " status " << c.iStatus;
        EXPECT_EQ(sTarget, c.pszTarget);
        EXPECT_EQ(bIsUserName, c.bIsUserName) << " kind " << c.uiKind << " status " << c.iStatus;
    }
}

TEST(ContactTest, FallsBackToTheSecondNumberSetAndTheListThenNothing)
{
    TContact contact;
    contact.kind = 2;
    std::string sTarget;
    bool bIsUserName = true;
    // With no user name and no numbers the result is an empty string, and the flag is still
    // written: it goes from true to false.
    EXPECT_EQ(contact.GetCallTarget(sTarget, bIsUserName), "");
    EXPECT_FALSE(bIsUserName);
    // The empty first entry has to be skipped to reach 333.
    contact.listNumbers = {"", "333"};
    EXPECT_EQ(contact.GetCallTarget(sTarget, bIsUserName), "333");
    // The list still holds 333, so getting 222 proves that the second number set is searched
    // before the list.
    contact.phoneNrInfoNumbers[3] = "222";
    EXPECT_EQ(contact.GetCallTarget(sTarget, bIsUserName), "222");
}

TEST(ContactTest, FormatsNames)
{
    struct Case
    {
        const char* pszFirst;
        const char* pszMiddle;
        const char* pszLast;
        const char* pszCompany;
        const char* pszFormat;
        const char* pszName;
    };
    // Letters pick the parts and their order; x and y are ignored. A last name is followed by a
    // comma only if another name comes after it, so LFM with just a first name gives Anna. The
    // company is put in brackets beside a name but stands bare when alone. With all parts empty
    // the user name is used, stripped of commas and spaces at both ends.
    const Case cases[] = {
        {"Anna", "", "Smith", "Acme", "LFMC", "Smith, Anna (Acme)"},
        {"Anna", "B.", "Smith", "", "FML", "Anna B. Smith"},
        {"Anna", "", "", "", "LFM", "Anna"},
        {"", "", "", "Acme", "LFMC", "Acme"},
        {"", "", "Smith", "Acme", "CL", "(Acme) Smith"},
        {"Anna", "", "Smith", "", "xLyF", "Smith, Anna"},
        {"", "", "", "", "LFMC", "anna smith"},
    };
    for (const Case& c : cases) {
        TContact contact;
        // Set in every row, so a row that wrongly falls back to the user name shows up as a
        // mismatch.
        contact.userName = ", anna smith ,";
        contact.firstName = c.pszFirst;
        contact.middleName = c.pszMiddle;
        contact.lastName = c.pszLast;
        contact.company = c.pszCompany;
        EXPECT_EQ(contact.FormatName(c.pszFormat), c.pszName) << c.pszFormat;
        std::string sDescription;
        FormatContactDescription(sDescription, contact, c.pszFormat);
        EXPECT_EQ(sDescription, c.pszName);
    }
}

// The user name counts only while all the name parts are empty. Otherwise first, middle, last name
// and company are joined by single spaces, with missing parts leaving no gap and the company
// without the brackets FormatName uses.
TEST(ContactTest, GivesTheFullName)
{
    TContact contact;
    contact.userName = "anna";
    EXPECT_EQ(contact.GetFullName(), "anna");
    contact.middleName = "B.";
    contact.company = "Acme";
    EXPECT_EQ(contact.GetFullName(), "B. Acme");
    contact.firstName = "Anna";
    contact.lastName = "Smith";
    EXPECT_EQ(contact.GetFullName(), "Anna B. Smith Acme");
}

TEST(ContactTest, SplitsAnEditedName)
{
    struct Case
    {
        const char* pszText;
        uint32_t uiKind;
        const char* pszFirst;
        const char* pszMiddle;
        const char* pszLast;
        const char* pszCompany;
    };
    // For kind 2, the final line of a short text is the company: A and B give first name and
    // company. From the fourth line on, everything joins the company, as in D E. For kind 1 the
    // company is untouched and surplus lines join the last name, as in C D.
    const Case cases[] = {
        {"A\r\nB", 2, "A", "", "", "B"},
        {"A\r\nB\r\nC\r\nD", 2, "A", "B", "C", "D"},
        {"A\r\nB\r\nC\r\nD\r\nE", 2, "A", "B", "C", "D E"},
        {"A\r\nB\r\nC", 1, "A", "B", "C", "kept"},
        {"A\r\nB\r\nC\r\nD", 1, "A", "B", "C D", "kept"},
        {"A\r\nB", 1, "A", "", " B", "kept"},
    };
    for (const Case& c : cases) {
        TContact contact;
        contact.company = "kept";
        contact.SetNameFromEditText(c.pszText, c.uiKind);
        EXPECT_EQ(contact.firstName, c.pszFirst) << c.pszText;
        EXPECT_EQ(contact.middleName, c.pszMiddle) << c.pszText;
        EXPECT_EQ(contact.lastName, c.pszLast) << c.pszText;
        EXPECT_EQ(contact.company, c.pszCompany) << c.pszText;
    }
    TContact contact;
    contact.firstName = "kept";
    // Text without a line break changes nothing, so the first name set before survives.
    contact.SetNameFromEditText("one line", 2);
    EXPECT_EQ(contact.firstName, "kept");
}

TEST(ContactTest, FindsMobileAndNonFaxNumbers)
{
    TContact contact;
    contact.kind = 1;
    // Slot 0 is a fax number and slot 1 is a mobile slot with no number, so neither is a usable
    // hit; slot 2 is the first usable non-fax number. The only mobile number sits in the second
    // set.
    contact.numberTypes = {5, 3, 1, 1, 1};
    contact.numbers = {"555", "", "111", "", ""};
    contact.phoneNrInfoTypes = {3, 0, 0, 0, 0};
    contact.phoneNrInfoNumbers = {"777", "", "", "", ""};
    std::string sNumber;
    int iIndex = -5;
    // With an index asked for, the second set is not searched.
    EXPECT_FALSE(contact.GetMobileNumber(&sNumber, &iIndex));
    // Passing no index pointer is what lets the search go on into the second set, where type 3
    // marks 777 as mobile.
    EXPECT_TRUE(contact.GetMobileNumber(&sNumber, nullptr));
    EXPECT_EQ(sNumber, "777");
    EXPECT_TRUE(contact.GetFirstNonFaxNumber(&sNumber, &iIndex));
    EXPECT_EQ(sNumber, "111");
    EXPECT_EQ(iIndex, 2);
    std::vector<std::string> mobiles;
    // Filling the mobile slot gives both sets a hit, which shows that the numbers are collected
    // from both, first set first.
    contact.numbers[1] = "333";
    contact.GetMobileNumbers(mobiles);
    EXPECT_EQ(mobiles, (std::vector<std::string> {"333", "777"}));

    // For kind 3 the numbers come from listNumbers, paired by position with listNumberTypes. Entry
    // 0 has the wrong type and entry 1 is empty, so the hit is entry 2, and the index refers to
    // the list.
    TContact outlook;
    outlook.kind = 3;
    outlook.listNumbers = {"1", "", "3"};
    outlook.listNumberTypes = {1, 3, 3};
    EXPECT_TRUE(outlook.GetMobileNumber(&sNumber, &iIndex));
    EXPECT_EQ(sNumber, "3");
    EXPECT_EQ(iIndex, 2);
}

TEST(ContactTest, ComparesOwnAndVerifiedNumbers)
{
    TContact profile;
    profile.userName = "anna";
    profile.country = kContactGermany;
    profile.numberTypes = {1, 3, 3, 0, 0};
    profile.numbers = {"+49301234567", "0049 171 1234567", "+491609999999", "", ""};
    // Slot 0 is unverified while slots 1 and 2 are verified; the checks below depend on that
    // difference.
    profile.numberVerified = {false, true, true, false, false};
    profile.voipInNumber = "+49 40 123456";

    std::vector<std::string> identities;
    profile.GetOwnIdentities(identities);
    // The user name comes first, then the verified numbers in slot order, spelled as stored. Slot
    // 0 and voipInNumber are left out.
    EXPECT_EQ(identities, (std::vector<std::string> {"anna", "0049 171 1234567", "+491609999999"}));

    // Returns the slot, or -1 for no match, and ignores verification: slot 0 is found. Spelling
    // does not matter either, as 0171 1234567 matches the stored 0049 171 1234567 in slot 1.
    EXPECT_EQ(profile.HasNumber("030 1234567"), 0);
    EXPECT_EQ(profile.HasNumber("0171 1234567"), 1);
    EXPECT_EQ(profile.HasNumber("0172 1234567"), -1);
    // This number is in none of the slots; it matches voipInNumber, which counts as the contact's
    // own.
    EXPECT_TRUE(profile.IsOwnNumber("040 123456"));
    EXPECT_TRUE(profile.IsOwnNumber("0171 1234567"));
    EXPECT_FALSE(profile.IsOwnNumber("030 1234567")); // not verified

    EXPECT_TRUE(profile.HasFlaggedNumber("00491609999999"));
    EXPECT_FALSE(profile.HasFlaggedNumber("49301234567"));
    int32_t iType = -1;
    // Finds slot 0 although it is unverified, and hands back that slot's number type.
    EXPECT_EQ(profile.FindNumberSlot("0049301234567", iType), 0);
    EXPECT_EQ(iType, 1);
    // Index -1 accepts a match in any slot. Any other index must name the slot that holds the
    // number, so 1 fails, and 7, beyond the five slots, gives false.
    EXPECT_TRUE(profile.IsFlaggedNumberAt("+491609999999", -1));
    EXPECT_TRUE(profile.IsFlaggedNumberAt("+491609999999", 2));
    EXPECT_FALSE(profile.IsFlaggedNumberAt("+491609999999", 1));
    EXPECT_FALSE(profile.IsFlaggedNumberAt("+491609999999", 7));
    std::string sNumber;
    EXPECT_TRUE(profile.GetFirstFlaggedNumber(sNumber));
    EXPECT_EQ(sNumber, "0049 171 1234567");
    EXPECT_TRUE(profile.GetFirstFlaggedMobileNumber(sNumber));
    EXPECT_EQ(profile.CountNumbers(), 3);
}

// Keeps a copy of every profile it is given, so a test can inspect what was sent and count the
// calls.
class CRecordingSender : public IProfileSender
{
public:
    void UpdateProfile(const TContact& profile) override { sent.push_back(profile); }
    std::vector<TContact> sent;
};

TEST(ContactTest, AddsANumberToACopyOfTheProfile)
{
    TContact profile;
    profile.country = kContactGermany;
    profile.numbers = {"+4930111", "", "", "", ""};
    profile.numberTypes = {2, 0, 0, 0, 0};
    CRecordingSender sender;
    // Slot 0 is taken, so the number goes into slot 1, which is also the return value. It is
    // stored in international form: 030 1234567 becomes +49301234567.
    EXPECT_EQ(profile.AddNumberToProfile("030 1234567", sender), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].numbers[1], "+49301234567");
    EXPECT_EQ(sender.sent[0].numberTypes[1], 1);
    // Only the sent copy carries the new number; the profile the method was called on stays as it
    // was.
    EXPECT_TRUE(profile.numbers[1].empty());

    EXPECT_EQ(profile.AddNumberToProfile("abc", sender), -1);
    // With all five slots filled there is no room, so even a valid number gives -1.
    profile.numbers = {"1", "2", "3", "4", "5"};
    EXPECT_EQ(profile.AddNumberToProfile("030 1234567", sender), -1);
    // Still the one profile from the first call: neither failure sent anything.
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST(ContactTest, FillsTheOwnProfileFromTheProfileForm)
{
    TProfileForm form;
    form.firstName = "Anna";
    form.country = kContactGermany;
    form.language = 0x656E;
    form.birthDate = {25569.75, true}; // 1970-01-01 18:00
    form.ownPhones = {
        {"+4930", 1, true, 0, 1},
        {"+4931", 2, false, 0, 1}, // a later element for the slot wins
        {"+4932", 3, true, 4, 0}, // not in use
        {"+4933", 3, true, 5, 1}, // no such slot
    };
    TContact profile;
    // Old values in all five slots show that filling replaces the whole set: slots the form does
    // not supply end up empty, not left as they were.
    profile.numbers = {"a", "b", "c", "d", "e"};
    profile.displayName = "kept";
    profile.FillFromProfile(form);
    EXPECT_EQ(profile.kind, 1u);
    EXPECT_EQ(profile.firstName, "Anna");
    EXPECT_EQ(profile.language, 0x656Eu);
    EXPECT_EQ(profile.displayName, "kept");
    EXPECT_EQ(profile.numbers, (std::array<std::string, 5> {"+4931", "", "", "", ""}));
    EXPECT_EQ(profile.numberTypes, (std::array<int32_t, 5> {2, 0, 0, 0, 0}));
    EXPECT_EQ(profile.numberVerified, (std::array<bool, 5> {}));
    EXPECT_EQ(profile.birthDate, (TBirthDate {1970, 1, 1}));

    // The first fill left 0x656E in the profile, so a result of 0 shows that this value is turned
    // into no language rather than ignored.
    form.language = 0x454E;
    // An invalid date overwrites all three parts with 0xFFFF; the 1970 date from the first fill is
    // not kept.
    form.birthDate.bValid = false;
    profile.FillFromProfile(form);
    EXPECT_EQ(profile.language, 0u);
    EXPECT_EQ(profile.birthDate, (TBirthDate {0xFFFF, 0xFFFF, 0xFFFF}));
}

TEST(ContactTest, ReadsTheDatePartsOfAnAutomationDate)
{
    struct Case
    {
        TAutomationDate date;
        int iYear;
        int iMonth;
        int iDay;
    };
    // Day 0 is 1899-12-30, and the fraction is the time of day, counted forwards even for negative
    // values: -1.25 is 06:00 on 1899-12-29, so rounding down would land a day early. Valid days
    // run from -657434 to 2958465; one step beyond either end, or a cleared valid flag, gives -1
    // for every part.
    const Case cases[] = {
        {{0.0, true}, 1899, 12, 30},
        {{2.0, true}, 1900, 1, 1},
        {{-1.25, true}, 1899, 12, 29},
        {{36586.5, true}, 2000, 3, 1},
        {{2958465.0, true}, 9999, 12, 31},
        {{-657434.0, true}, 100, 1, 1},
        {{2958466.0, true}, -1, -1, -1},
        {{-657435.0, true}, -1, -1, -1},
        {{36586.0, false}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetYearOf(c.date), c.iYear) << c.date.dValue;
        EXPECT_EQ(GetMonthOf(c.date), c.iMonth) << c.date.dValue;
        EXPECT_EQ(GetDayOf(c.date), c.iDay) << c.date.dValue;
    }
}

TEST(ContactTest, NamesNumberTypesInTheInterfaceLanguage)
{
    // Types 0 and 9 lie outside the named range 1 to 5 and fall back to the general word Phone.
    const std::pair<int32_t, const char*> cases[] = {
        {1, "Home"}, {2, "Office"}, {3, "Mobile"}, {4, "Voip"}, {5, "Fax"}, {0, "Phone"}, {9, "Phone"}};
    for (const auto& [iType, pszText] : cases) {
        std::string sText;
        // The untranslated texts keep the expected words independent of any chosen interface
        // language.
        GetNumberTypeText(sText, iType, GetUntranslatedTexts());
        EXPECT_EQ(sText, pszText) << iType;
    }
}

} // namespace
} // namespace Zeq::Ng

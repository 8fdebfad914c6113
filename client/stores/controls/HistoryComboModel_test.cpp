/*
 * Runs the history model against a profile held in maps, so that the tests can plant stored
 * values, inspect what was saved and count the writes. They cover the ten-entry limit and the
 * order of saved values, the switch from one user's section to another's through Forget, and
 * loading from counts that do not match the stored entries.
 */
#include "client/stores/controls/HistoryComboModel.h"

#include <gtest/gtest.h>

#include <map>

namespace Zeq::Ng {
namespace {

// Keys join section and name with a slash, as in "Usernames/Count". The Read, Has and Delete calls
// just answer false, since CHistoryComboModel calls none of them.
class CFakeProfile : public IProfileStore
{
public:
    int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) override
    {
        const auto it = ints.find(sSection + "/" + sName);
        return it == ints.end() ? iDefault : it->second;
    }
    std::string GetProfileString(
        const std::string& sSection, const std::string& sName, const std::string& sDefault) override
    {
        const auto it = strings.find(sSection + "/" + sName);
        return it == strings.end() ? sDefault : it->second;
    }
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override
    {
        ints[sSection + "/" + sName] = iValue;
        ++iWrites;
        return true;
    }
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override
    {
        strings[sSection + "/" + sName] = sText;
        ++iWrites;
        return true;
    }
    bool ReadProfileInt(const std::string&, const std::string&, int&) override { return false; }
    bool ReadProfileString(const std::string&, const std::string&, std::string&) override { return false; }
    bool HasProfileValue(const std::string&, const std::string&) override { return false; }
    bool DeleteProfileValue(const std::string&, const std::string&) override { return false; }
    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
    // Counts integer and string writes together, so a value of 0 shows that SaveHistory wrote
    // nothing at all.
    int iWrites = 0;
};

TEST(HistoryComboModelTest, KeepsTheTenMostRecentTextsInTheProfile)
{
    CFakeProfile profile;
    CHistoryComboModel combo(profile);
    combo.AddToHistory("before load"); // no section yet: nothing written
    EXPECT_EQ(profile.iWrites, 0);
    // LoadHistory adds to the current list, so this entry must go first or it would be saved among
    // the users.
    combo.RemoveFromHistory("before load");
    combo.LoadHistory("Usernames", "Name");
    // Eleven additions are one more than the limit, so user1 falls off the end.
    for (int i = 1; i <= 11; ++i)
        combo.AddToHistory("user" + std::to_string(i));
    EXPECT_EQ(profile.ints["Usernames/Count"], 10);
    // Newest first: Name00 holds user11 and Name09 holds user2.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(profile.strings["Usernames/Name0" + std::to_string(i)], "user" + std::to_string(11 - i));
    EXPECT_EQ(combo.GetItems().size(), 10u);
    EXPECT_EQ(combo.FindEntry("user1"), -1); // the oldest dropped
    EXPECT_EQ(combo.GetSelection(), 0);
    EXPECT_EQ(combo.GetFirstEntry(), "user11");

    // A repeat in other letters moves to the top; the count stays.
    combo.AddToHistory("USER8");
    EXPECT_EQ(combo.GetItems()[0], "USER8");
    EXPECT_EQ(combo.FindEntry("user8"), 0);
    EXPECT_EQ(profile.ints["Usernames/Count"], 10);
    combo.AddToHistory("");
    EXPECT_EQ(combo.GetItems()[0], "USER8");

    // Deleting shrinks the count; the higher values stay behind unread.
    combo.OnDeleteKey(0);
    // No item is highlighted, so nothing is removed, though the list is saved again with its nine
    // entries.
    combo.OnDeleteKey(-1);
    EXPECT_EQ(profile.ints["Usernames/Count"], 9);
    EXPECT_EQ(profile.strings.count("Usernames/Name09"), 1u);
}

TEST(HistoryComboModelTest, AForgottenListSavesNothingUntilTheNextUsersLoad)
{
    CFakeProfile profile;
    profile.ints["CallHistory\\anna/Count"] = 1;
    profile.strings["CallHistory\\anna/Call_00"] = "+491";
    profile.ints["CallHistory\\ben/Count"] = 1;
    profile.strings["CallHistory\\ben/Call_00"] = "+492";
    CHistoryComboModel combo(profile);
    combo.LoadHistory("CallHistory\\anna", "Call_");
    combo.Forget();
    EXPECT_TRUE(combo.GetItems().empty());
    combo.SaveHistory();
    // With the section forgotten the text enters the list but not the profile; the second Forget
    // below drops it before the next section is loaded.
    combo.AddToHistory("+493");
    EXPECT_EQ(profile.iWrites, 0);
    // The next user's list holds none of the one before.
    combo.Forget();
    combo.LoadHistory("CallHistory\\ben", "Call_");
    combo.AddToHistory("+494");
    // Exactly two entries prove that neither +491 nor +493 was carried over.
    EXPECT_EQ(combo.GetItems(), (std::vector<std::string> {"+494", "+492"}));
    EXPECT_EQ(profile.strings["CallHistory\\anna/Call_00"], "+491");
    EXPECT_EQ(profile.ints["CallHistory\\anna/Count"], 1);
}

TEST(HistoryComboModelTest, LoadsEveryDistinctEntryUpToTheFirstMissingOne)
{
    CFakeProfile profile;
    profile.ints["CallHistory\\anna/Count"] = 14;
    for (int i = 0; i < 14; ++i) {
        char szName[48];
        std::snprintf(szName, sizeof szName, "CallHistory\\anna/Call_%02d", i);
        profile.strings[szName] = "+49" + std::to_string(i);
    }
    // Makes the second value repeat the first, so 14 stored values give 13 items.
    profile.strings["CallHistory\\anna/Call_01"] = "+490";
    CHistoryComboModel combo(profile);
    combo.LoadHistory("CallHistory\\anna", "Call_");
    // A "Count" above ten loads every entry; a repeat (letter case aside)
    // is skipped.
    EXPECT_EQ(combo.GetItems(),
        (std::vector<std::string> {"+490", "+492", "+493", "+494", "+495", "+496", "+497", "+498", "+499", "+4910",
            "+4911", "+4912", "+4913"}));
    EXPECT_EQ(profile.iWrites, 0);
    // The next addition cuts the list to ten.
    combo.AddToHistory("+4999");
    // The 13 loaded entries and the new one make 14, of which the last four are dropped.
    EXPECT_EQ(combo.GetItems().size(), 10U);
    EXPECT_EQ(profile.ints["CallHistory\\anna/Count"], 10);

    // A "Count" far beyond the stored entries ends at the first missing one.
    CFakeProfile broken;
    // Name03 is missing, so loading stops after four lookups and never reaches Name04; "anna" is
    // skipped as a repeat of "Anna".
    broken.ints["Usernames/Count"] = 2000000000;
    broken.strings["Usernames/Name00"] = "Anna";
    broken.strings["Usernames/Name01"] = "anna";
    broken.strings["Usernames/Name02"] = "bert";
    broken.strings["Usernames/Name04"] = "carl";
    CHistoryComboModel names(broken);
    names.LoadHistory("Usernames", "Name");
    EXPECT_EQ(names.GetItems(), (std::vector<std::string> {"Anna", "bert"}));
}

} // namespace
} // namespace Zeq::Ng

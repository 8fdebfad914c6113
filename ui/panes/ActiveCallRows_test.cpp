#include "ui/panes/ActiveCallRows.h"

#include <map>

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

// Calls as the kernel would answer for them; unknown ids get the neutral
// answers.
class CFakeCallKernel : public IActiveCallKernel
{
public:
    struct TCall
    {
        int32_t iKind = 1;
        int32_t iType = 1;
        std::string sStatus;
        int32_t iEndCause = 0;
        std::string sASide, sBSide;
        std::string sDuration = "00:01:05";
        std::string sStartTime = "15-12 17:20";
        std::string sRate;
        std::string sOtherParty; // "" for none
        std::string sNumber, sName;
        bool bHeld = false;
    };
    std::map<int32_t, TCall> calls;
    std::map<std::string, std::string> contactNames; // user name → display name
    std::map<std::string, std::string> numberNames; // number → contact name
    std::vector<std::string> lookedUp;
    std::vector<std::pair<int32_t, std::string>> named;

    int32_t GetCallKind(int32_t iId) override { return Has(iId) ? calls[iId].iKind : 0; }
    std::string GetCallStatusText(int32_t iId) override { return Has(iId) ? calls[iId].sStatus : ""; }
    int32_t GetCallEndCause(int32_t iId) override { return Has(iId) ? calls[iId].iEndCause : 0; }
    bool GetClick2CallEndCause(int32_t iId, int32_t& iEndCause) override
    {
        if (!Has(iId) || calls[iId].iKind != 3)
            return false;
        iEndCause = calls[iId].iEndCause;
        return true;
    }
    void GetClick2CallNumbers(int32_t iId, std::string& sA, std::string& sB) override
    {
        if (Has(iId)) {
            sA = calls[iId].sASide;
            sB = calls[iId].sBSide;
        }
    }
    bool GetCallDurationText(int32_t iId, std::string& sText) override { return Text(iId, &TCall::sDuration, sText); }
    bool GetCallStartTimeText(int32_t iId, std::string& sText, bool bWithDate) override
    {
        EXPECT_TRUE(bWithDate);
        return Text(iId, &TCall::sStartTime, sText);
    }
    bool GetCallChargeText(int32_t iId, std::string& sText) override { return Text(iId, &TCall::sRate, sText); }
    bool GetCallOtherPartyName(int32_t iId, std::string& sName) override
    {
        return Has(iId) && !calls[iId].sOtherParty.empty() && Text(iId, &TCall::sOtherParty, sName);
    }
    bool GetCallNumberAndName(int32_t iId, std::string& sNumber, std::string& sName, std::string*) override
    {
        return Text(iId, &TCall::sNumber, sNumber) && Text(iId, &TCall::sName, sName);
    }
    bool IsCallLocallyHeld(int32_t iId) override { return Has(iId) && calls[iId].bHeld; }
    int32_t GetCallType(int32_t iId) override { return Has(iId) ? calls[iId].iType : 0; }
    void SetCallName(int32_t iId, const std::string& sName) override { named.emplace_back(iId, sName); }
    std::string GetContactDisplayName(const std::string& sUserName) override
    {
        lookedUp.push_back(sUserName);
        const auto it = contactNames.find(sUserName);
        return it != contactNames.end() ? it->second : "";
    }
    bool FindContactNameByNumber(const std::string& sNumber, std::string& sName) override
    {
        const auto it = numberNames.find(sNumber);
        if (it == numberNames.end())
            return false;
        sName = it->second;
        return true;
    }

private:
    bool Has(int32_t iId) const { return calls.count(iId) != 0; }
    bool Text(int32_t iId, std::string TCall::*pField, std::string& sOut)
    {
        if (!Has(iId))
            return false;
        sOut = calls[iId].*pField;
        return true;
    }
};

TEST(ActiveCallRowsTest, NameLineTakesTheFirstOfContactNumberAndName)
{
    struct TCase
    {
        const char* pszOtherParty;
        const char* pszNumber;
        const char* pszName;
        const char* pszExpected;
    };
    // "bob" is the contact "Bob Smith"; "carol" is no contact.
    const TCase cases[] = {
        {"bob", "+3120000002", "bob", "Bob Smith (+3120000002)"},
        {"bob", "", "bob", "Bob Smith"},
        {"carol", "+3120000003", "Carol", "Carol (+3120000003)"},
        {"", "0201234567", "", "0201234567"},
        {"carol", "", "Carol", "Carol"},
        {"", "", "", ""},
        {"RIVA123", "", "", "RIVA123"},
    };
    for (const TCase& test : cases) {
        CFakeCallKernel kernel;
        kernel.contactNames["bob"] = "Bob Smith";
        kernel.calls[4] = {.sOtherParty = test.pszOtherParty, .sNumber = test.pszNumber, .sName = test.pszName};
        EXPECT_EQ(ReadCallRow(kernel, 4).sName, test.pszExpected) << test.pszOtherParty << "/" << test.pszNumber;
    }
    // The echo test is named as it is, without asking the contacts.
    CFakeCallKernel kernel;
    kernel.calls[4] = {.sOtherParty = "Riva123"};
    EXPECT_EQ(ReadCallRow(kernel, 4).sName, "Riva123");
    EXPECT_TRUE(kernel.lookedUp.empty());
}

TEST(ActiveCallRowsTest, CallRowCarriesStatusRateTimesAndHold)
{
    CFakeCallKernel kernel;
    kernel.calls[2] = {.sStatus = "Not enough credit<a href=http://x/>Buy</a>", .iEndCause = 5,
        .sRate = "0.02 EUR/min B-side", .sOtherParty = "bob", .bHeld = true};
    const TCallRowUpdate row = ReadCallRow(kernel, 2);
    EXPECT_EQ(row.sStatusLine1, "Not enough credit");
    EXPECT_EQ(row.link, "<a href=http://x/>Buy</a>");
    EXPECT_TRUE(row.bAccountLink);
    // A call's rate text stays whole, and its second rate line is not
    // touched.
    EXPECT_EQ(row.sRateLine1, "0.02 EUR/min B-side");
    EXPECT_EQ(row.rateLine2, std::nullopt);
    EXPECT_EQ(row.sDuration, "00:01:05");
    EXPECT_EQ(row.sStartTime, "15-12 17:20");
    EXPECT_TRUE(row.bOnHold);
    // Without a link the link line is left as it is.
    kernel.calls[2].sStatus = "Connected";
    EXPECT_EQ(ReadCallRow(kernel, 2).link, std::nullopt);
}

TEST(ActiveCallRowsTest, ClickToCallRowNamesBothSidesAndSplitsTheRate)
{
    CFakeCallKernel kernel;
    kernel.calls[70] = {.iKind = 3, .sStatus = "B-side ringing...", .iEndCause = 5, .sASide = "+31201",
        .sBSide = "+31202", .sRate = "A 0.02 EUR/m B-side 0.05 EUR/m", .bHeld = true};
    const TCallRowUpdate row = ReadCallRow(kernel, 70);
    EXPECT_EQ(row.sName, "Phone-to-phone (+31201 to +31202)");
    EXPECT_EQ(row.sStatusLine1, "B-side ringing...");
    EXPECT_FALSE(row.bAccountLink);
    EXPECT_EQ(row.sRateLine1, "A 0.02 EUR/m ");
    EXPECT_EQ(row.rateLine2, "B-side 0.05 EUR/m");
    EXPECT_FALSE(row.bOnHold);
}

TEST(ActiveCallRowsTest, UnnamedPhoneCallsTakeTheContactsName)
{
    CFakeCallKernel kernel;
    kernel.numberNames["0201"] = "Dora";
    kernel.calls[1] = {.iType = 1, .sNumber = "0201"};
    kernel.calls[2] = {.iType = 31, .sNumber = "0201"};
    kernel.calls[3] = {.iType = 2, .sNumber = "0201", .sName = "Named"};
    kernel.calls[4] = {.iType = 5, .sNumber = "0201"};
    kernel.calls[5] = {.iType = 2, .sNumber = "0999"};
    UpdateCallerNames(kernel, {1, 2, 3, 4, 5, 9});
    EXPECT_EQ(kernel.named, (std::vector<std::pair<int32_t, std::string>> {{1, "Dora"}, {2, "Dora"}}));
}

} // namespace
} // namespace Zeq::Ng

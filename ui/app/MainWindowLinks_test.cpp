// The program's links where they reach the stored account.
#include "ui/app/MainWindowLinks.h"

#include <gtest/gtest.h>

#include "client/kernel/AccountStore.h"
#include "ui/dialogs/AccountStore.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

class MainWindowLinksTest : public ::testing::Test
{
protected:
    // The program's store, as the program installs it.
    void SetUp() override
    {
        ForgetAccounts();
        SetAccountStore(&AccountStore::GetInstance());
    }
    void TearDown() override
    {
        SetAccountStore(nullptr);
        ForgetAccounts();
    }
    static void ForgetAccounts()
    {
        CRegistryKey app;
        ASSERT_TRUE(app.OpenAppKey());
        app.DeleteSubKey(AccountStore::GetSectionName());
        AccountStore::GetInstance().SelectUser("");
    }
};

// An account named on the command line never logs on by itself, now or at
// the next start: a name alone is stored without its password and with
// automatic log-on off; a password given with it serves this run only.
TEST_F(MainWindowLinksTest, AnAccountFromTheCommandLineTurnsAutomaticLogOnOff)
{
    AccountStore& store = AccountStore::GetInstance();
    CMainWindowLinks links;
    for (const char* pszPassword : {"", "hunter2"}) {
        ASSERT_TRUE(store.StorePassword("alice", "secret", true, true));
        links.SetStoredAccount("alice", pszPassword);
        EXPECT_EQ(links.GetStoredUserName(), "alice");
        EXPECT_EQ(links.GetStoredPassword(), pszPassword);
        EXPECT_FALSE(store.IsAutoLogon()) << pszPassword;
        // What the next start reads.
        store.SelectUser("alice");
        EXPECT_FALSE(store.IsAutoLogon()) << pszPassword;
        EXPECT_EQ(store.GetPassword(), "") << pszPassword;
    }
}

} // namespace
} // namespace Zeq::Ng

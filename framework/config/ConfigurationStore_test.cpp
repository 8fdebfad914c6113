/*
 * Exercises the configuration store on a private instance for each test, with the bare root "\"
 * unless a test sets another. The tests fill the tree through SetValue with absolute keys, then
 * read it back with relative keys, section searches or value walks, which checks key resolution
 * and sort order together. For the physical store, one test uses a store that takes nothing and
 * another a store that holds its answer back until the test gives it, so both ways a request
 * context can end are covered.
 */
#include "framework/config/ConfigurationStore.h"

#include "framework/config/PhysicalStoreNone.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

CConfigurationValue Integer(int32_t i)
{
    CConfigurationValue value;
    value.SetInteger(i);
    return value;
}

// A section of a configured server: "Name" has no default.
struct TServer : CConfigItemList
{
    std::string sName;
    int32_t iPort = 0;
    // The list is given the addresses of the members, so the values of a section arrive in this
    // object. A section without "Port" yields 80; one without "Name" is incomplete.
    TServer()
    {
        AddString(&sName, "Name");
        AddInteger(&iPort, "Port", 80);
    }
};

class ConfigurationStoreTest : public ::testing::Test
{
protected:
    // Without a root, relative keys would resolve to paths with no leading backslash and miss
    // every entry stored here.
    void SetUp() override { m_store.SetRoot(); }
    CConfigurationStore m_store;
};

TEST_F(ConfigurationStoreTest, MakeAbsoluteKey)
{
    struct Case
    {
        const char* pszKey;
        uint32_t uiTree;
        const char* pszAbsolute;
    };
    // The cases differ in folder and in trailing backslashes, which go from relative keys and stay
    // on absolute ones. The empty key in the root tree must come out as "\", not as an empty
    // string.
    const Case cases[] = {
        {"Connections\\tcp\\Server", CConfigurationStore::eTreeSystem, "\\system\\connections\\tcp\\server"},
        {"Connections\\tcp\\Server", CConfigurationStore::eTreeApplication,
            "\\application\\connections\\tcp\\server"},
        {"Connections\\tcp\\Server", CConfigurationStore::eTreeRoot, "\\connections\\tcp\\server"},
        {"Connections\\tcp\\Server\\\\", CConfigurationStore::eTreeSystem,
            "\\system\\connections\\tcp\\server"},
        {"\\Absolute\\Key\\", CConfigurationStore::eTreeSystem, "\\absolute\\key\\"},
        {"", CConfigurationStore::eTreeRoot, "\\"},
    };
    for (const auto& c : cases) {
        std::string sKey = c.pszKey;
        m_store.MakeAbsoluteKey(sKey, c.uiTree);
        EXPECT_EQ(sKey, c.pszAbsolute) << c.pszKey;
    }
    // A root other than "\" is needed for the way back, as MakeRelativeKey leaves keys alone under
    // the bare root.
    m_store.SetRoot("PC-1", "Phone", "0");
    std::string sKey = "Connections\\tcp\\Server";
    m_store.MakeAbsoluteKey(sKey, CConfigurationStore::eTreeSystem);
    EXPECT_EQ(sKey, "\\machines\\pc-1\\phone\\0\\system\\connections\\tcp\\server");
    m_store.MakeRelativeKey(sKey);
    EXPECT_EQ(sKey, "connections\\tcp\\server");
}

TEST_F(ConfigurationStoreTest, ValuesMatchWithoutRegardToCaseInOneTreeOnly)
{
    // Stored in mixed case and read back in another, so the match depends on both sides being
    // lower-cased.
    EXPECT_TRUE(m_store.SetValue("\\System\\Connections\\TCP", "Port", Integer(1)));
    CConfigurationValue value;
    ASSERT_TRUE(m_store.GetValue("connections\\tcp", "PORT", value));
    EXPECT_EQ(value.GetInteger(), 1);
    EXPECT_FALSE(
        m_store.GetTreeValue("connections\\tcp", "port", value, CConfigurationStore::eTreeApplication));
    EXPECT_FALSE(m_store.GetValue("\\system\\connections\\tcp\\", "port", value))
        << "an absolute key keeps its trailing backslash";

    CConfigurationValue encrypted("secret");
    // The replacement changes the type from integer to string as well, and the flag must come back
    // with the stored copy.
    encrypted.SetEncrypted(1);
    EXPECT_FALSE(m_store.SetValue("\\system\\connections\\tcp", "port", encrypted)) << "replaced, not new";
    ASSERT_TRUE(m_store.GetValue("connections\\tcp", "port", value));
    EXPECT_TRUE(value.IsEncrypted());
}

TEST_F(ConfigurationStoreTest, FindWalksSectionsSkippingIncompleteAndDeeperKeys)
{
    // This base has four backslashes, so the sections are the keys with five, such as "\a", while
    // "\b\d" and "\c\deeper" have six.
    const std::string sBase = "\\system\\connections\\tcp\\server";
    m_store.SetValue(sBase + "\\a", "name", CConfigurationValue("alpha"));
    m_store.SetValue(sBase + "\\a", "port", Integer(5060));
    m_store.SetValue(sBase + "\\b", "port", Integer(1)); // lacks "Name"
    m_store.SetValue(sBase + "\\b\\d", "name", CConfigurationValue("deep"));
    m_store.SetValue(sBase + "\\c", "name", CConfigurationValue("gamma"));
    m_store.SetValue(sBase + "\\c\\deeper", "name", CConfigurationValue("deeper"));
    m_store.SetValue("\\system\\connections\\tcp\\z", "name", CConfigurationValue("outside"));

    TServer server;
    ASSERT_TRUE(m_store.FindFirst("Connections\\tcp\\Server", server));
    EXPECT_EQ(server.sName, "alpha");
    EXPECT_EQ(server.iPort, 5060);
    EXPECT_EQ(server.GetSectionName(), sBase + "\\a");
    // One call passes two things: "b", which has a port but no name, and then "b\d", which is too
    // deep.
    ASSERT_TRUE(m_store.FindNext(server));
    EXPECT_EQ(server.sName, "gamma");
    EXPECT_EQ(server.iPort, 80) << "the default of a value the section lacks";
    EXPECT_FALSE(m_store.FindNext(server)) << "no key outside the search key is applied";
    // The last search steps over "c\deeper" and stops at "\system\connections\tcp\z". The members
    // must still hold what "c" gave them.
    EXPECT_EQ(server.sName, "gamma");
}

// Plain character order would put "servers2" before "servers\a", because '2' sorts below the
// backslash. The expected order has the sub-key first, so a key stays together with everything
// below it. "serverz" does not begin with "servers" and ends the walk.
TEST_F(ConfigurationStoreTest, SectionValuesComeBeforeSubKeysAndSiblingsExtendingTheKeyCount)
{
    const std::string sBase = "\\system\\servers";
    m_store.SetValue(sBase, "name", CConfigurationValue("own"));
    m_store.SetValue(sBase + "\\a", "name", CConfigurationValue("sub"));
    m_store.SetValue(sBase + "2", "name", CConfigurationValue("sibling"));
    m_store.SetValue("\\system\\serverz", "name", CConfigurationValue("unrelated"));
    TServer server;
    std::vector<std::string> names;
    for (bool bFound = m_store.FindFirst("servers", server); bFound; bFound = m_store.FindNext(server)) {
        names.push_back(server.sName);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"own", "sub", "sibling"}));
}

TEST_F(ConfigurationStoreTest, FindValueReportsEveryDepthWithItsSubKey)
{
    TServer server;
    std::string sSubKey;
    std::string sName;
    CConfigurationValue value;
    // The tree is still empty, so both searches start at its end.
    EXPECT_FALSE(m_store.FindFirst("missing", server));
    EXPECT_FALSE(m_store.FindFirstValue("missing", sSubKey, sName, value));

    // Stored deepest first, so the order seen below can come only from the map.
    m_store.SetValue("\\system\\k\\a\\b", "z", Integer(3));
    m_store.SetValue("\\system\\k\\a", "y", Integer(2));
    m_store.SetValue("\\system\\k", "x", Integer(1));
    std::vector<std::string> seen;
    std::string sAbsolute;
    for (bool bFound
         = m_store.FindFirstValue("K", sSubKey, sName, value, CConfigurationStore::eTreeSystem, &sAbsolute);
         bFound; bFound = m_store.FindNextValue(sSubKey, sName, value, &sAbsolute)) {
        seen.push_back(sSubKey + "|" + sName + "|" + sAbsolute);
    }
    // The sub-key is empty for the key's own value and keeps its inner backslash for "a\b".
    EXPECT_EQ(seen,
        (std::vector<std::string> {"|x|\\system\\k", "a|y|\\system\\k\\a", "a\\b|z|\\system\\k\\a\\b"}));
    // The walk ended at the end of the map; asking again must not step past it.
    EXPECT_FALSE(m_store.FindNextValue(sSubKey, sName, value));
}

TEST_F(ConfigurationStoreTest, RemoveValueOfAKeyKeepsItsSubKeys)
{
    m_store.SetValue("\\k", "a", Integer(1));
    m_store.SetValue("\\k", "b", Integer(2));
    m_store.SetValue("\\k\\sub", "c", Integer(3));
    m_store.SetValue("\\k2", "d", Integer(4));
    // Clears both values of "\k". "\k\sub" and "\k2" begin with the same text but are other keys,
    // so they stay.
    m_store.RemoveValue("\\K", "");
    std::vector<std::string> entries;
    std::string sKey;
    std::string sName;
    CConfigurationValue value;
    for (bool bFound = m_store.GetFirstEntry(sKey, sName, value); bFound;
         bFound = m_store.GetNextEntry(sKey, sName, value)) {
        entries.push_back(sKey + "|" + sName);
    }
    EXPECT_EQ(entries, (std::vector<std::string> {"\\k\\sub|c", "\\k2|d"}));
    // With a value name only that pair goes, again whatever the case, which leaves "\k2" as the
    // first entry.
    m_store.RemoveValue("\\k\\SUB", "C");
    ASSERT_TRUE(m_store.GetFirstEntry(sKey, sName, value));
    EXPECT_EQ(sKey, "\\k2");
}

// Answers later, as the registry and database stores do.
class CPendingStore : public CPhysicalStoreNone
{
public:
    // Keeps the context without answering, which is what ePending promises. The key and value name
    // are copied because the references end with the request.
    uint32_t Write(const std::string& sKey, const std::string& sValueName, const CConfigurationValue&,
        IPhysicalStore* pResult, TResultContext* pContext, bool bLastOne) override
    {
        m_sWritten = sKey + "|" + sValueName;
        m_pResult = pResult;
        m_pContext = pContext;
        m_bLastOne = bLastOne;
        return ePending;
    }
    std::string m_sWritten;
    IPhysicalStore* m_pResult = nullptr;
    TResultContext* m_pContext = nullptr;
    bool m_bLastOne = false;
};

class CRequester : public IConfigurationResult
{
public:
    void ConfigurationResult(
        uint32_t uiReference, bool bSuccess, const std::string& sText, bool bLastOne) override
    {
        // Puts an answer into one line, such as "42 ok stored last", so that a test compares
        // reference, outcome, text and last flag at once.
        m_results.push_back(std::to_string(uiReference) + (bSuccess ? " ok " : " failed ") + sText
            + (bLastOne ? " last" : ""));
    }
    std::vector<std::string> m_results;
};

TEST_F(ConfigurationStoreTest, TheEmptyStoreTakesNoRequestAndNeverAnswers)
{
    CPhysicalStoreNone none;
    CRequester requester;
    m_store.SetPhysicalStore(&none);
    // A context kept by mistake would show as a leak.
    EXPECT_EQ(m_store.RequestLoad(&requester, 1), CPhysicalStore::eNotTaken);
    // Each request allocates a context before the store refuses it, and Forward has to free it.
    // The refusal shows only in the return value, so the requester's list stays empty.
    EXPECT_EQ(m_store.RequestWrite("\\k", "v", Integer(1), &requester, 2, true), CPhysicalStore::eNotTaken);
    EXPECT_EQ(m_store.RequestDelete("\\k", "v", &requester, 3, true), CPhysicalStore::eNotTaken);
    EXPECT_EQ(m_store.RequestCommit(&requester, 4), CPhysicalStore::eNotTaken);
    EXPECT_EQ(m_store.RequestOpen(&requester, 5), CPhysicalStore::eNotTaken);
    EXPECT_TRUE(requester.m_results.empty());
}

TEST_F(ConfigurationStoreTest, PendingRequestsAreAnsweredToTheirRequester)
{
    CPendingStore pending;
    CRequester requester;
    m_store.SetPhysicalStore(&pending);
    ASSERT_EQ(m_store.RequestWrite("\\K\\Sub", "Value", Integer(1), &requester, 42, true),
        CPhysicalStore::ePending);
    // The store receives the key pair already in lower case.
    EXPECT_EQ(pending.m_sWritten, "\\k\\sub|value");
    EXPECT_EQ(pending.m_pResult, &m_store);
    // Stands in for the store's later answer. OnResult frees the context, so the pointer kept in
    // the pending store must not be used after this.
    pending.m_pResult->OnResult(pending.m_pContext, true, "stored", pending.m_bLastOne);
    EXPECT_EQ(requester.m_results, std::vector<std::string> {"42 ok stored last"});
}

} // namespace
} // namespace Zeq::Ng::Configuration

/*
 * Drives the management handler through a simulated link: a test builds a message, Receive encodes
 * it and hands the bytes in as link data, and a recording sender keeps what the handler sends out.
 * The configuration store and the push service are singletons, so Start prepares them and TearDown
 * clears them again around each test. Links have a kind, the last argument when one is accepted or
 * connected, and much of the checked behaviour depends on it: masking, key layout and the choice
 * of upstream link. Outcomes are read from the store, from a watcher's events and from the decoded
 * replies.
 */
#include "framework/config/ManagementMsgHandler.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/PushService.h"
#include "framework/config/TestConfigurationHost.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zeq::Ng::Configuration {
namespace {

using CMsg = CManagementServiceMessage;

// Keeps one entry per call, so a test can check how often the result was reported as well as its
// value.
class COwner : public IConfigurationServerConnection
{
public:
    void InitialConfigurationResult(bool bSuccess) override { results.push_back(bSuccess); }
    std::vector<bool> results;
};

// The TCP engine's send side: keeps what was sent per handle.
class CSender : public IManagementLinkSender
{
public:
    bool SendOnConnection(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength) override
    {
        // The bytes are copied into the entry, so decoding them later does not depend on the
        // lifetime of the caller's buffer.
        sent.emplace_back(uiHandle, std::vector<uint8_t>(pData, pData + uiLength));
        return true;
    }
    // The message sent last, decoded.
    std::unique_ptr<CMsg> Last(uint32_t uiHandle) const
    {
        // Searches from the newest entry backwards. The result is null when nothing was sent on
        // the handle, so a test that dereferences it directly relies on an earlier send.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->first == uiHandle) {
                auto pMessage = std::make_unique<CMsg>();
                // A failed decode marks the test as failed but does not stop it, and the message
                // is still returned.
                EXPECT_TRUE(pMessage->Decode(it->second.data(), static_cast<uint32_t>(it->second.size())));
                return pMessage;
            }
        }
        return nullptr;
    }
    size_t Count(uint32_t uiHandle) const
    {
        size_t uiCount = 0;
        for (const auto& entry : sent) {
            uiCount += entry.first == uiHandle ? 1 : 0;
        }
        return uiCount;
    }
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
};

// Writes each push as "key|name", with " deleted" appended for a removal. The value itself is not
// recorded, so tests read it from the store.
class CValueWatcher : public IPushService
{
public:
    void OnPushValue(std::string_view sKey, std::string_view sValueName, const CConfigurationValue&,
        bool bDeleted) override
    {
        events.push_back(std::string(sKey) + "|" + std::string(sValueName) + (bDeleted ? " deleted" : ""));
    }
    std::vector<std::string> events;
};

class ManagementMsgHandlerTest : public ::testing::Test
{
protected:
    // Called at the start of a test body instead of from SetUp, because the configuration source
    // differs between tests. The folder is redirected before Init so that files opened for the
    // configuration land in the test folder.
    void Start(uint32_t uiSource)
    {
        // The registry source writes to the user's registry file.
        folder.UseForXdgFolders();
        host = std::make_unique<CTestConfigurationHost>(uiSource);
        CConfiguration::GetInstance().Init(*host);
        // The tree of the handler's own machine and application.
        if (uiSource == eNoneInstance) {
            store.SetRoot("PC1", "app", "0");
        }
        // The machine is given in capitals while the tests use "pc1" in keys; the handler's own
        // registration is expected in lower case too.
        handler.SetIdentity({"PC1", "app", "0", "1.2.3"});
        // The push service is a singleton and gets a plain pointer to a fixture member, which is
        // why TearDown has to take it back before the fixture is destroyed.
        CPushService::GetInstance().SetManagementLinks(&handler);
    }
    void TearDown() override
    {
        CPushService::GetInstance().SetManagementLinks(nullptr);
        // The registry store's writer must not outlive the test.
        CConfigurationTesting::Reset();
    }

    // Changes the message it is given: once the version is set it stays set, so a later call with
    // bWithVersion false on the same message would still send it. Without the version a test can
    // play a peer that does not state one.
    void Receive(CMsg& message, uint32_t uiHandle, bool bWithVersion = true)
    {
        if (bWithVersion) {
            message.messageInfo.SetPresent(true);
            message.messageInfo.eVersion.Set(CMsg::kVersion);
        }
        message.Encode();
        const std::vector<uint8_t> bytes(
            message.GetEncodedData(), message.GetEncodedData() + message.GetTotalLength());
        handler.OnLinkData(bytes.data(), static_cast<uint32_t>(bytes.size()), uiHandle);
    }
    // Does not look for an element with the same key and name, so tests can put duplicates into
    // one message on purpose.
    static void AddInt(CMsg& message, const std::string& sKey, const std::string& sName, int32_t iValue,
        CMsg::EOperation eOperation = CMsg::eO_INSERT)
    {
        CMsg::CIntDataElement element;
        element.eOperation.Set(eOperation);
        element.sKey.Set(sKey);
        element.sValueName.Set(sName);
        element.iData.Set(iValue);
        message.intDataElements.Add(element);
    }
    // Leaves eOperation untouched. The handler is expected to treat such an element as an insert,
    // as the event for "t" in the unchanged-configuration test shows.
    static void AddText(CMsg& message, const std::string& sKey, const std::string& sName,
        const std::string& sText, bool bEncrypt = false)
    {
        CMsg::CStringDataElement element;
        element.sKey.Set(sKey);
        element.sValueName.Set(sName);
        element.sData.Set(sText);
        element.bEncrypt.Set(bEncrypt);
        message.stringDataElements.Add(element);
    }
    // The initial configuration from the management service, which sets the handler running.
    void InitialConfiguration(uint32_t uiHandle, const std::vector<std::pair<std::string, int32_t>>& values)
    {
        // The link has to be connected before this. An empty list is valid and gives a message
        // without data elements, which the relay test uses to get the handler running.
        CMsg message;
        message.SetMessageType(CMsg::eMT_CONFIGURATION);
        for (const auto& [sKey, iValue] : values) {
            AddInt(message, sKey, "v", iValue);
        }
        Receive(message, uiHandle);
    }

    // Members are destroyed in reverse order of declaration, so the handler goes before the owner
    // and sender it was built with, and the folder goes last.
    Platform::CTestFolder folder;
    Synchronization::CFrameworkLock lock;
    std::unique_ptr<CTestConfigurationHost> host;
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    COwner owner;
    CSender sender;
    CManagementMsgHandler handler {owner, sender};
};

// Merging happens with the change queued directly before, not with older ones. "a"=1 then "a"=2
// leaves one element holding 2. After that "b"=3, "a"=2 again and an "a" that differs in its fifth
// argument each add an element, giving 1 + 3 = 4.
TEST_F(ManagementMsgHandlerTest, RepeatedChangesOfAPairKeepTheLatestValue)
{
    Start(eNoneInstance);
    handler.OnLinkAccepted(5, "10.1.1.1", "10.1.1.1", 2);
    TManagementLink* pLink = handler.GetLinks().Find(5);
    ASSERT_NE(pLink, nullptr);
    const uintptr_t uiIdentity = pLink->GetIdentity();
    handler.QueueChange(uiIdentity, "\\k", "a", CConfigurationValue(1), false, false);
    handler.QueueChange(uiIdentity, "\\k", "a", CConfigurationValue(2), false, false);
    ASSERT_EQ(pLink->pending.intDataElements.GetCount(), 1u);
    EXPECT_EQ(pLink->pending.intDataElements.GetElement(0u).iData.Get(), 2);
    handler.QueueChange(uiIdentity, "\\k", "b", CConfigurationValue(3), false, false);
    handler.QueueChange(uiIdentity, "\\k", "a", CConfigurationValue(2), false, false);
    handler.QueueChange(uiIdentity, "\\k", "a", CConfigurationValue(2), true, false);
    EXPECT_EQ(pLink->pending.intDataElements.GetCount(), 4u);

    // Links of kind 1 take no configuration changes; unknown identities are ignored.
    handler.OnLinkAccepted(6, "x", "x", 1);
    handler.QueueChange(
        handler.GetLinks().Find(6)->GetIdentity(), "\\k", "a", CConfigurationValue(1), false, false);
    EXPECT_EQ(handler.GetLinks().Find(6)->pending.intDataElements.GetCount(), 0u);
    // Nothing is checked after this call; it is enough that it returns without touching a link
    // that does not exist.
    handler.QueueChange(uiIdentity + 1, "\\k", "a", CConfigurationValue(1), false, false);
}

// The same stored secret is requested over a kind 1 link and a kind 2 link, on handles 11 and 12.
// Kind 1 gets the mask and kind 2 gets the real text.
TEST_F(ManagementMsgHandlerTest, EncryptedValuesAreMaskedForToolsOnly)
{
    Start(eNoneInstance);
    CConfigurationValue secret(std::string("pw"));
    secret.SetEncrypted(1);
    store.SetValue("\\machines\\pc1\\app\\0\\system\\db", "password", secret);
    for (const uint32_t uiKind : {1u, 2u}) {
        const uint32_t uiHandle = 10 + uiKind;
        handler.OnLinkAccepted(uiHandle, "peer", "peer", uiKind);
        CMsg request;
        request.SetMessageType(CMsg::eMT_REGISTER_FOR_CONFIGURATION);
        // An empty value name registers for the whole key. The registration is answered at once
        // with the current values, which is how the stored password reaches the reply.
        request.AddRegistration("\\machines\\pc1\\app\\0\\system\\db", "", false);
        Receive(request, uiHandle);
        const auto pAnswer = sender.Last(uiHandle);
        ASSERT_NE(pAnswer, nullptr);
        EXPECT_EQ(pAnswer->messageType.eMessageType.Get(), CMsg::eMT_CONFIGURATION);
        ASSERT_EQ(pAnswer->stringDataElements.GetCount(), 1u) << uiKind;
        const auto& element = pAnswer->stringDataElements.GetElement(0u);
        // The two-character text turns into six asterisks, so the mask does not show the length of
        // the secret.
        EXPECT_EQ(element.sData.Get(), uiKind == 1 ? "******" : "pw");
        // Both flags are set for the masked reply as well, so a tool can tell that the asterisks
        // stand for an encrypted value.
        EXPECT_TRUE(element.bEncrypt.Get());
        EXPECT_TRUE(element.bHideFromTrace.Get());
        EXPECT_EQ(element.sKey.Get(), "\\machines\\pc1\\app\\0\\system\\db");
    }
}

// Covers the queue instead of the registration reply: the text has to survive in the pending
// message together with its flags, since a kind 2 peer needs the real value.
TEST_F(ManagementMsgHandlerTest, QueuedEncryptedChangesKeepTheirTextForPeers)
{
    Start(eNoneInstance);
    CConfigurationValue secret(std::string("pw"));
    secret.SetEncrypted(1);
    handler.OnLinkAccepted(5, "peer", "peer", 2);
    TManagementLink* pLink = handler.GetLinks().Find(5);
    ASSERT_NE(pLink, nullptr);
    handler.QueueChange(pLink->GetIdentity(), "\\k", "a", secret, false, false);
    ASSERT_EQ(pLink->pending.stringDataElements.GetCount(), 1u);
    const auto& change = pLink->pending.stringDataElements.GetElement(0u);
    EXPECT_EQ(change.sData.Get(), "pw");
    EXPECT_TRUE(change.bEncrypt.Get());
    EXPECT_TRUE(change.bHideFromTrace.Get());

    // A status change carries the text with both flags clear.
    handler.OnLinkAccepted(6, "tool", "tool", 1);
    TManagementLink* pTool = handler.GetLinks().Find(6);
    ASSERT_NE(pTool, nullptr);
    // The last argument marks a status change. A kind 1 link takes it although the same kind of
    // link refuses configuration changes.
    handler.QueueChange(pTool->GetIdentity(), "\\k", "s", secret, false, true);
    ASSERT_EQ(pTool->pending.stringDataElements.GetCount(), 1u);
    const auto& status = pTool->pending.stringDataElements.GetElement(0u);
    EXPECT_EQ(status.sData.Get(), "pw");
    EXPECT_FALSE(status.bEncrypt.Get());
    EXPECT_FALSE(status.bHideFromTrace.Get());
}

// The initial configuration is compared with the existing tree. "kept" has the same value and
// causes no event, "new" is added, and "omitted" is removed because the message does not mention
// it.
TEST_F(ManagementMsgHandlerTest, InitialConfigurationReplacesTheTree)
{
    Start(eNoneInstance);
    const std::string sKey = "\\machines\\pc1\\app\\0\\system\\x";
    store.SetValue(sKey, "kept", CConfigurationValue(1));
    store.SetValue(sKey, "omitted", CConfigurationValue(2));
    CValueWatcher watcher;
    // The number 99 identifies this registration and is used again to remove it at the end of the
    // test.
    CPushService::GetInstance().RegisterRemoteValue(sKey, "", &watcher, 99);
    handler.OnLinkConnected(3, "mgmt", "mgmt", 2);
    // Connecting makes the handler register for its own subtree without being asked, with the
    // machine name in lower case.
    EXPECT_EQ(sender.Last(3)->registerElements.GetElement(0u).sKey.Get(), "\\machines\\pc1\\app\\0");

    CMsg message;
    message.SetMessageType(CMsg::eMT_CONFIGURATION);
    AddInt(message, sKey, "kept", 1);
    AddInt(message, sKey, "new", 3);
    // Value names are compared without regard to case and the first one wins, so "NEW"=4 is
    // dropped and "new" is expected to stay 3.
    AddInt(message, sKey, "NEW", 4);
    Receive(message, 3);
    EXPECT_EQ(handler.GetMode(), 1u);
    EXPECT_EQ(owner.results, std::vector<bool> {true});
    CConfigurationValue value;
    EXPECT_FALSE(store.GetValue(sKey, "omitted", value));
    ASSERT_TRUE(store.GetValue(sKey, "new", value));
    EXPECT_EQ(value.GetInteger(), 3);
    EXPECT_EQ(watcher.events, (std::vector<std::string> {sKey + "|new", sKey + "|omitted deleted"}));
    // The watcher lives on the stack and the push service holds a pointer to it, so it must be
    // unregistered before the test body ends.
    CPushService::GetInstance().UnregisterRemote(99, false, "");
}

// An initial configuration equal to the tree pushes nothing but still reports success to the
// owner. The second half checks the same filter on a running handler.
TEST_F(ManagementMsgHandlerTest, UnchangedInitialConfigurationIsAnEmptyRequest)
{
    Start(eNoneInstance);
    const std::string sKey = "\\machines\\pc1\\app\\0\\system\\x";
    store.SetValue(sKey, "v", CConfigurationValue(1));
    CValueWatcher watcher;
    // Registering on the root key lets the watcher see changes anywhere in the tree, so an empty
    // event list means that nothing at all was pushed.
    CPushService::GetInstance().RegisterRemoteValue("\\", "", &watcher, 99);
    handler.OnLinkConnected(3, "mgmt", "mgmt", 2);
    InitialConfiguration(3, {{sKey, 1}});
    EXPECT_TRUE(watcher.events.empty());
    EXPECT_EQ(owner.results, std::vector<bool> {true});

    // Running: a change set keeps only what changes the tree.
    CMsg changes;
    changes.SetMessageType(CMsg::eMT_CONFIGURATION);
    // Of these five elements two take effect. "v" already holds 1, "absent" has nothing to delete,
    // and the second "w" repeats a name already used in this message, so "w" becomes 5 and not 6.
    AddInt(changes, sKey, "v", 1);
    AddInt(changes, sKey, "absent", 0, CMsg::eO_DELETE);
    AddInt(changes, sKey, "w", 5);
    AddInt(changes, sKey, "w", 6);
    AddText(changes, sKey, "t", "same");
    Receive(changes, 3);
    // The events need not follow the order in which elements were added: "w" was added before "t"
    // but is expected after it.
    EXPECT_EQ(watcher.events, (std::vector<std::string> {sKey + "|t", sKey + "|w"}));
    CConfigurationValue value;
    ASSERT_TRUE(store.GetValue(sKey, "w", value));
    EXPECT_EQ(value.GetInteger(), 5);
    CMsg encrypted;
    encrypted.SetMessageType(CMsg::eMT_CONFIGURATION);
    // The text is the same, but the encrypt flag differs from the stored value. That counts as a
    // change and raises the event count from 2 to 3.
    AddText(encrypted, sKey, "t", "same", true);
    Receive(encrypted, 3);
    EXPECT_EQ(watcher.events.size(), 3u);
    CPushService::GetInstance().UnregisterRemote(99, false, "");
}

// Links 7 and 8 watch the same key, 7 for the whole key and 8 for the value "v". A change sent by
// 7 is relayed to 8 and is not echoed to 7.
TEST_F(ManagementMsgHandlerTest, ChangesReachSubscribedLinksButNotTheirSender)
{
    Start(eNoneInstance);
    const std::string sKey = "\\machines\\pc1\\app\\0\\system\\x";
    handler.OnLinkConnected(1, "mgmt", "mgmt", 2);
    InitialConfiguration(1, {});
    for (const uint32_t uiHandle : {7u, 8u}) {
        handler.OnLinkAccepted(uiHandle, "tool", "tool", 2);
        CMsg registration;
        registration.SetMessageType(CMsg::eMT_REGISTER_FOR_CONFIGURATION);
        registration.AddRegistration(sKey, uiHandle == 7 ? "" : "v", false);
        Receive(registration, uiHandle);
    }
    // Taken after the registrations, whose replies are already counted, so the comparison below
    // sees just the relayed change.
    const size_t uiSentTo8 = sender.Count(8);
    CMsg change;
    change.SetMessageType(CMsg::eMT_CONFIGURATION);
    AddInt(change, sKey, "v", 4);
    Receive(change, 7);
    EXPECT_EQ(sender.Count(8), uiSentTo8 + 1);
    const auto pRelayed = sender.Last(8);
    ASSERT_EQ(pRelayed->intDataElements.GetCount(), 1u);
    EXPECT_EQ(pRelayed->intDataElements.GetElement(0u).iData.Get(), 4);
    EXPECT_EQ(sender.Last(7)->messageType.eMessageType.Get(), CMsg::eMT_CONFIGURATION);
    // The newest message on link 7 still carries no integer, so its own change did not come back
    // to it.
    EXPECT_EQ(sender.Last(7)->intDataElements.GetCount(), 0u);

    // A closed link's subscriptions wait in the cache until it registers again.
    handler.OnLinkClosed(8, "gone");
    // The value has to differ from the 4 already in the tree, because an unchanged value would be
    // filtered out and nothing would reach the cache.
    change.intDataElements.GetElement(0u).iData.Set(5);
    Receive(change, 7);
    handler.OnLinkAccepted(8, "tool", "tool", 2);
    // This request names no key at all. Receiving the 5 therefore shows that the earlier
    // subscription was kept and not made anew.
    CMsg again;
    again.SetMessageType(CMsg::eMT_REGISTER_FOR_CONFIGURATION);
    Receive(again, 8);
    const auto pCached = sender.Last(8);
    ASSERT_EQ(pCached->intDataElements.GetCount(), 1u);
    EXPECT_EQ(pCached->intDataElements.GetElement(0u).iData.Get(), 5);
}

// With the registry source, configuration goes upstream on kind 3. Of handles 40 and 12 the lower
// one is used; handle 5 is lower still but is of kind 2 and does not count.
TEST_F(ManagementMsgHandlerTest, UpstreamGoesToTheLowestHandleOfTheSourcesKind)
{
    Start(eRegistry);
    CMsg message;
    message.SetMessageType(CMsg::eMT_REGISTER_FOR_CONFIGURATION);
    // Without a link of the right kind the call returns false and sends nothing.
    EXPECT_FALSE(handler.SendConfigurationUpstream(message));
    handler.OnLinkAccepted(40, "a", "a", 3);
    handler.OnLinkAccepted(12, "b", "b", 3);
    handler.OnLinkAccepted(5, "c", "c", 2);
    EXPECT_TRUE(handler.SendConfigurationUpstream(message));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].first, 12u);
    // Status goes on kind 0, of which there is none.
    EXPECT_FALSE(handler.SendStatusUpstream(message));
}

// The two upstream calls differ here: configuration is refused with false, while status returns
// true although nothing is sent. A true result is therefore no proof that a message went out.
TEST_F(ManagementMsgHandlerTest, ClientConfigurationSendsNothingUpstream)
{
    Start(eNoneInstance);
    CMsg message;
    EXPECT_FALSE(handler.SendConfigurationUpstream(message));
    EXPECT_TRUE(handler.SendStatusUpstream(message));
    EXPECT_TRUE(sender.sent.empty());
    // Undecodable bytes are dropped without an answer.
    handler.OnLinkAccepted(4, "a", "a", 0);
    const uint8_t garbage[] = {1, 2, 3};
    handler.OnLinkData(garbage, sizeof(garbage), 4);
    EXPECT_TRUE(sender.sent.empty());
}

// The old layout leaves out the machine prefix and the "system" or "application" level. Converting
// back has to choose between the two: "connections" belongs under "system", while an unlisted name
// such as "x" goes under "application".
TEST_F(ManagementMsgHandlerTest, OldLayoutKeysConvertBothWays)
{
    Start(eNoneInstance);
    // Segments are judged by position. In "app\\x" the "x" stands where the instance belongs, so
    // "application" follows it; a bare "app" gets just the machine prefix. In the last row
    // "system" is put before each "rdc", and the conversion is expected to do exactly that.
    const std::pair<const char*, const char*> fromOld[] = {
        {"app\\0\\connections\\tcp", "\\machines\\pc1\\app\\0\\system\\connections\\tcp"},
        {"app\\0\\x", "\\machines\\pc1\\app\\0\\application\\x"},
        {"app\\x", "\\machines\\pc1\\app\\x\\application"},
        {"app", "\\machines\\pc1\\app"},
        {"app\\0\\rdc\\rdc", "\\machines\\pc1\\app\\0\\system\\rdc\\system\\rdc"},
    };
    for (const auto& [pszOld, pszNew] : fromOld) {
        EXPECT_EQ(handler.ConvertFromOldLayout(pszOld), pszNew) << pszOld;
    }
    // The machine prefix is dropped for the handler's own machine alone. A key of another machine
    // keeps its prefix but still loses "system", and a key without a machine comes back unchanged.
    const std::pair<const char*, const char*> toOld[] = {
        {"\\machines\\pc1\\app\\0\\system\\storage\\log", "app\\0\\storage\\log"},
        {"\\machines\\pc1\\app\\0\\application\\a", "app\\0\\a"},
        {"\\application\\a", "\\application\\a"},
        {"\\machines\\other\\app\\0\\system\\rdc", "\\machines\\other\\app\\0\\rdc"},
    };
    for (const auto& [pszNew, pszOld] : toOld) {
        EXPECT_EQ(handler.ConvertToOldLayout(pszNew), pszOld) << pszNew;
    }

    // An old kind-0 peer gets its keys in the old layout.
    handler.OnLinkAccepted(9, "old", "old", 0);
    store.SetValue("\\machines\\pc1\\app\\0\\system\\storage\\log", "level", CConfigurationValue(3));
    CMsg request;
    request.SetMessageType(CMsg::eMT_REGISTER_FOR_CONFIGURATION);
    // The old key finds the value stored under the new one, so the conversion runs on the way in
    // as well as on the reply.
    request.AddRegistration("app\\0\\storage\\log", "level", false);
    Receive(request, 9, false);
    const auto pAnswer = sender.Last(9);
    ASSERT_EQ(pAnswer->intDataElements.GetCount(), 1u);
    EXPECT_EQ(pAnswer->intDataElements.GetElement(0u).sKey.Get(), "app\\0\\storage\\log");
}

// Ports are grouped by application and instance and joined with semicolons, as in "4000;4001".
// Client port 4002 is left out because it is not under a server key, and 4200 because it belongs
// to another machine.
TEST_F(ManagementMsgHandlerTest, PortListsPerApplicationAndInstance)
{
    Start(eRegistry);
    const std::string sMachine = "\\machines\\pc1\\";
    store.SetValue(
        sMachine + "app\\0\\system\\connections\\tcp\\server\\s1", "portnr", CConfigurationValue(4000));
    store.SetValue(
        sMachine + "app\\0\\system\\connections\\tcp\\server\\s2", "portnr", CConfigurationValue(4001));
    store.SetValue(
        sMachine + "app\\0\\system\\connections\\tcp\\client\\c1", "portnr", CConfigurationValue(4002));
    store.SetValue(
        sMachine + "tool\\1\\system\\connections\\tcp\\server\\x", "portnr", CConfigurationValue(4100));
    store.SetValue("\\machines\\other\\app\\0\\system\\connections\\tcp\\server\\s1", "portnr",
        CConfigurationValue(4200));
    const auto lists = handler.BuildPortLists();
    EXPECT_EQ(lists,
        (std::vector<std::pair<std::string, std::string>> {{"\\tooling\\machines\\pc1\\app\\0", "4000;4001"},
            {"\\tooling\\machines\\pc1\\tool\\1", "4100"}}));
}

// A request for the framework key returns that key once. A request for an application returns its
// own values followed by the framework's.
TEST_F(ManagementMsgHandlerTest, InitialConfigurationRequestOfTheFrameworkKeyAnswersItOnce)
{
    Start(eNoneInstance);
    store.SetValue("\\zeq.ng.framework\\a", "v", CConfigurationValue(1));
    store.SetValue("\\machines\\pc1\\app\\0\\system\\b", "w", CConfigurationValue(2));
    handler.OnLinkAccepted(2, "tool", "tool", 2);
    for (const char* pszKey : {"\\zeq.ng.framework", "app\\0"}) {
        CMsg request;
        request.SetMessageType(CMsg::eMT_INITIAL_CONFIGURATION_REQUEST);
        request.initial.SetPresent(true);
        request.initial.sKey.Set(pszKey);
        Receive(request, 2);
        const auto pAnswer = sender.Last(2);
        EXPECT_EQ(pAnswer->messageType.eMessageType.Get(), CMsg::eMT_INITIAL_CONFIGURATION_ANSWER);
        std::vector<std::string> keys;
        // Collects the keys with any repeats, so a framework key answered twice would make the
        // comparison fail.
        for (uint32_t i = 0; i < pAnswer->intDataElements.GetCount(); ++i) {
            keys.push_back(pAnswer->intDataElements.GetElement(i).sKey.Get());
        }
        if (std::string(pszKey) == "app\\0") {
            // Here the machine prefix is stripped but "system" stays in the key, unlike in the old
            // layout.
            EXPECT_EQ(keys, (std::vector<std::string> {"app\\0\\system\\b", "\\zeq.ng.framework\\a"}));
        } else {
            EXPECT_EQ(keys, (std::vector<std::string> {"\\zeq.ng.framework\\a"}));
        }
    }
}

} // namespace
} // namespace Zeq::Ng::Configuration

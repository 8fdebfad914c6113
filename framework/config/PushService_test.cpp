/*
 * Drives the push service through its public calls and checks what its subscribers and the
 * management links hear. The fakes append each callback as a line of text, and the tests compare
 * whole lists, so order, letter case and missing events count as much as content. Set and Delete
 * stand in for the management handler: they update the configuration store and then pass the same
 * change on with its old value and batch marks. Registrations go in first, then changes, then the
 * recorded events are compared.
 */
#include "framework/config/PushService.h"

#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationStore.h"
#include "framework/config/ConfigurationTesting.h"
#include "framework/config/ManagementServiceMessage.h"
#include "framework/config/TestConfigurationHost.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/SynchronizationConfig.h"

#include <gtest/gtest.h>

#include <memory>

namespace Zeq::Ng::Configuration {
namespace {

// The lower-case form of the root that SetUp gives the store; expected keys are built from it
// because the service reports normalised keys.
const std::string kRoot = "\\machines\\pc\\app\\1\\";
// A key registered without a leading backslash, such as "Sections", is watched below the root's
// system branch, so changes have to be made here to be heard.
const std::string kSections = kRoot + "system\\sections";

// A section of two integers without default and a text with one.
struct TSectionRecord : public CConfigItemList
{
    // Only a and b must be set for a record to be complete; name falls back to "dflt", which is
    // why a section with just a=1 and b=2 reads "1/2/dflt".
    TSectionRecord()
    {
        AddInteger(&iA, "a");
        AddInteger(&iB, "b");
        AddString(&sName, "name", "dflt");
    }
    std::string Text() const { return std::to_string(iA) + "/" + std::to_string(iB) + "/" + sName; }

    int32_t iA = 0;
    int32_t iB = 0;
    std::string sName;
};

class CKeySubscriber : public IPushServiceSet
{
public:
    CConfigItemList* IPushServiceSetCreate(uintptr_t, const std::string&) override
    {
        // Counts records handed to the push service and not yet released, so a test can see that
        // none is left behind.
        ++iLive;
        return new TSectionRecord;
    }
    void IPushServiceSetChange(uintptr_t, const std::string& sKey, const CConfigItemList* pOld,
        const CConfigItemList& newRecord) override
    {
        // The records are valid for the call only, so their contents are turned into text here
        // instead of keeping the pointers.
        events.push_back("change " + sKey + " "
            + (pOld != nullptr ? static_cast<const TSectionRecord*>(pOld)->Text() : std::string("none"))
            + " -> " + static_cast<const TSectionRecord&>(newRecord).Text());
    }
    void IPushServiceSetDelete(uintptr_t, const std::string& sKey, const CConfigItemList& old) override
    {
        events.push_back("delete " + sKey + " " + static_cast<const TSectionRecord&>(old).Text());
    }
    void IPushServiceSetEnd(uintptr_t) override { ++iEnds; }
    void IPushServiceSetRelease(uintptr_t, const std::string&, CConfigItemList* pRecord) override
    {
        --iLive;
        // Deleted as the type that IPushServiceSetCreate allocated, so the right destructor runs
        // whatever the base class declares.
        delete static_cast<TSectionRecord*>(pRecord);
    }

    std::vector<std::string> events;
    int iLive = 0;
    int iEnds = 0;
};

class CValueSubscriber : public IPushService
{
public:
    void OnPushValue(std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value,
        bool bDeleted) override
    {
        // Key and value name arrive as views and are copied into the event; their letter case is
        // kept as delivered.
        events.push_back(std::string(sKey) + "|" + std::string(sValueName) + "|"
            + std::to_string(value.GetInteger()) + (bDeleted ? "|deleted" : ""));
    }
    void OnPushEnd() override { ++iEnds; }

    std::vector<std::string> events;
    int iEnds = 0;
};

class CRecordingLinks : public IManagementLinks
{
public:
    bool SendToAllLinks(CManagementServiceMessage& message) override
    {
        // Recorded before the answer is given, so sent lists attempts, including those that no
        // link took.
        sent.push_back(Describe(message));
        return bTake;
    }
    void SendToLink(uintptr_t uiLink, CManagementServiceMessage& message) override
    {
        sent.push_back("link " + std::to_string(uiLink) + ": " + Describe(message));
    }
    static std::string Describe(CManagementServiceMessage& message)
    {
        // One line per message: the type name, then key|value name for each element, as in
        // "eMT_REGISTER_FOR_CONFIGURATION \remote\key|v|unregister".
        std::string sText
            = CManagementServiceMessage::GetMessageTypeName(message.messageType.eMessageType.Get());
        for (uint32_t i = 0; i < message.registerElements.GetCount(); ++i) {
            const auto& element = message.registerElements.GetElement(i);
            sText += " " + element.sKey.Get() + "|" + element.sValueName.Get()
                + (element.bUnregister.Get() ? "|unregister" : "");
        }
        return sText;
    }

    // The answer to SendToAllLinks; false plays the case in which no link takes the message.
    bool bTake = true;
    std::vector<std::string> sent;
};

class PushServiceTest : public CConfigurationFixture
{
protected:
    void SetUp() override { CConfigurationStore::GetInstance().SetRoot("PC", "App", "1"); }

    // One value changed in the tree and passed to the push service, as the
    // management handler does; a batch of its own unless told otherwise.
    void Set(const std::string& sKey, const std::string& sName, int32_t iValue, bool bStart = true,
        bool bEnd = true)
    {
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        CConfigurationValue old;
        // The old value has to be read before the store is written; afterwards the lookup would
        // return the new value and the change would look like no change.
        const bool bHasOld = store.GetValue(sKey, sName, old);
        store.SetValue(sKey, sName, CConfigurationValue(iValue));
        pushService.ConfigurationChanged(
            sKey, sName, bHasOld, old, CConfigurationValue(iValue), false, bStart, bEnd);
    }
    void Delete(const std::string& sKey, const std::string& sName)
    {
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        CConfigurationValue old;
        const bool bHasOld = store.GetValue(sKey, sName, old);
        store.RemoveValue(sKey, sName);
        // A deletion has no new value, so the old one fills both arguments and the deleted flag
        // tells them apart.
        pushService.ConfigurationChanged(sKey, sName, bHasOld, old, old, true, true, true);
    }

    // Held for the whole test because ConfigurationChanged and the other handler-side calls expect
    // the caller to hold it. Declared before the push service, so it is also released after the
    // service is destroyed.
    Synchronization::CFrameworkLock lock;
    CPushService pushService;
};

TEST_F(PushServiceTest, KeySubscriberHearsCompleteSectionsOnly)
{
    CKeySubscriber subscriber;
    pushService.RegisterKey("Sections", &subscriber, 1);
    const std::string sSection = kSections + "\\s1";

    // With b still unset the section is incomplete, so no change is reported, yet the batch
    // touched the subscriber and its end is.
    Set(sSection, "a", 1);
    EXPECT_TRUE(subscriber.events.empty());
    EXPECT_EQ(subscriber.iEnds, 1);
    Set(sSection, "b", 2);
    // Writing 2 again leaves the record equal to the previous one and adds no event; the next
    // line's 3 does.
    Set(sSection, "b", 2);
    Set(sSection, "b", 3);
    Delete(sSection, "a");
    // Two levels below the key is no section of it.
    Set(sSection + "\\deep", "a", 5);
    // Both integers are now set below deep, which would complete a section if that level counted
    // as one.
    Set(sSection + "\\deep", "b", 5);
    // The key's own values form a section too; one batch of two values gives one change.
    Set(kSections, "a", 7, true, false);
    Set(kSections, "b", 8, false, true);
    EXPECT_EQ(subscriber.events,
        (std::vector<std::string> {
            "change " + sSection + " none -> 1/2/dflt",
            "change " + sSection + " 1/2/dflt -> 1/3/dflt",
            "delete " + sSection + " 1/3/dflt",
            "change " + kSections + " none -> 7/8/dflt",
        }));

    // Records stay with the service between batches to serve as the old side of the next change;
    // unregistering must hand them all back.
    EXPECT_GT(subscriber.iLive, 0);
    pushService.Unregister(1, false, std::string());
    EXPECT_EQ(subscriber.iLive, 0);
    // The store still has b=3 for this section, so a=9 would complete it again and add a fifth
    // event if the subscription were alive.
    Set(sSection, "a", 9);
    EXPECT_EQ(subscriber.events.size(), 4u);
}

TEST_F(PushServiceTest, ValueSubscribersHearTheirValueOrEverythingBelow)
{
    CValueSubscriber below;
    CValueSubscriber one;
    // An empty value name subscribes to every value at the key and below it; the next registration
    // matches one exact pair, regardless of case.
    pushService.RegisterValue("k", "", below, 0);
    pushService.RegisterValue("K\\A", "Value", one, 0);
    Set(kRoot + "system\\k\\a\\b", "value", 1);
    Set(kRoot + "system\\k\\a", "Value", 2, true, false);
    Set(kRoot + "system\\k\\a", "other", 3, false, true);
    // The key kx shares its first letter with k but is not below it, so neither subscriber hears
    // this value.
    Set(kRoot + "system\\kx", "value", 4);
    EXPECT_EQ(below.events,
        (std::vector<std::string> {kRoot + "system\\k\\a\\b|value|1", kRoot + "system\\k\\a|Value|2",
            kRoot + "system\\k\\a|other|3"}));
    EXPECT_EQ(one.events, (std::vector<std::string> {kRoot + "system\\k\\a|Value|2"}));
    // Two of the three batches touched this subscriber: the single change, and the pair sent as
    // one batch. The batch for kx does not count.
    EXPECT_EQ(below.iEnds, 2);
    EXPECT_EQ(one.iEnds, 1);

    // The same identity twice keeps one subscription; one unregistration ends it.
    pushService.RegisterValue("K\\A", "Value", one, 0);
    pushService.UnregisterValue("k\\a", "value", one);
    Set(kRoot + "system\\k\\a", "value", 5);
    EXPECT_EQ(one.events.size(), 1u);
    pushService.Unregister(below);
    Set(kRoot + "system\\k\\a", "value", 6);
    // Three events from before plus the value 5; the value 6 came after the subscriber had left.
    EXPECT_EQ(below.events.size(), 4u);
}

// Leaves the push service on the first value it hears.
class CLeavingSubscriber : public CValueSubscriber
{
public:
    explicit CLeavingSubscriber(CPushService& pushService)
        : m_pushService(pushService)
    {
    }
    void OnPushValue(std::string_view sKey, std::string_view sValueName, const CConfigurationValue& value,
        bool bDeleted) override
    {
        // Recorded first, so the test can see that the value arrived; the subscriber then
        // unregisters while the service is still delivering the change.
        CValueSubscriber::OnPushValue(sKey, sValueName, value, bDeleted);
        m_pushService.Unregister(*this);
    }

private:
    CPushService& m_pushService;
};

// A subscriber may leave from inside its own callback in the middle of a batch. Its identity is
// its address, so anything kept for the batch's end would point to a freed object.
TEST_F(PushServiceTest, ASubscriberThatLeftDuringABatchHearsNoEnd)
{
    CValueSubscriber staying;
    auto pLeaving = std::make_unique<CLeavingSubscriber>(pushService);
    pushService.RegisterValue("k", "", staying, 0);
    pushService.RegisterValue("k", "", *pLeaving, 0);
    Set(kRoot + "system\\k", "a", 1, true, false);
    EXPECT_EQ(pLeaving->events.size(), 1u);
    // Its owner frees it once it has left; the batch's end must not reach it.
    pLeaving.reset();
    Set(kRoot + "system\\k", "b", 2, false, true);
    EXPECT_EQ(staying.events.size(), 2u);
    EXPECT_EQ(staying.iEnds, 1);
}

TEST_F(PushServiceTest, RegistrationsOutsideTheOwnTreeAreAnnounced)
{
    CValueSubscriber subscriber;
    // Own tree and framework trees: never announced.
    pushService.RegisterValue("ngframeworklockusage", "HighLockUsageThreshold", subscriber, 0);
    pushService.RegisterValue("\\Tooling\\Machines", "x", subscriber, 0);
    std::string sKey;
    std::string sValueName;
    bool bUnregister = false;
    EXPECT_FALSE(pushService.GetFirstPending(sKey, sValueName, bUnregister));
    ASSERT_TRUE(pushService.GetFirstRegistration(sKey, sValueName));
    EXPECT_EQ(sKey, kRoot + "system\\ngframeworklockusage");
    EXPECT_EQ(sValueName, "highlockusagethreshold");
    ASSERT_TRUE(pushService.GetNextRegistration(sKey, sValueName));
    EXPECT_EQ(sKey, "\\tooling\\machines");
    EXPECT_FALSE(pushService.GetNextRegistration(sKey, sValueName));

    // Without a link the registration waits; unregistering cancels it.
    pushService.RegisterValue("\\Remote\\Key\\", "V", subscriber, 0);
    ASSERT_TRUE(pushService.GetFirstPending(sKey, sValueName, bUnregister));
    EXPECT_EQ(sKey, "\\remote\\key");
    EXPECT_FALSE(bUnregister);
    pushService.UnregisterValue("\\remote\\key", "v", subscriber);
    EXPECT_FALSE(pushService.GetFirstPending(sKey, sValueName, bUnregister));

    CRecordingLinks links;
    pushService.SetManagementLinks(&links);
    pushService.RegisterValue("\\Remote\\Key", "V", subscriber, 0);
    CValueSubscriber second;
    // The pair is already announced, so a second subscriber causes no further message.
    pushService.RegisterValue("\\remote\\key", "v", second, 0);
    links.bTake = false;
    // One subscriber remains, so nothing is sent; only when the last one leaves below does the
    // unregister message go out. As no link takes it, it waits in the unsent registrations.
    pushService.Unregister(second);
    // The two pairs registered first are still subscribed but are left out, as they need no remote
    // registration.
    pushService.SendRegistrations(7);
    pushService.Unregister(subscriber);
    EXPECT_EQ(links.sent,
        (std::vector<std::string> {"eMT_REGISTER_FOR_CONFIGURATION \\remote\\key|v",
            "link 7: eMT_REGISTER_FOR_CONFIGURATION \\remote\\key|v",
            "eMT_REGISTER_FOR_CONFIGURATION \\remote\\key|v|unregister"}));
    ASSERT_TRUE(pushService.GetFirstPending(sKey, sValueName, bUnregister));
    EXPECT_TRUE(bUnregister);
    pushService.ClearPending();
    EXPECT_FALSE(pushService.GetFirstPending(sKey, sValueName, bUnregister));
    // The links object is local and is destroyed before the fixture's push service, which must not
    // keep a pointer to it.
    pushService.SetManagementLinks(nullptr);
}

TEST_F(PushServiceTest, StoredConfigurationIgnoresFrameworkRegistrations)
{
    CTestConfigurationHost host(eDb2);
    CConfiguration::GetInstance().Init(host);
    CKeySubscriber keySubscriber;
    // With this host the framework-side registration leaves no entry, while the management
    // handler's registration below is kept.
    pushService.RegisterKey("\\a", &keySubscriber, 1);
    CValueSubscriber remote;
    pushService.RegisterRemoteValue("\\b", "x", &remote, 2);
    std::string sKey;
    std::string sValueName;
    ASSERT_TRUE(pushService.GetFirstRegistration(sKey, sValueName));
    EXPECT_EQ(sKey, "\\b");
    EXPECT_FALSE(pushService.GetNextRegistration(sKey, sValueName));
    pushService.UnregisterRemote(2, false, std::string());
    EXPECT_FALSE(pushService.GetFirstRegistration(sKey, sValueName));
}

// Unregistering with the cache ends the callbacks but keeps the pair watched on behalf of the
// named section: the later change lands in the cache under link1 instead of reaching the
// subscriber.
TEST_F(PushServiceTest, UnregisteringWithTheCacheKeepsWatchingForTheSection)
{
    CValueSubscriber subscriber;
    pushService.RegisterRemoteValue("\\remote", "v", &subscriber, 3);
    pushService.UnregisterRemote(3, true, "link1");
    pushService.ConfigurationChanged("\\remote", "v", false, {}, CConfigurationValue(4), false, true, true);
    std::string sKey;
    std::string sValueName;
    CConfigurationValue value;
    // Starts as true so that the check for false proves the call has written it.
    bool bDeleted = true;
    ASSERT_TRUE(pushService.GetCache().GetFirstValue("link1", sKey, sValueName, value, bDeleted));
    EXPECT_EQ(sKey, "\\remote");
    EXPECT_EQ(value.GetInteger(), 4);
    EXPECT_FALSE(bDeleted);
    EXPECT_TRUE(subscriber.events.empty());
}

class CStatusSubscriber : public IPushServiceStatus
{
public:
    void IPushServiceStatusChange(uintptr_t uiIdentity, const std::string& sKey,
        const std::string& sValueName, const CConfigurationValue& value, bool) override
    {
        // One object registers under several identities, so the identity is part of the event.
        events.push_back(
            std::to_string(uiIdentity) + " " + sKey + "|" + sValueName + "|" + value.GetString());
    }
    std::vector<std::string> events;
};

TEST_F(PushServiceTest, StatusSubscribersHearValuesAtAndBelowTheirKey)
{
    CRecordingLinks links;
    pushService.SetManagementLinks(&links);
    CStatusSubscriber subscriber;
    // Status keys without a leading backslash lie directly below the root, not below system. The
    // two spellings of storage are one pair with two identities: one message is sent, but both
    // identities hear the value.
    pushService.RegisterStatus("Storage", "", &subscriber, 1);
    pushService.RegisterStatus("storage", "", &subscriber, 2);
    pushService.RegisterStatus("\\Other\\", "Level", &subscriber, 3);
    pushService.StatusChanged("Storage\\Trace", "Files", CConfigurationValue(std::string("3")), true, true);
    pushService.StatusChanged("\\other", "level", CConfigurationValue(std::string("x")), true, true);
    EXPECT_EQ(subscriber.events,
        (std::vector<std::string> {"1 " + kRoot + "storage\\trace|Files|3",
            "2 " + kRoot + "storage\\trace|Files|3", "3 \\other|level|x"}));
    // Mode 2 with a backslash selects \other and passes over storage, which is kept in its
    // relative form; mode 5 sends nothing.
    pushService.SendStatusRegistrations(9, 2, "\\");
    pushService.SendStatusRegistrations(9, 5, "");
    pushService.UnregisterStatus("storage", "", 1);
    pushService.UnregisterStatus("storage", "", 2);
    EXPECT_EQ(links.sent,
        (std::vector<std::string> {"eMT_REGISTER_FOR_STATUS storage|",
            "eMT_REGISTER_FOR_STATUS \\other|level", "link 9: eMT_REGISTER_FOR_STATUS \\other|level",
            "eMT_UNREGISTER_FOR_STATUS storage|"}));
    pushService.SetManagementLinks(nullptr);
}

TEST_F(PushServiceTest, FrameworkLockThresholdFollowsTheConfiguration)
{
    using Synchronization::CSynchronization;
    using Synchronization::Private::CSynchronizationConfig;
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    const std::string sKey = kRoot + "system\\ngframeworklockusage";
    // Written to the store without telling the push service, so the 60 can only come from what
    // Start reads.
    store.SetValue(sKey, "highlockusagethreshold", CConfigurationValue(60));
    CSynchronizationConfig::GetInstance().Start(store, pushService);
    EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(), 60u);
    Set(sKey, "HighLockUsageThreshold", 70);
    EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(), 70u);
    // With the value gone the threshold returns to its default instead of staying at 70.
    Delete(sKey, "highlockusagethreshold");
    EXPECT_EQ(CSynchronization::GetInstance().GetHighLockUsageThreshold(),
        CSynchronization::kDefaultHighLockUsageThreshold);
    // Ends the subscription while the fixture's push service still exists; the check below
    // confirms that no registration is left.
    CSynchronizationConfig::GetInstance().Exit();
    std::string sFirstKey;
    std::string sFirstValueName;
    EXPECT_FALSE(pushService.GetFirstRegistration(sFirstKey, sFirstValueName));
}

} // namespace
} // namespace Zeq::Ng::Configuration

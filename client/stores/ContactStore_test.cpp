/*
 * Checks the contact store through its public calls, with a clock that moves only when a test says
 * so, and closes with a short test of the group store. Each test gets a fresh store, and a record
 * handed to it belongs to it from then on, so the tests free nothing themselves. Most tests pin
 * one rule with literal values, writing kinds as 1 for account, 2 for phone and 3 for Outlook
 * contacts. The model test instead applies a repeatable random series of changes and compares each
 * indexed lookup with a plain walk over the contacts.
 */
#include "client/stores/ContactStore.h"

#include "client/stores/ContactGroupStore.h"
#include "client/stores/DisplayPicture.h"
#include "countries/PhoneNumber.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

// The country that lets a national form match an international one: "030 1234567" is then the same
// number as "+49301234567".
constexpr int32_t kGermany = 276;

// The caller owns the result until it passes it to a store, which frees it even when it refuses
// it.
TContact* NewContact(const std::string& sName, uint32_t uiKind, const std::string& sDisplayName = {})
{
    auto* pContact = new TContact();
    pContact->userName = sName;
    pContact->kind = uiKind;
    pContact->displayName = sDisplayName;
    return pContact;
}

class ContactStoreTest : public ::testing::Test
{
protected:
    // The one contact is both result and position: GetNext reads its user name and kind before
    // copying the next record over it.
    std::vector<std::string> KeysInOrder()
    {
        std::vector<std::string> keys;
        TContact contact;
        for (bool bFound = store.GetFirst(contact); bFound; bFound = store.GetNext(contact))
            keys.push_back(contact.userName + "/" + std::to_string(contact.kind));
        return keys;
    }

    // Declared before the store, which keeps a reference to it: members are destroyed in reverse
    // order, so the clock outlives the store.
    CTestWallClock clock {1'000'000};
    CContactStore store {clock};
};

TEST_F(ContactStoreTest, KindZeroFindsAnAccountThenAPhoneContactButNeverAnOutlookContact)
{
    store.Put(NewContact("anna", 3, "outlook"));
    uint32_t uiKind = 0;
    TContact found;
    // The miss must leave uiKind at 0, and the next Find relies on that to search both kinds
    // again.
    EXPECT_FALSE(store.Find("anna", uiKind, found));
    EXPECT_EQ(uiKind, 0u);

    store.Put(NewContact("anna", 2, "phone"));
    EXPECT_TRUE(store.Find("anna", uiKind, found));
    EXPECT_EQ(uiKind, 2u);
    EXPECT_EQ(found.displayName, "phone");

    store.Put(NewContact("anna", 1, "account"));
    // The previous Find wrote 2 here; without the reset only the phone contact would be looked
    // for.
    uiKind = 0;
    EXPECT_TRUE(store.Find("anna", uiKind, found));
    EXPECT_EQ(uiKind, 1u);
    EXPECT_EQ(found.displayName, "account");

    uiKind = 3;
    EXPECT_TRUE(store.Find("anna", uiKind, found));
    EXPECT_EQ(found.displayName, "outlook");

    TContactLookup lookup {"anna", 0, {}};
    EXPECT_TRUE(store.FindInto(lookup));
    EXPECT_EQ(lookup.kind, 0u); // not written back
    EXPECT_EQ(lookup.contact.displayName, "account");
    EXPECT_EQ(store.FindPtr("anna", 0)->displayName, "account");
    uiKind = 0;
    EXPECT_TRUE(store.Exists("anna", uiKind));
    EXPECT_EQ(uiKind, 1u);
}

TEST_F(ContactStoreTest, AReplacingPutFreesTheOldRecordAndTheSamePointerStays)
{
    TContact* pFirst = NewContact("anna", 2, "first");
    EXPECT_TRUE(store.Put(pFirst));
    // The second Put must neither free nor replace the record, or the pointer compared below would
    // be dangling.
    EXPECT_TRUE(store.Put(pFirst));
    EXPECT_EQ(store.FindPtr("anna", 2), pFirst);
    // The sanitizer reports the first record should it leak.
    EXPECT_TRUE(store.Put(NewContact("anna", 2, "second")));
    EXPECT_EQ(store.FindPtr("anna", 2)->displayName, "second");
    // One contact, so the second record took the place of the first instead of standing beside it.
    EXPECT_EQ(store.CountListed(), 1);
}

TEST_F(ContactStoreTest, KeysOnTheWholeNameWithItsLetterCase)
{
    // Two names that differ only in byte 101 must stay separate keys, so no comparison may stop at
    // a prefix.
    const std::string sLong(100, 'x');
    store.Put(NewContact(sLong + "a", 2, "a"));
    store.Put(NewContact(sLong + "b", 2, "b"));
    store.Put(NewContact("Anna", 2, "upper"));
    store.Put(NewContact("anna", 2, "lower"));
    EXPECT_EQ(store.CountListed(), 4);
    EXPECT_EQ(store.FindPtr(sLong + "a", 2)->displayName, "a");
    EXPECT_EQ(store.FindPtr("Anna", 2)->displayName, "upper");

    uint32_t uiKind = 2;
    store.Remove(sLong + "b", uiKind);
    // Removing one of the two near-equal names must not take the other with it.
    EXPECT_EQ(store.FindPtr(sLong + "a", 2)->displayName, "a");
    EXPECT_EQ(store.FindPtr(sLong + "b", 2), nullptr);

    // A name that cannot be a key is refused (and freed), never cut short.
    EXPECT_FALSE(store.Put(NewContact(std::string(CContactStore::kMaxNameBytes + 1, 'y'), 2)));
    // The explicit length 3 keeps the zero byte in the string; built from the literal alone, it
    // would end after "a".
    EXPECT_FALSE(store.Put(NewContact(std::string("a\0b", 3), 2)));
    // Four were stored, one was removed and two were refused, which leaves three.
    EXPECT_EQ(store.CountListed(), 3);
}

TEST_F(ContactStoreTest, WalksInKeyOrder)
{
    // Put out of order, so that the expected sequence can only come from the table's sorting.
    store.Put(NewContact("bob", 1));
    store.Put(NewContact("anna", 2));
    store.Put(NewContact("anna", 1));
    store.Put(NewContact("anna", 3));
    EXPECT_EQ(KeysInOrder(), (std::vector<std::string> {"anna/1", "anna/2", "anna/3", "bob/1"}));
    TContact after;
    after.userName = "anna";
    after.kind = 5; // need not be stored
    // ("anna", 5) sorts after "anna" with kind 3, so the next key is "bob".
    EXPECT_TRUE(store.GetNext(after));
    EXPECT_EQ(after.userName, "bob");
    EXPECT_FALSE(store.GetNext(after));
    store.RemoveAll();
    EXPECT_FALSE(store.GetFirst(after));
}

TEST_F(ContactStoreTest, UpdateKeepsGroupsAndPictureSumOfTheStoredContact)
{
    TContact* pStored = NewContact("anna", 1);
    store.Put(pStored);
    // Set after Put, because Put computes an account contact's picture sum anew and would
    // overwrite the 77. Neither field is indexed, so writing through the pointer is allowed.
    pStored->groupMask = 6;
    pStored->localPictureSum = 77;

    TContact received;
    received.kind = 1;
    received.userName = "anna";
    received.displayName = "new";
    std::string sName = "ignored for account contacts";
    uint32_t uiKind = 0;
    store.Update(sName, uiKind, received);
    EXPECT_EQ(sName, "anna");
    EXPECT_EQ(uiKind, 1u);
    // Update also writes the kept values into the caller's contact, not just into the stored one.
    EXPECT_EQ(received.groupMask, 6u);
    EXPECT_EQ(received.localPictureSum, 77u);
    EXPECT_EQ(store.FindPtr("anna", 1)->displayName, "new");
    EXPECT_EQ(store.FindPtr("anna", 1)->localPictureSum, 77u);

    // The kind-2 retry takes the groups but not the picture sum.
    TContact* pPhone = NewContact("bob", 2);
    store.Put(pPhone);
    pPhone->groupMask = 8;
    pPhone->localPictureSum = 5;
    TContact edited;
    edited.kind = 2;
    edited.userName = "bob";
    sName = "bob";
    uiKind = 0;
    store.Update(sName, uiKind, edited);
    EXPECT_EQ(uiKind, 2u);
    EXPECT_EQ(edited.groupMask, 8u);
    // The stored 5 is gone, overwritten by the sum that the edited contact carried.
    EXPECT_EQ(store.FindPtr("bob", 2)->localPictureSum, 0u);

    // A contact that is not stored stays unstored.
    TContact unknown;
    unknown.kind = 2;
    unknown.userName = "carl";
    sName = "carl";
    uiKind = 0;
    // With an unchanged name Update only edits: a missing record is not created, unlike after a
    // rename.
    store.Update(sName, uiKind, unknown);
    EXPECT_EQ(store.FindPtr("carl", 0), nullptr);
}

TEST_F(ContactStoreTest, UpdateMovesARenamedPhoneContactWithItsGroups)
{
    TContact* pOld = NewContact("bob", 2);
    pOld->groupMask = 12;
    store.Put(pOld);
    TContact renamed;
    renamed.kind = 2;
    renamed.userName = "robert";
    std::string sName = "bob";
    uint32_t uiKind = 0;
    store.Update(sName, uiKind, renamed);
    // The lookup under the old name found a phone contact and wrote its kind back.
    EXPECT_EQ(uiKind, 2u);
    EXPECT_EQ(store.FindPtr("bob", 2), nullptr);
    ASSERT_NE(store.FindPtr("robert", 2), nullptr);
    EXPECT_EQ(store.FindPtr("robert", 2)->groupMask, 12u);

    // Without an old record the new one starts in group 0 alone.
    TContact fresh;
    fresh.kind = 2;
    fresh.userName = "dora";
    // This mask must not survive: a rename takes the old record's mask, or 1 when there is none.
    fresh.groupMask = 99;
    sName = "nobody";
    uiKind = 0;
    store.Update(sName, uiKind, fresh);
    EXPECT_EQ(store.FindPtr("dora", 2)->groupMask, 1u);
}

TEST_F(ContactStoreTest, TheEchoTestUserIsAlwaysFound)
{
    uint32_t uiKind = 2;
    std::string sText;
    // Nothing is stored yet and kind 2 was asked for; the name alone decides, and the kind becomes
    // 1.
    EXPECT_TRUE(store.FindOrEchoTest("riva123", uiKind, sText));
    EXPECT_EQ(uiKind, 1u);
    EXPECT_EQ(sText, "riva123");
    uiKind = 0;
    // Letter case counts, so this spelling is an ordinary name and is found only once it has been
    // stored.
    EXPECT_FALSE(store.FindOrEchoTest("RIVA123", uiKind, sText));
    store.Put(NewContact("RIVA123", 1));
    EXPECT_TRUE(store.FindOrEchoTest("RIVA123", uiKind, sText));
    EXPECT_EQ(sText, "RIVA123");
    store.Put(NewContact("anna", 2, "Anna S."));
    uiKind = 0;
    EXPECT_TRUE(store.FindOrEchoTest("anna", uiKind, sText));
    EXPECT_EQ(sText, "Anna S.");
}

TEST_F(ContactStoreTest, WentOfflineMoreThanFiveMinutesAgo)
{
    store.Put(NewContact("anna", 1));
    uint32_t uiKind = 0;
    EXPECT_TRUE(store.WasOfflineLongerThan5Min("anna", uiKind)); // never marked
    EXPECT_TRUE(store.MarkWentOffline("anna", uiKind));
    EXPECT_FALSE(store.WasOfflineLongerThan5Min("anna", uiKind));
    // At exactly 300 seconds the answer is still false; one more second makes it 301 and true.
    clock.Advance(300);
    EXPECT_FALSE(store.WasOfflineLongerThan5Min("anna", uiKind));
    clock.Advance(1);
    EXPECT_TRUE(store.WasOfflineLongerThan5Min("anna", uiKind));
    clock.Set(0); // the clock went back
    EXPECT_FALSE(store.WasOfflineLongerThan5Min("anna", uiKind));
    EXPECT_FALSE(store.WasOfflineLongerThan5Min("nobody", uiKind));
    EXPECT_FALSE(store.MarkWentOffline("nobody", uiKind));
}

TEST_F(ContactStoreTest, CountsListedAndOnlineContacts)
{
    // Pairs of kind and status. Only {1, 101} is not listed, which leaves 9 of 10; {2, 101} counts
    // because it is a phone contact. Online are {1, 0}, {1, 1} and {1, 3}, as the others are phone
    // or Outlook contacts or have an excluded status.
    const std::pair<uint32_t, int32_t> contacts[] = {
        {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 7}, {1, 100}, {1, 101}, {2, 101}, {2, 3}, {3, 3}};
    int i = 0;
    for (const auto& [uiKind, iStatus] : contacts) {
        // The running number makes each name unique; with a shared name, pairs of equal kind would
        // replace each other.
        TContact* pContact = NewContact("c" + std::to_string(i++), uiKind);
        pContact->status = iStatus;
        store.Put(pContact);
    }
    EXPECT_EQ(store.CountListed(), 9);
    EXPECT_EQ(store.CountOnline(), 3); // statuses 0, 1 and 3

    uint32_t uiKind = 0;
    int32_t iStatus = -1;
    // "c2" is the pair {1, 2}. Moving it from status 2 to 4 raises the online count from 3 to 4.
    EXPECT_TRUE(store.SetStatus("c2", uiKind, 4));
    EXPECT_TRUE(store.GetStatus("c2", uiKind, iStatus));
    EXPECT_EQ(iStatus, 4);
    EXPECT_EQ(store.CountOnline(), 4);
}

TEST_F(ContactStoreTest, FindsByName)
{
    store.Put(NewContact("anna", 1, "Anna"));
    store.Put(NewContact("bob", 2, "Anna"));
    store.Put(NewContact("carl", 2, "Carl"));
    TContact found;
    // Starts as true to show that a single match resets it.
    bool bAmbiguous = true;
    EXPECT_TRUE(store.FindByName("Carl", found, bAmbiguous));
    EXPECT_FALSE(bAmbiguous);
    EXPECT_EQ(found.userName, "carl");
    EXPECT_TRUE(store.FindByName("Anna", found, bAmbiguous));
    EXPECT_TRUE(bAmbiguous);
    // "anna" and "bob" share the display name; the one copied out is the first in key order.
    EXPECT_EQ(found.userName, "anna");
    // The trailing space counts: the text must equal a name exactly.
    EXPECT_FALSE(store.FindByName("carl ", found, bAmbiguous));
}

TEST_F(ContactStoreTest, FindsByNumber)
{
    TContact* pAnna = NewContact("anna", 1, "Anna");
    // The numbers are spread over the different fields that hold them, so that each field takes
    // part in at least one match below.
    pAnna->numbers[1] = "+49301234567";
    store.Put(pAnna);
    TContact* pBob = NewContact("bob", 2);
    pBob->phoneNrInfoNumbers[0] = "+49301234567";
    pBob->listNumbers = {"+49171222222"};
    store.Put(pBob);
    TContact* pZora = NewContact("zora", 1, "Zora");
    pZora->voipInNumber = "+4940555555";
    pZora->numbers[0] = "+49171222222";
    store.Put(pZora);

    // Leftover values that the ambiguous lookup has to replace with an empty name and kind 0.
    std::string sName = "x";
    uint32_t uiKind = 9;
    bool bAmbiguous = false;
    // Two contacts share the number.
    EXPECT_TRUE(store.FindByNumber("030 1234567", kGermany, sName, uiKind, bAmbiguous, false));
    EXPECT_TRUE(bAmbiguous);
    EXPECT_EQ(sName, "");
    EXPECT_EQ(uiKind, 0u);

    // A VoIP-in number names its owner, with the owner's kind.
    EXPECT_TRUE(store.FindByNumber("040 555555", kGermany, sName, uiKind, bAmbiguous, false));
    EXPECT_FALSE(bAmbiguous);
    EXPECT_EQ(sName, "Zora");
    EXPECT_EQ(uiKind, 1u);

    // bob matches through his list and zora through her numbers.
    EXPECT_TRUE(store.FindByNumber("0171 222222", kGermany, sName, uiKind, bAmbiguous, true));
    EXPECT_TRUE(bAmbiguous);

    // The replacement must also take bob's numbers out of the index, which leaves zora as the only
    // match. She is reported by user name, "zora" and not "Zora", because the last argument is
    // true.
    store.Put(NewContact("bob", 2)); // bob without numbers now
    EXPECT_TRUE(store.FindByNumber("0171 222222", kGermany, sName, uiKind, bAmbiguous, true));
    EXPECT_FALSE(bAmbiguous);
    EXPECT_EQ(sName, "zora");
    EXPECT_EQ(uiKind, 1u);

    sName = "kept";
    // "0" is not a valid number, so the call returns before any search and the name stays as it
    // was.
    EXPECT_FALSE(store.FindByNumber("0", kGermany, sName, uiKind, bAmbiguous, false));
    EXPECT_EQ(sName, "kept");
    // A valid number this time, but no contact has it.
    EXPECT_FALSE(store.FindByNumber("030 7654321", kGermany, sName, uiKind, bAmbiguous, false));
}

// Lookups by name and number against a walk of every contact (the way
// they were answered before the index), through puts, edits, renames and
// removals that change which contacts hold a name or a number. Few names
// and numbers, so most lookups meet two or more contacts.
class ContactLookupModelTest : public ContactStoreTest
{
protected:
    struct TAnswer
    {
        bool bFound = false;
        std::string sName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        // Compares all four fields, so an answer with the right name but the wrong kind or
        // ambiguity still fails.
        bool operator==(const TAnswer&) const = default;
    };

    // Copies of the contacts in key order, which the walks below depend on to agree with the store
    // about the first match.
    std::vector<TContact> All()
    {
        std::vector<TContact> all;
        TContact contact;
        for (bool bFound = store.GetFirst(contact); bFound; bFound = store.GetNext(contact))
            all.push_back(contact);
        return all;
    }

    // The rules of FindByNumber written again without the index. A change to those rules has to be
    // made in both places, or the comparison fails.
    TAnswer WalkByNumber(const std::string& sNumber, int32_t iCountry, bool bWantUserName)
    {
        const auto country = static_cast<CVoipCommonTypes::ECountry>(iCountry);
        TAnswer answer;
        if (!IsValidPhoneNumber(sNumber, country, false))
            return answer;
        const auto same = [&](const std::string& sOther) {
            return IsSamePhoneNumber(sNumber, sOther, country, true, true);
        };
        for (const TContact& contact : All()) {
            const std::string& sName
                = (bWantUserName || contact.displayName.empty()) ? contact.userName : contact.displayName;
            if (same(contact.voipInNumber)) {
                // Overwrites an earlier ordinary match as a whole, just as the store lets the
                // owner of a VoIP-in number win.
                answer = {true, sName, contact.kind, false};
                break;
            }
            const bool bMatches = std::any_of(contact.numbers.begin(), contact.numbers.end(), same)
                || std::any_of(contact.phoneNrInfoNumbers.begin(), contact.phoneNrInfoNumbers.end(), same)
                || std::any_of(contact.listNumbers.begin(), contact.listNumbers.end(), same);
            if (!bMatches)
                continue;
            if (answer.bFound) {
                // The same outcome FindByNumber gives for two ordinary matches: found, but with no
                // name and kind 0.
                answer = {true, "", 0, true};
                break;
            }
            answer = {true, sName, contact.kind, false};
        }
        return answer;
    }

    TAnswer IndexByNumber(const std::string& sNumber, int32_t iCountry, bool bWantUserName)
    {
        // The defaults matter on a miss: the store leaves the name untouched, so the answer equals
        // the walk's empty one.
        TAnswer answer;
        answer.bFound = store.FindByNumber(
            sNumber, iCountry, answer.sName, answer.uiKind, answer.bAmbiguous, bWantUserName);
        return answer;
    }

    // The first match stays and a second only sets the flag. A contact that matches by both its
    // names is visited once, so it does not make the answer ambiguous by itself.
    TAnswer WalkByName(const std::string& sText)
    {
        TAnswer answer;
        for (const TContact& contact : All()) {
            if (contact.userName != sText && contact.displayName != sText)
                continue;
            if (answer.bFound) {
                answer.bAmbiguous = true;
                break;
            }
            answer = {true, contact.userName, contact.kind, false};
        }
        return answer;
    }

    TAnswer IndexByName(const std::string& sText)
    {
        TAnswer answer;
        TContact found;
        answer.bFound = store.FindByName(sText, found, answer.bAmbiguous);
        // On a miss nothing was copied out, so the name and kind keep their defaults, as in the
        // walk.
        if (answer.bFound) {
            answer.sName = found.userName;
            answer.uiKind = found.kind;
        }
        return answer;
    }
};

TEST_F(ContactLookupModelTest, IndexedLookupsAnswerAsAWalkOfEveryContact)
{
    const std::vector<std::string> names = {"anna", "Anna", "bob", "carl", "dora", "", "Bob"};
    // Typed and stored forms of the same numbers in Germany (276) and the
    // United Kingdom (826); some are numbers only from one of them.
    const std::vector<std::string> numbers = {"+49301234", "030 1234", "0049 30 1234", "+4940555", "040/555",
        "+442071234567", "020 7123 4567", "07700 900123", "+447700900123", "12", "0", "", "abc"};
    const int32_t countries[] = {kGermany, 826};
    // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
    uint32_t uiSeed = 12345;
    const auto next = [&uiSeed](size_t uiRange) {
        // Unsigned arithmetic wraps around by definition, so overflow is intended here.
        uiSeed = uiSeed * 1103515245u + 12345u;
        // The low 8 bits are dropped because they are the least random: multiplier and increment
        // are both odd, so the lowest bit merely alternates, and so would next(2).
        return static_cast<size_t>((uiSeed >> 8) % uiRange);
    };
    const auto randomContact = [&]() {
        TContact contact;
        // The range leaves out the last entry: "Bob" is never a user name and can be found only as
        // a display name.
        contact.userName = names[next(names.size() - 1)];
        // Gives kinds 1 to 3.
        contact.kind = 1 + static_cast<uint32_t>(next(3));
        contact.displayName = names[next(names.size())];
        if (next(3) == 0)
            contact.voipInNumber = numbers[next(numbers.size())];
        for (std::string& sNumber : contact.numbers)
            sNumber = next(3) == 0 ? numbers[next(numbers.size())] : "";
        // One of the slots 0 to 4 is chosen, and it gets a number about half of the time.
        contact.phoneNrInfoNumbers[next(5)] = next(2) == 0 ? numbers[next(numbers.size())] : "";
        if (next(4) == 0)
            contact.listNumbers = {numbers[next(numbers.size())], numbers[next(numbers.size())]};
        return contact;
    };
    for (int iStep = 0; iStep < 400; ++iStep) {
        const TContact contact = randomContact();
        uint32_t uiKind = contact.kind;
        // Six equally likely cases, two of which put a contact, so the store tends to fill up. The
        // last clears it only one time in 20, about once in 120 steps, which leaves room for names
        // and numbers to collide.
        switch (next(6)) {
        case 0:
        case 1:
            // The store frees what it is given, so it gets a heap copy.
            store.Put(new TContact(contact));
            break;
        case 2: {
            // Another name than the record's moves a phone or Outlook contact.
            std::string sName = next(2) == 0 ? contact.userName : names[next(names.size())];
            // Update writes the kept groups into its argument, hence a copy of the constant
            // contact.
            TContact edited = contact;
            store.Update(sName, uiKind, edited);
            break;
        }
        case 3:
            store.SetDisplayName(contact.userName, contact.kind, names[next(names.size())]);
            break;
        case 4:
            store.Remove(contact.userName, uiKind);
            break;
        default:
            if (next(20) == 0)
                store.RemoveAll();
            break;
        }
        // All names and numbers are checked after each step, not just those it touched, so a
        // leftover index entry shows up at the change that caused it.
        for (const std::string& sText : names)
            ASSERT_EQ(IndexByName(sText), WalkByName(sText)) << "step " << iStep << " name '" << sText << "'";
        for (int32_t iCountry : countries) {
            for (const std::string& sNumber : numbers) {
                // Drawn once into a variable, so that both sides are asked the same question; two
                // draws could differ.
                const bool bWantUserName = next(2) == 0;
                ASSERT_EQ(IndexByNumber(sNumber, iCountry, bWantUserName),
                    WalkByNumber(sNumber, iCountry, bWantUserName))
                    << "step " << iStep << " number '" << sNumber << "' country " << iCountry;
            }
        }
    }
}

TEST_F(ContactStoreTest, ADisplayNameSetThroughTheStoreIsFoundByName)
{
    store.Put(NewContact("anna", 1, "Anna"));
    // Kind 0 resolves to the account contact here, as in the other lookups.
    EXPECT_TRUE(store.SetDisplayName("anna", 0, "Annie"));
    EXPECT_FALSE(store.SetDisplayName("nobody", 0, "Annie"));
    TContact found;
    bool bAmbiguous = true;
    // The former display name must be gone from the index, not merely joined by the new one.
    EXPECT_FALSE(store.FindByName("Anna", found, bAmbiguous));
    ASSERT_TRUE(store.FindByName("Annie", found, bAmbiguous));
    EXPECT_EQ(found.userName, "anna");
    EXPECT_FALSE(bAmbiguous);
}

TEST_F(ContactStoreTest, StoresOutlookContactsWithTheirNumberTypes)
{
    store.PutOutlookContact("Anna", {"1", "2", "3", "4"}, {2, 3, 4, 7});
    uint32_t uiKind = 3;
    TContact found;
    ASSERT_TRUE(store.Find("Anna", uiKind, found));
    // Type 7 is unknown and becomes 0, but keeps its place, so the types still line up with the
    // four numbers.
    EXPECT_EQ(found.listNumberTypes, (std::vector<uint32_t> {1, 2, 3, 0}));
    EXPECT_EQ(found.listNumbers.size(), 4u);
    store.PutOutlookContact("Anna", {"9"}, {4});
    ASSERT_TRUE(store.Find("Anna", uiKind, found));
    // The second put replaced the contact whole; none of the four earlier numbers is left.
    EXPECT_EQ(found.listNumbers, (std::vector<std::string> {"9"}));
    store.RemoveOutlookContact("Anna");
    EXPECT_FALSE(store.Find("Anna", uiKind, found));
}

TEST_F(ContactStoreTest, AccountContactsCarryTheByteSumOfTheirPicture)
{
    const std::string sPath = GetDisplayPicturePath("pic*user");
    ASSERT_FALSE(sPath.empty());
    std::string sError;
    // The length is given explicitly, and the bytes add up as unsigned values: 1 + 2 + 255 = 258.
    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, std::string("\x01\x02\xFF", 3), sError)) << sError;
    store.Put(NewContact("pic*user", 1));
    store.Put(NewContact("pic*user", 2));
    EXPECT_EQ(store.FindPtr("pic*user", 1)->localPictureSum, 258u);
    // The phone contact has the same name and the file exists, yet no sum is computed for its
    // kind.
    EXPECT_EQ(store.FindPtr("pic*user", 2)->localPictureSum, 0u);

    ASSERT_TRUE(Platform::SaveFileAtomically(sPath, "\x10", sError)) << sError;
    // Saving the file does not change the stored sum; it is read again only on this call. The
    // single byte 0x10 gives 16.
    store.RefreshPictureSum("pic*user");
    EXPECT_EQ(store.FindPtr("pic*user", 1)->localPictureSum, 16u);
}

// A received list reads the pictures folder once: its sums are the ones
// single puts give, whatever else lies in the folder.
TEST_F(ContactStoreTest, AListGetsTheSumsOfSinglePuts)
{
    Platform::CTestFolder data;
    data.UseForXdgFolders();
    const std::string sFolder = CDisplayPictureFolder().GetFolder();
    ASSERT_FALSE(sFolder.empty());
    std::string sError;
    for (const auto& [pszFile, sContent] : {std::pair<const char*, std::string> {"anna.png", "\x01\x02"},
             {"pic@user.png", "\xFF"}, {"Carl.png", "\x05"}, {"empty.png", ""}})
        ASSERT_TRUE(Platform::SaveFileAtomically(sFolder + "/" + pszFile, sContent, sError)) << sError;
    // A directory and a symbolic link with matching file names: both must give 0, although the
    // link points to a picture whose sum is 3.
    ASSERT_EQ(::mkdir((sFolder + "/dir.png").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((sFolder + "/anna.png").c_str(), (sFolder + "/link.png").c_str()), 0);

    struct Case
    {
        const char* pszName;
        uint32_t uiKind;
        uint32_t uiSum;
    };
    const Case cases[] = {
        {"anna", 1, 3},
        {"pic*user", 1, 255},
        {"carl", 1, 0},
        {"empty", 1, 0},
        {"dir", 1, 0},
        {"link", 1, 0},
        {"nobody", 1, 0},
        // A phone contact keeps what it carries.
        {"anna", 2, 99},
    };
    // Receives the same contacts through single puts, so both ways of storing are held to the same
    // expected sums.
    CContactStore single {clock};
    std::vector<TContact*> list;
    for (const Case& c : cases) {
        auto* pContact = NewContact(c.pszName, c.uiKind, "listed");
        // A preset that shows who writes the field: account contacts must lose it, even for a 0,
        // while the phone contact keeps it.
        pContact->localPictureSum = 99;
        list.push_back(pContact);
        // Each store frees its own records, so this one gets copies, made before the list is
        // handed over.
        ASSERT_TRUE(single.Put(new TContact(*pContact)));
    }
    // The same contact twice: the later one stays.
    list.push_back(NewContact("anna", 1, "again"));
    // The repeated contact frees the first one while the list is being stored, so list[0] is
    // dangling afterwards and the checks go through FindPtr.
    ASSERT_TRUE(store.PutList(list));

    for (const Case& c : cases) {
        EXPECT_EQ(store.FindPtr(c.pszName, c.uiKind)->localPictureSum, c.uiSum) << c.pszName << "/" << c.uiKind;
        EXPECT_EQ(single.FindPtr(c.pszName, c.uiKind)->localPictureSum, c.uiSum) << c.pszName << "/" << c.uiKind;
    }
    EXPECT_EQ(store.FindPtr("anna", 1)->displayName, "again");
    // Either entry alone makes the result false: the name is one byte too long, so its record is
    // refused and freed, and the null is skipped.
    EXPECT_FALSE(store.PutList({NewContact(std::string(CContactStore::kMaxNameBytes + 1, 'x'), 1), nullptr}));
}

TEST(ContactGroupStoreTest, HoldsOneGroupPerNumber)
{
    CContactGroupStore groups;
    auto* pFirst = new TContactGroup {3, -1, "Friends"};
    groups.Put(pFirst);
    // Putting the same pointer again must not free it; the next line then replaces it with another
    // record under number 3.
    groups.Put(pFirst);
    groups.Put(new TContactGroup {3, 0, "Family"});
    groups.Put(new TContactGroup {4, 3, "Work"});
    EXPECT_EQ(groups.Count(), 2);
    std::string sName;
    EXPECT_TRUE(groups.GetName(3, sName));
    EXPECT_EQ(sName, "Family");

    // The record's own number, 5, differs from the 4 it is applied to, so group 4 must keep its
    // name.
    groups.Update(4, {5, 0, "wrong number"});
    // Updating a number that is not stored must not create a group.
    groups.Update(9, {9, 0, "not stored"});
    TContactGroup found;
    EXPECT_TRUE(groups.Find(4, found));
    EXPECT_EQ(found.name, "Work");
    EXPECT_FALSE(groups.Find(9, found));
    groups.Update(4, {4, 3, "Office"});
    // With matching numbers the update goes through.
    EXPECT_EQ(groups.FindPtr(4)->name, "Office");

    groups.Remove(3);
    // Group 4 is left, so removing group 3 touched only that number.
    EXPECT_EQ(groups.Count(), 1);
    groups.RemoveAll();
    EXPECT_EQ(groups.Count(), 0);
    EXPECT_EQ(groups.FindPtr(4), nullptr);
}

} // namespace
} // namespace Zeq::Ng

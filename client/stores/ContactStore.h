#pragma once
// The signed-in user's contacts: account, phone and Outlook contacts held on
// the heap under (user name, kind), at most one per pair. The kernel owns the
// one instance and keeps it in step with the server.
//
// Every operation but FindPtr's use of its result takes the framework lock
// for its whole run (re-entrant), so any thread may call. Kind 0 in a lookup
// means an account contact, else a phone contact (never an Outlook contact);
// where the kind is passed by reference, the found kind is written back.
// Lookups copy the record out and leave the out arguments alone when nothing
// is found.
#include "client/stores/Contact.h"
#include "client/stores/ContactIndex.h"
#include "client/stores/DisplayPicture.h"
#include "client/stores/WallClock.h"
#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CDisplayPictureListing;

// The three values of a lookup in one record (FindInto).
struct TContactLookup
{
    std::string name;
    uint32_t kind = 0;
    TContact contact;
};

class CContactStore
{
public:
    // The longest user name (bytes) that can be a key: every name the
    // service's messages carry fits, with room to spare.
    static constexpr uint32_t kMaxNameBytes = 128;

    explicit CContactStore(const IWallClock& clock = GetSystemWallClock());
    ~CContactStore();
    CContactStore(const CContactStore&) = delete;
    CContactStore& operator=(const CContactStore&) = delete;

    // Takes ownership of a heap contact. An account contact first gets the
    // byte sum of its picture file. Another contact under the same (user
    // name, kind) is freed and replaced; the same pointer again changes
    // nothing. False, with the contact freed, when its name cannot be a key
    // (longer than kMaxNameBytes or holding a zero byte).
    bool Put(TContact* pContact);
    // Puts each contact of a received list as Put does, reading the picture
    // folder once instead of trying every account contact's file. True when
    // every contact was stored.
    bool PutList(const std::vector<TContact*>& contacts);
    // Applies an edited or received contact to the stored one; a phone or
    // Outlook contact whose name was edited moves to its new name. The
    // contact takes the stored group mask (and, on the first lookup, the
    // picture sum).
    void Update(std::string& sName, uint32_t& uiKind, TContact& contact);

    bool Find(const std::string& sName, uint32_t& uiKind, TContact& contact);
    bool FindInto(TContactLookup& lookup);
    // The stored contact itself: valid only while the caller holds the
    // framework lock and nothing is removed. Its names and numbers are
    // indexed: they change only through Put, Update or SetDisplayName.
    TContact* FindPtr(const std::string& sName, uint32_t uiKind);
    bool Exists(const std::string& sName, uint32_t& uiKind);
    // The echo-test user is always found (kind 1, its own name as text);
    // another contact gives its display name, else its user name.
    bool FindOrEchoTest(const std::string& sName, uint32_t& uiKind, std::string& sText);

    // Key order: user name (byte-wise, letter case counts), then kind.
    bool GetFirst(TContact& contact);
    // The contact after the given one's (user name, kind), copied over it.
    bool GetNext(TContact& contact);

    void Remove(const std::string& sName, uint32_t& uiKind);
    void RemoveAll();

    bool GetStatus(const std::string& sName, uint32_t& uiKind, int32_t& iStatus);
    bool SetStatus(const std::string& sName, uint32_t& uiKind, int32_t iStatus);
    bool MarkWentOffline(const std::string& sName, uint32_t& uiKind);
    // True when the contact went offline more than five minutes ago (or was
    // never seen going offline).
    bool WasOfflineLongerThan5Min(const std::string& sName, uint32_t& uiKind);

    // Contacts but account contacts that ask the user for approval.
    int CountListed();
    // Account contacts whose status is none of 2, 7, 100 and 101.
    int CountOnline();

    // The contact whose user name or display name is the text; a second
    // match sets bAmbiguous (the first stays copied out).
    bool FindByName(const std::string& sText, TContact& contact, bool& bAmbiguous);
    // The contact that has the number (VoIP-in number first, then its
    // numbers); two contacts with it give true, an empty name, kind 0 and
    // bAmbiguous.
    bool FindByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName, uint32_t& uiKind,
        bool& bAmbiguous, bool bWantUserName);

    // An Outlook contact with the add-in's number types (2 Home, 3 Office,
    // 4 Mobile, anything else other).
    void PutOutlookContact(
        const std::string& sName, const std::vector<std::string>& numbers, const std::vector<uint32_t>& types);
    void RemoveOutlookContact(const std::string& sName);
    void RefreshPictureSum(const std::string& sName);
    // Renames the contact for display; false when there is no such contact.
    bool SetDisplayName(const std::string& sName, uint32_t uiKind, const std::string& sDisplayName);

private:
    using TKey = CMemDbsCombi<CMemDbsString<kMaxNameBytes, 1>, CMemDbsUInt>;
    using TKeyValue = TKey::TData;

    // The stored contact of (name, kind), kind 0 trying 1 then 2; uiFoundKind
    // receives the kind it was found under.
    TContact* Lookup(const std::string& sName, uint32_t uiKind, uint32_t& uiFoundKind);
    // As Lookup, writing the found kind back when the given one was 0.
    TContact* LookupAndReport(const std::string& sName, uint32_t& uiKind);
    TContact* Get(const std::string& sName, uint32_t uiKind);
    void Erase(const std::string& sName, uint32_t uiKind);
    template<class Visit> void ForEach(Visit visit);
    // 0 without opening anything when the listing holds no such file.
    static uint32_t PictureSumIn(
        const std::string& sFolder, const std::string& sUserName, const CDisplayPictureListing& listing);
    // Put once the picture sum is set.
    bool Store(TContact* pContact);

    const IWallClock& m_clock;
    CMemDbsTable<TKey, TContact*> m_table {eMemDbsReplace};
    CContactIndex m_index;
    CDisplayPictureFolder m_pictures;
};

} // namespace Zeq::Ng

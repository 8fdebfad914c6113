/*
 * Owns heap-allocated contact records in an ordered table keyed by (user name, kind) and keeps an
 * index beside it, so that searches by name or number need not walk the table. Table and index
 * hold the same records, so whatever replaces, edits or frees a record has to bring both in step
 * before the lock is released. Public operations take the framework lock before touching either;
 * the private helpers take none and count on their caller for it. New records go in through one
 * storing step, which frees whatever it replaces or refuses.
 */
#include "client/stores/ContactStore.h"

#include "client/stores/DisplayPicture.h"
#include "client/stores/DisplayPictureListing.h"
#include "countries/PhoneNumber.h"
#include "framework/core/FrameworkLock.h"
#include "util/LabelSettings.h"

#include <algorithm>

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;
using ECountry = CVoipCommonTypes::ECountry;

// Compared with a strict greater-than: exactly 300 seconds is not yet long enough.
constexpr int64_t kOfflineSeconds = 5 * 60;
// A picture folder far larger than the list costs more to read than opening
// each contact's file.
constexpr size_t kListedPerContact = 8;
// Added to the per-contact share so that short lists still get a workable limit: 10 contacts give
// 8 * 10 + 256 = 336.
constexpr size_t kListedAtLeast = 256;


// An unknown type becomes 0 instead of being dropped, so the result keeps one entry per input
// type: {2, 3, 4, 7} gives {1, 2, 3, 0}.
uint32_t OutlookNumberType(uint32_t uiAddInType)
{
    switch (uiAddInType) {
    case 2: return TContact::kTypeHome;
    case 3: return TContact::kTypeOffice;
    case 4: return TContact::kTypeMobile;
    default: return 0;
    }
}

// Whether any number of the set is the same number as the given one.
template<class Numbers> bool HasSameNumber(const Numbers& numbers, const std::string& sNumber, ECountry country)
{
    for (const std::string& sCandidate : numbers)
        if (IsSamePhoneNumber(sNumber, sCandidate, country, true, true))
            return true;
    return false;
}

// The contacts an index lookup found, in the table's key order, so results
// are the ones a walk of the whole table would give.
void SortInKeyOrder(std::vector<TContact*>& contacts)
{
    // This order has to agree with the table's own, or "first match" would mean something else
    // here than in a walk. Equal names fall back to the kind, and a name holds each kind once, so
    // no two records tie.
    std::sort(contacts.begin(), contacts.end(), [](const TContact* pFirst, const TContact* pSecond) {
        const int32_t iOrder = CompareMemDbsText(pFirst->userName, pSecond->userName, false);
        return iOrder != 0 ? iOrder < 0 : pFirst->kind < pSecond->kind;
    });
}

} // namespace

// The sum stays 0 when the folder is empty, no path can be formed from the name, or the listing
// rules the file out. A listing that was never read rules nothing out, which is why the callers
// with a single contact pass a fresh one. Bytes 1, 2 and 255 give 258.
uint32_t CContactStore::PictureSumIn(
    const std::string& sFolder, const std::string& sUserName, const CDisplayPictureListing& listing)
{
    uint32_t uiSum = 0;
    if (sFolder.empty())
        return uiSum;
    const std::string sPath = GetDisplayPicturePathIn(sFolder, sUserName);
    if (!sPath.empty() && listing.MayExist(sPath))
        ComputeFileByteSum(sPath, uiSum);
    return uiSum;
}

CContactStore::CContactStore(const IWallClock& clock)
    : m_clock(clock)
{
}

CContactStore::~CContactStore()
{
    // The table holds bare pointers and does not free them, so the records must be deleted here.
    RemoveAll();
}

TContact* CContactStore::Get(const std::string& sName, uint32_t uiKind)
{
    TContact* pContact = nullptr;
    if (m_table.Get(TKeyValue {sName, uiKind}, pContact) == 0)
        return nullptr;
    return pContact;
}

TContact* CContactStore::Lookup(const std::string& sName, uint32_t uiKind, uint32_t& uiFoundKind)
{
    if (uiKind != TContact::kNone) {
        // Set before the search and whatever its outcome; it equals the given kind, so a miss
        // changes nothing for the caller.
        uiFoundKind = uiKind;
        return Get(sName, uiKind);
    }
    // The order decides when a name is stored under both kinds: "anna" as 1 and 2 gives the
    // account contact.
    for (uint32_t uiTried : {TContact::kAccount, TContact::kPhone}) {
        if (TContact* pContact = Get(sName, uiTried)) {
            uiFoundKind = uiTried;
            return pContact;
        }
    }
    return nullptr;
}

// Searches with a local copy of the kind, so a miss leaves uiKind as it was. On a hit uiKind is
// exact, which Remove and Update need because Erase does not resolve kind 0.
TContact* CContactStore::LookupAndReport(const std::string& sName, uint32_t& uiKind)
{
    uint32_t uiFoundKind = uiKind;
    TContact* pContact = Lookup(sName, uiKind, uiFoundKind);
    if (pContact != nullptr)
        uiKind = uiFoundKind;
    return pContact;
}

void CContactStore::Erase(const std::string& sName, uint32_t uiKind)
{
    TContact* pContact = Get(sName, uiKind);
    if (pContact == nullptr)
        return;
    m_table.Delete(TKeyValue {sName, uiKind});
    // The index takes the record by reference, so this has to come before the delete.
    m_index.Remove(*pContact);
    delete pContact;
}

// Visits in key order until visit returns false. The walk advances by key and not through the
// record, so a visit may delete the record it is given, as RemoveAll does.
template<class Visit> void CContactStore::ForEach(Visit visit)
{
    TKeyValue key;
    TContact* pContact = nullptr;
    for (int32_t iFound = m_table.GetFirst(key, pContact); iFound != 0; iFound = m_table.GetNext(key, pContact))
        if (!visit(*pContact))
            return;
}

bool CContactStore::Put(TContact* pContact)
{
    if (pContact == nullptr)
        return false;
    CFrameworkLock lock;
    // Other kinds keep whatever picture sum they carry.
    if (pContact->kind == TContact::kAccount)
        pContact->localPictureSum = PictureSumIn(m_pictures.GetFolder(), pContact->userName, CDisplayPictureListing {});
    return Store(pContact);
}

bool CContactStore::PutList(const std::vector<TContact*>& contacts)
{
    CFrameworkLock lock;
    CDisplayPictureListing pictures;
    // The folder is looked up once for the whole list.
    std::string sFolder;
    bool bListed = false;
    bool bAll = true;
    m_index.Reserve(contacts.size());
    for (TContact* pContact : contacts) {
        if (pContact == nullptr) {
            // A null entry only spoils the result; the remaining contacts are still stored.
            bAll = false;
            continue;
        }
        if (pContact->kind == TContact::kAccount) {
            // Reading waits for the first account contact, so a list without one never reads the
            // picture folder.
            if (!bListed) {
                sFolder = m_pictures.GetFolder();
                pictures.Read(sFolder, kListedPerContact * contacts.size() + kListedAtLeast);
                bListed = true;
            }
            pContact->localPictureSum = PictureSumIn(sFolder, pContact->userName, pictures);
        }
        // Store stands first so that it runs even after an earlier failure. With the operands
        // swapped, the contacts after a refused one would be neither stored nor freed.
        bAll = Store(pContact) && bAll;
    }
    return bAll;
}

bool CContactStore::Store(TContact* pContact)
{
    const TKeyValue key {pContact->userName, pContact->kind};
    TContact* pStored = nullptr;
    if (m_table.Get(key, pStored) != 0) {
        // When the same pointer is put again it must not be freed, as the table still holds it. It
        // is indexed again below, which picks up names or numbers changed in the record meanwhile.
        if (pStored != pContact) {
            // The table points to the new record before the old one is freed, and the index lets
            // go of the old one while it still exists.
            m_table.Update(key, pContact);
            m_index.Remove(*pStored);
            delete pStored;
        }
        m_index.Add(*pContact);
        return true;
    }
    if (m_table.Insert(key, pContact) == 0) {
        // Ownership passed with the call, so a refused record ends here and the caller must not
        // use its pointer again.
        delete pContact;
        return false;
    }
    m_index.Add(*pContact);
    return true;
}

// sName and uiKind say which record is meant; contact brings the new content. With an unchanged
// name the stored record is overwritten in place, and nothing is inserted if it is missing. With a
// changed name the old record is erased and a new one is put, even when there was no old one. An
// account contact's name is copied to sName first, so it never takes the second path.
void CContactStore::Update(std::string& sName, uint32_t& uiKind, TContact& contact)
{
    if (contact.kind == TContact::kAccount)
        sName = contact.userName;
    CFrameworkLock lock;
    if (sName == contact.userName) {
        const uint32_t uiFirstKind = uiKind == TContact::kNone ? TContact::kAccount : uiKind;
        if (TContact* pStored = Get(sName, uiFirstKind)) {
            uiKind = uiFirstKind;
            // Both values must reach contact before the whole record is assigned, or the
            // assignment would overwrite them. The caller sees them in contact afterwards.
            contact.localPictureSum = pStored->localPictureSum;
            contact.groupMask = pStored->groupMask;
            *pStored = contact;
            // The assignment may have changed indexed names and numbers; adding the record again
            // replaces its old entries.
            m_index.Add(*pStored);
            return;
        }
        // Only kind 0 goes on to the phone contact.
        if (uiKind != TContact::kNone)
            return;
        if (TContact* pStored = Get(sName, TContact::kPhone)) {
            uiKind = TContact::kPhone;
            // Only the groups are kept here; the stored picture sum gives way to the one in
            // contact.
            contact.groupMask = pStored->groupMask;
            *pStored = contact;
            m_index.Add(*pStored);
        }
        return;
    }
    // The name was edited: the record moves to the new name with its groups.
    uint64_t uiGroupMask = 1;
    // The lookup turns kind 0 into the exact kind for Erase, and the mask has to be read before
    // Erase frees the record. Without an old record the mask stays 1.
    if (TContact* pOld = LookupAndReport(sName, uiKind)) {
        uiGroupMask = pOld->groupMask;
        Erase(sName, uiKind);
    }
    // The caller keeps its contact, so the store gets a heap copy of its own.
    auto* pMoved = new TContact(contact);
    pMoved->groupMask = uiGroupMask;
    Put(pMoved);
}

bool CContactStore::Find(const std::string& sName, uint32_t& uiKind, TContact& contact)
{
    CFrameworkLock lock;
    TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    contact = *pStored;
    return true;
}

bool CContactStore::FindInto(TContactLookup& lookup)
{
    CFrameworkLock lock;
    // The resolved kind stays in this local, so lookup.kind keeps the value that was asked for.
    uint32_t uiFoundKind = lookup.kind;
    TContact* pStored = Lookup(lookup.name, lookup.kind, uiFoundKind);
    if (pStored == nullptr)
        return false;
    lookup.contact = *pStored;
    return true;
}

TContact* CContactStore::FindPtr(const std::string& sName, uint32_t uiKind)
{
    CFrameworkLock lock;
    uint32_t uiFoundKind = uiKind;
    return Lookup(sName, uiKind, uiFoundKind);
}

bool CContactStore::Exists(const std::string& sName, uint32_t& uiKind)
{
    CFrameworkLock lock;
    return LookupAndReport(sName, uiKind) != nullptr;
}

bool CContactStore::FindOrEchoTest(const std::string& sName, uint32_t& uiKind, std::string& sText)
{
    // This test comes before the table, so a stored contact of the same name is not consulted and
    // a given kind of 2 still becomes 1.
    if (sName == GetEchoTestUserName()) {
        uiKind = TContact::kAccount;
        sText = sName;
        return true;
    }
    CFrameworkLock lock;
    const TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    sText = pStored->displayName.empty() ? pStored->userName : pStored->displayName;
    return true;
}

bool CContactStore::GetFirst(TContact& contact)
{
    CFrameworkLock lock;
    TKeyValue key;
    TContact* pStored = nullptr;
    if (m_table.GetFirst(key, pStored) == 0)
        return false;
    contact = *pStored;
    return true;
}

bool CContactStore::GetNext(TContact& contact)
{
    CFrameworkLock lock;
    // The position is the key in contact, not a pointer, so the walk can go on even if that
    // contact was removed between two calls. From ("anna", 5) it goes on to "bob".
    TKeyValue key {contact.userName, contact.kind};
    TContact* pStored = nullptr;
    if (m_table.GetNext(key, pStored) == 0)
        return false;
    contact = *pStored;
    return true;
}

void CContactStore::Remove(const std::string& sName, uint32_t& uiKind)
{
    CFrameworkLock lock;
    if (LookupAndReport(sName, uiKind) != nullptr)
        Erase(sName, uiKind);
}

void CContactStore::RemoveAll()
{
    CFrameworkLock lock;
    // Records are freed while the table still leads to them, then both containers drop the
    // dangling pointers. The lock covers all three steps, so no other caller sees the state
    // between them.
    ForEach([](TContact& contact) {
        delete &contact;
        return true;
    });
    m_table.Clear();
    m_index.Clear();
}

bool CContactStore::GetStatus(const std::string& sName, uint32_t& uiKind, int32_t& iStatus)
{
    CFrameworkLock lock;
    const TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    iStatus = pStored->status;
    return true;
}

bool CContactStore::SetStatus(const std::string& sName, uint32_t& uiKind, int32_t iStatus)
{
    CFrameworkLock lock;
    TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    // The status is not indexed, so the index needs no refresh.
    pStored->status = iStatus;
    return true;
}

bool CContactStore::MarkWentOffline(const std::string& sName, uint32_t& uiKind)
{
    CFrameworkLock lock;
    TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    pStored->lastOfflineTime = m_clock.GetCurrentTime();
    return true;
}

bool CContactStore::WasOfflineLongerThan5Min(const std::string& sName, uint32_t& uiKind)
{
    CFrameworkLock lock;
    const TContact* pStored = LookupAndReport(sName, uiKind);
    if (pStored == nullptr)
        return false;
    const int64_t iNow = m_clock.GetCurrentTime();
    // The first comparison rejects a clock set back before the mark. Marked at 1,000,000, the
    // answer is false at 1,000,300 and true at 1,000,301.
    return iNow > pStored->lastOfflineTime && iNow - pStored->lastOfflineTime > kOfflineSeconds;
}

int CContactStore::CountListed()
{
    CFrameworkLock lock;
    int iCount = 0;
    ForEach([&iCount](const TContact& contact) {
        // The status matters for account contacts alone: a phone contact with the same status is
        // counted.
        if (contact.kind != TContact::kAccount || contact.status != TContact::kStatusAsksForApproval)
            ++iCount;
        return true;
    });
    return iCount;
}

int CContactStore::CountOnline()
{
    CFrameworkLock lock;
    int iCount = 0;
    ForEach([&iCount](const TContact& contact) {
        if (contact.kind != TContact::kAccount)
            return true;
        // Only the listed statuses are left out, so a value unknown here counts as online.
        switch (contact.status) {
        case TContact::kStatusOffline:
        case TContact::kStatusAppearOffline:
        case TContact::kStatusWaitingForApproval:
        case TContact::kStatusAsksForApproval:
            break;
        default:
            ++iCount;
            break;
        }
        return true;
    });
    return iCount;
}

bool CContactStore::FindByName(const std::string& sText, TContact& contact, bool& bAmbiguous)
{
    CFrameworkLock lock;
    std::vector<TContact*> candidates = m_index.WithName(sText);
    // Written on a miss too, as false. A contact whose user name and display name both equal the
    // text must come from the index once, or it would look ambiguous by itself.
    bAmbiguous = candidates.size() > 1;
    if (candidates.empty())
        return false;
    SortInKeyOrder(candidates);
    contact = *candidates.front();
    return true;
}

bool CContactStore::FindByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName,
    uint32_t& uiKind, bool& bAmbiguous, bool bWantUserName)
{
    // These two are reset on every call, even one that fails; sName is written only after a match.
    bAmbiguous = false;
    uiKind = TContact::kNone;
    const auto country = static_cast<ECountry>(iCountry);
    if (!IsValidPhoneNumber(sNumber, country, false))
        return false;
    CFrameworkLock lock;
    const auto nameOf = [bWantUserName](const TContact& contact) {
        return (bWantUserName || contact.displayName.empty()) ? contact.userName : contact.displayName;
    };
    // The index only narrows the search: each candidate is compared again below, but a contact the
    // index leaves out is never seen.
    std::vector<TContact*> candidates = m_index.WithNumber(sNumber, country);
    SortInKeyOrder(candidates);
    bool bFound = false;
    for (const TContact* pContact : candidates) {
        const TContact& contact = *pContact;
        // A VoIP-in number names its owner for certain: the walk ends there,
        // with that contact's name and kind.
        if (IsSamePhoneNumber(sNumber, contact.voipInNumber, country, true, true)) {
            sName = nameOf(contact);
            uiKind = contact.kind;
            bFound = true;
            break;
        }
        const bool bMatches = HasSameNumber(contact.numbers, sNumber, country) ||
                              HasSameNumber(contact.phoneNrInfoNumbers, sNumber, country) ||
                              HasSameNumber(contact.listNumbers, sNumber, country);
        if (!bMatches)
            continue;
        // Key order matters here. A VoIP-in owner reached after one ordinary match replaces it,
        // but two ordinary matches ahead of it end the walk as ambiguous.
        if (bFound) {
            bAmbiguous = true;
            break;
        }
        sName = nameOf(contact);
        uiKind = contact.kind;
        bFound = true;
    }
    if (bAmbiguous) {
        // bFound stays true, so callers have to check bAmbiguous before they use the name.
        sName.clear();
        uiKind = TContact::kNone;
    }
    return bFound;
}

void CContactStore::PutOutlookContact(
    const std::string& sName, const std::vector<std::string>& numbers, const std::vector<uint32_t>& types)
{
    // No lock is needed while the record is known only here; Put takes it. An Outlook contact
    // already stored under the name is replaced whole, not merged.
    auto* pContact = new TContact();
    pContact->userName = sName;
    pContact->kind = TContact::kOutlook;
    pContact->listNumbers = numbers;
    for (uint32_t uiType : types)
        pContact->listNumberTypes.push_back(OutlookNumberType(uiType));
    Put(pContact);
}

void CContactStore::RemoveOutlookContact(const std::string& sName)
{
    CFrameworkLock lock;
    Erase(sName, TContact::kOutlook);
}

bool CContactStore::SetDisplayName(const std::string& sName, uint32_t uiKind, const std::string& sDisplayName)
{
    CFrameworkLock lock;
    uint32_t uiFoundKind = uiKind;
    TContact* pStored = Lookup(sName, uiKind, uiFoundKind);
    if (pStored == nullptr)
        return false;
    pStored->displayName = sDisplayName;
    // Without this the contact would still be found by its former display name.
    m_index.Add(*pStored);
    return true;
}

void CContactStore::RefreshPictureSum(const std::string& sName)
{
    CFrameworkLock lock;
    // Only the account contact is refreshed; a phone contact of the same name keeps its sum.
    if (TContact* pStored = Get(sName, TContact::kAccount))
        pStored->localPictureSum = PictureSumIn(m_pictures.GetFolder(), sName, CDisplayPictureListing {});
}

} // namespace Zeq::Ng

#pragma once
// The signed-in user's most-used destinations: every user name or number the
// user called or sent an SMS to, with counts and last-use times, ranked by
// total use. Kept in two in-memory tables and written whole to
// "MostUsedContacts.dat" in the user's data folder after every change.
// The kernel owns the one instance and hands it the framework mutex, which
// the store keeps but never takes: callers run on the user-interface thread,
// the main window's refill walk under the framework lock.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "countries/VoipCommonTypes.h"
#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/FileAside.h"
#include "platform/RecursiveMutex.h"

namespace Zeq::Ng {

struct TMostUsedEntry
{
    // A contact's user name, or a number as dialled.
    std::string sDestination;
    // 0 a number that is no contact, else the contact's kind.
    uint32_t uiDestinationType = 0;
    int64_t tLastUsed = 0;
    uint32_t uiUsageCount = 0;
    int64_t tLastUsedSms = 0;
    uint32_t uiUsageCountSms = 0;
};

class CMostUsedStore
{
public:
    static constexpr const char* kFileName = "MostUsedContacts.dat";
    static constexpr int32_t kFileVersion = 2;
    // A larger file is not read: it cannot be one the store wrote.
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // A place in the ranking: the total use and when the entry was ranked.
    struct TRankPosition
    {
        uint32_t uiTotal = 0;
        uint64_t uiStamp = 0;
    };

    explicit CMostUsedStore(Platform::CRecursiveMutex& mutex);
    virtual ~CMostUsedStore();
    CMostUsedStore(const CMostUsedStore&) = delete;
    CMostUsedStore& operator=(const CMostUsedStore&) = delete;

    Platform::CRecursiveMutex& GetMutex() const { return m_mutex; }

    // Empty on log-off.
    void SetUserName(const std::string& sUserName);
    const std::string& GetUserName() const { return m_sUserName; }
    // Adds the stored user's file to what is in memory.
    void Load();
    // Adds the records of a file of version 2. False with the first problem
    // in sError when the file could not be read or records or fields were
    // refused; what could be read is kept either way.
    bool ReadFile(const std::string& sPath, std::string& sError);
    // The same for the file's bytes.
    bool ReadContent(std::string_view content, std::string& sError);
    // Writes every entry; false without a user, a path or a writable file.
    bool Save();
    bool GetFilePath(const std::string& sUserName, std::string& sPath) const;
    // The number behind the first "FILEVERSION=" line; 1 without one.
    static int32_t ReadFileVersion(std::string_view content);

    bool Find(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType,
        TMostUsedEntry& entry);
    // Count one call or SMS and return the new count of that kind; 0 when
    // the destination cannot be kept (longer than a key holds).
    uint32_t AddCallUse(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType);
    uint32_t AddSmsUse(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType);
    // Uses counted from here on are saved once, by EndUses, rather than
    // each on its own: an SMS to many recipients rewrites the file once.
    void BeginUses();
    // Saves when a use was counted since BeginUses and no other save wrote
    // it; the result of that save, true when there was nothing to save.
    bool EndUses();
    bool Remove(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType);
    // Empties the store and writes the empty file.
    bool Clear();
    // Empties the store; the file stays.
    void RemoveAll();
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.GetCount()); }

    // The most used entry, then each one below the position.
    bool GetFirstRanked(TRankPosition& position, TMostUsedEntry& entry);
    bool GetNextRanked(TRankPosition& position, TMostUsedEntry& entry);

    // Tests pin the clock; seconds since 1970.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

protected:
    // Between writing the new file and putting it in place of the old one.
    virtual void OnFileWritten() { }

private:
    struct TEntry
    {
        TMostUsedEntry data;
        // Its place in the ranking, while ranked.
        TRankPosition rank;
        bool bRanked = false;
        // A number's match key for the index's country, while the index is
        // made; empty when it has none.
        std::string sMatchKey;
        // The entry's lines as the file holds them, made again only after
        // a change: a save writes every entry. Empty until made.
        std::string sRecordText;
    };
    using CEntryKey = CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>;
    using CEntryTable = CMemDbsTable<CEntryKey, TEntry*>;
    // Ranked by total, then by the order they were ranked in: the last is
    // the most used, and of equal totals the one used last.
    using CRanking = std::map<std::pair<uint32_t, uint64_t>, TEntry*>;

    enum class EFileRead { eWhole, eMissing, eUnreadable, eOtherVersion, eProblems };
    EFileRead ReadStoredFile(const std::string& sPath, std::string& sError);
    EFileRead ReadRecords(std::string_view content, std::string& sError);
    TEntry* FindEntry(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType);
    // Of the numbers with this match key, the first in key order, as a
    // walk through the table would meet it.
    TEntry* FindByMatchKey(const std::string& sKey, CVoipCommonTypes::ECountry country);
    void IndexMatchKey(TEntry* pEntry);
    void UnindexMatchKey(TEntry* pEntry);
    uint32_t AddUse(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType, bool bSms);
    // Stores a new entry under its key; an entry already under that key
    // goes. False (the entry deleted) when the key cannot be stored.
    bool InsertEntry(TEntry* pEntry);
    void DeleteEntry(TEntry* pEntry);
    void Rerank(TEntry* pEntry);
    void Unrank(TEntry* pEntry);
    std::string FormatFile();
    static std::string FormatRecord(const TMostUsedEntry& data);

    Platform::CRecursiveMutex& m_mutex;
    std::string m_sUserName;
    CEntryTable m_entries {eMemDbsReplace};
    CRanking m_ranking;
    uint64_t m_uiNextRankStamp = 0;
    // The numbers by match key for one country, made at the first look-up
    // of a number and again when the country changes: a count finds its
    // entry without a walk through every stored number.
    std::unordered_multimap<std::string, TEntry*> m_matchIndex;
    CVoipCommonTypes::ECountry m_matchCountry {};
    bool m_bMatchIndexMade = false;
    std::function<int64_t()> m_clock;
    // A file that was not read whole (another version, refused records,
    // cut short) is kept beside the next save; a read-only one is not saved.
    Platform::CStoreFileGuard m_guard;
    // The local time zone the entries' texts were made in, and the last
    // file's size.
    std::string m_sRecordZone;
    size_t m_uiFileBytes = 0;
    // Between BeginUses and EndUses, and whether a use waits for the save.
    bool m_bHoldUses = false;
    bool m_bUsesUnsaved = false;
};

} // namespace Zeq::Ng

#pragma once
// The logged-on user's history: finished calls, offline chat messages, SMS
// and click-to-calls as numbered entries, each owning its record, mirrored
// in one history file per user ("History_<user>.dat" in the data folder)
// that is rewritten whole, atomically, whenever an entry is added or
// changed. The kernel owns the one instance.
//
// Every operation holds the framework lock for its whole run (re-entrant),
// so any thread may call; walks go in ascending entry id order, the order in
// which the entries were made.
#include "client/stores/HistoryFile.h"
#include "client/stores/QueuedMessage.h"
#include "client/stores/SmsRecord.h"
#include "client/stores/VoiceMailList.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng {

// Whose history to load: the kernel's log-on state and the account store.
class IHistoryAccount
{
public:
    virtual ~IHistoryAccount() = default;
    virtual bool IsLoggedOn() const = 0;
    virtual std::string GetUserName() const = 0;
};

struct THistoryEntry
{
    enum EKind : int32_t { kCall = 0, kQueuedMessage = 1, kSms = 2, kClick2Call = 3 };

    uint32_t id = 0;
    int32_t kind = kCall;
    IHistoryRecord* record = nullptr; // owned by the store
    int64_t time = 0; // the record's time when the entry was made
};

class CHistoryStore
{
public:
    // The history files live in sFolder (empty: the user's data folder);
    // recordings are deleted only inside sRecordingsFolder (empty: the same).
    CHistoryStore(IHistoryRecordFactory& factory, const IHistoryAccount& account, std::string sFolder = {},
        std::string sRecordingsFolder = {});
    ~CHistoryStore();
    CHistoryStore(const CHistoryStore&) = delete;
    CHistoryStore& operator=(const CHistoryStore&) = delete;

    // Empties the store and, when the user is logged on, reads the user's
    // history file. While logged off the store stays empty and forgets the
    // user, so nothing is saved until a load while logged on.
    void Load();
    // Load in steps, for a window that must stay answering: the file is read
    // here, its records by LoadSome. An operation that needs an entry not
    // read yet, or all of them, reads the rest first; Clear drops it.
    void BeginLoad();
    // Reads up to uiRecords more records; whether records remain.
    bool LoadSome(size_t uiRecords);
    // A file larger than this is read a part at a time as its records
    // load, each part up to its last record end: reading a long history
    // whole at once held the window up.
    static constexpr size_t kLoadPart = size_t(1) << 20;
    // The id after the last entry the load made so far.
    uint32_t GetLoadedEnd();
    void ReadFile(const std::string& sPath);
    // The entries of a history file's content, added to the store's.
    void ReadContent(std::string_view sContent);
    // Rewrites the history file from the entries. False when nothing was
    // written: no user, no folder, a file of a version this program does
    // not know or one without write permission (kept untouched), or a write
    // error (the old file stays). When the loaded file held lines that could
    // not be read, the first save keeps it as it was beside it (logged).
    bool Save();

    // Take ownership, make an entry, save; the entry id.
    uint32_t AddCall(std::unique_ptr<ICallRecord> pCall);
    uint32_t AddQueuedMessage(std::unique_ptr<TQueuedMessage> pMessage);
    uint32_t AddSms(std::unique_ptr<TSmsRecord> pSms);
    uint32_t AddClick2Call(std::unique_ptr<IHistoryRecord> pClick2Call);

    // Removes every entry; with bDeleteRecordings the calls' recording files
    // go too. Does not save. The records are freed by FreeSome, a step at a
    // time, or at the store's end: freeing a long history at once would
    // hold the window up.
    void Clear(bool bDeleteRecordings);
    // Frees up to uiRecords of the records the clears removed; whether any
    // remain.
    bool FreeSome(size_t uiRecords);
    // Removes the entry (and a call's recording file). Does not save.
    void DeleteEntry(uint32_t uiId);

    // "History_" + user name ("*" as "@", file-name encoded) + ".dat"; a
    // history file under the older name (without "History_") is moved into
    // place first when it is one and nothing is there.
    bool GetFilePath(const std::string& sUserName, std::string& sPath);

    int32_t GetEntryKind(uint32_t uiId);
    // The entry (its kind, record and time) with one look-up; false when
    // there is none.
    bool GetEntry(uint32_t uiId, THistoryEntry& entry);
    ICallRecord* GetCall(uint32_t uiId);
    TQueuedMessage* GetQueuedMessage(uint32_t uiId);
    TSmsRecord* GetSms(uint32_t uiId);
    IHistoryRecord* GetClick2Call(uint32_t uiId);

    // The first SMS whose GUID is the text, letter case ignored.
    TSmsRecord* FindSmsByGuid(const std::string& sGuid);
    // The first unread queued message; its id goes to uiId.
    TQueuedMessage* FindUnreadQueuedMessage(uint32_t& uiId);
    void MarkQueuedMessageRead(uint32_t uiId);

    bool GetFirst(uint32_t& uiId);
    // The smallest id above the given one, which need not exist any more.
    bool GetNext(uint32_t& uiId);
    bool GetEntryTime(uint32_t uiId, int64_t& iTime);
    int CountEntries(int32_t iKind);

    // Calls with a recording that are new (bIncludeNew) or heard
    // (bIncludeHeard); without a list, whether there is one.
    bool CollectVoiceMails(VoiceMailList* pList, bool bIncludeNew, bool bIncludeHeard);
    void MarkVoiceMailHeard(uint32_t uiId);

    const std::string& GetUserName() const { return m_sUserName; }
    // The folder the calls' recordings live in, without a trailing '/'.
    bool GetRecordingsFolder(std::string& sFolder) const;

private:
    uint32_t AddEntry(int32_t iKind, std::unique_ptr<IHistoryRecord> pRecord);
    void InsertEntry(int32_t iKind, IHistoryRecord* pRecord);
    // Ids at or above the loaded end read the rest of the load first.
    THistoryEntry* FindEntry(uint32_t uiId);
    void FinishLoad();
    // The load of a file of the current layout larger than a part, begun;
    // false for another, which is read whole.
    bool BeginLoadInParts(const std::string& sPath);
    // The next part for m_pLoad; false, the load ended and the store
    // read-only, when the file could not be read.
    bool ReadNextPart();
    // Up to uiRecords more records of the load, on through its parts; the
    // load ends with the file.
    void ReadLoad(size_t uiRecords);
    void EndLoad();
    bool ReadFileContent(const std::string& sPath, std::string& sContent);
    template<class TRecord> TRecord* GetRecord(uint32_t uiId, int32_t iKind);
    void RemoveEntry(uint32_t uiId, bool bDeleteRecording);
    void DeleteRecording(ICallRecord& call);
    bool GetFolder(std::string& sFolder) const;
    void ReadVersion1(CHistoryReader& reader);
    // Up to uiRecords records, less those read; whether the reader has
    // lines left.
    bool ReadVersion2(CHistoryReader& reader, size_t& uiRecords);
    bool IsLegacyHistoryFile(const std::string& sPath);
    bool PrepareOverwrite(const std::string& sPath);

    IHistoryRecordFactory& m_factory;
    const IHistoryAccount& m_account;
    const std::string m_sFolder;
    const std::string m_sRecordingsFolder;
    std::string m_sUserName;
    uint32_t m_uiNextId = 0;
    // The loaded file is of a version this program does not know: it is
    // never overwritten.
    bool m_bReadOnly = false;
    // The loaded file held lines that no entry took: kept aside before the
    // first save drops them.
    bool m_bUnreadContent = false;
    // What was logged about a file: a file read again at log-off or at the
    // next log-on is not told twice.
    std::set<std::string> m_told;
    using TEntries = CMemDbsTable<CMemDbsUInt, THistoryEntry>;
    std::unique_ptr<TEntries> m_entries = std::make_unique<TEntries>(eMemDbsReplace);
    // The file being loaded in steps, null when none is: the text read up
    // to its last record end; after it, the start of the next record and
    // the file still open while there is more.
    std::unique_ptr<CHistoryReader> m_pLoad;
    std::string m_sLoadRest;
    Platform::CFileDescriptor m_loadFile;
    size_t m_uiLoadBytes = 0;
    std::string m_sLoadPath;
    uint32_t m_uiLoadedEnd = 0;
    // The entries the clears removed, with their records, for FreeSome.
    std::vector<std::unique_ptr<TEntries>> m_removed;
};

} // namespace Zeq::Ng

/*
 * Keeps a user's calls, queued messages, SMS and click-to-call records in memory and in one text
 * file. BeginLoad opens the logged-on user's file and LoadSome reads a current-layout file in
 * steps; searches, counts and saves call FinishLoad first. Entries get rising ids as they are
 * inserted, and the table holds plain pointers to records the store owns. Save rewrites the file
 * as a whole, unless m_bReadOnly is set, and m_bUnreadContent makes it keep the old file aside
 * first. Methods call each other while holding the framework lock, so it must be re-entrant.
 */
#include "client/stores/HistoryStore.h"

#include "client/stores/FileNameEncoding.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/FileAside.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "util/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {
namespace {

using Synchronization::CFrameworkLock;

// The equals sign is part of the key: readers match the start of a line with it and take what
// follows as the value.
constexpr std::string_view kVersionKey = "FILEVERSION=";
constexpr std::string_view kTypeKey = "TYPE=";
// The type line of each entry kind, in kind order.
constexpr std::string_view kTypeNames[] = {"CALL", "QUEUEDMESSAGE", "SMS", "CLICK2CALL"};

bool IsRegularFile(const std::string& sPath)
{
    // lstat judges a link itself, so a link to a regular file gives false.
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Errs towards yes: only ENOENT counts as absent. A path that cannot be looked up, say for lack of
// permission on a folder, counts as present, so ReadFileContent makes the history read-only
// instead of letting a save replace the file.
bool Exists(const std::string& sPath)
{
    struct stat info {};
    return ::lstat(sPath.c_str(), &info) == 0 || errno != ENOENT;
}

bool RanIntoNextRecord(CHistoryReader& reader, size_t uiBody)
{
    // Values never hold a line end, so a type line inside a record is the
    // start of the next one: a damaged record end made one record of two.
    const size_t uiEnd = reader.GetPosition();
    // Goes through the record's lines a second time and then puts the position back, so the caller
    // continues after the record. Stopping at uiEnd keeps the type line of the next intact record
    // out of the search.
    reader.SetPosition(uiBody);
    bool bFound = false;
    std::string sLine;
    while (!bFound && reader.GetPosition() < uiEnd && reader.ReadLine(sLine))
        bFound = StartsWithIgnoringAsciiCase(sLine, kTypeKey);
    reader.SetPosition(uiEnd);
    return bFound;
}

// Whether the record read from uiBody on ended with its separator line: a
// file cut in the middle of its last record leaves it open, and its missing
// fields would be made up.
bool ClosedBySeparator(CHistoryReader& reader, size_t uiBody)
{
    const size_t uiEnd = reader.GetPosition();
    reader.SetPosition(uiBody);
    bool bClosed = false;
    std::string sLine;
    while (!bClosed && reader.GetPosition() < uiEnd && reader.ReadLine(sLine))
        bClosed = sLine == kHistoryRecordEnd;
    reader.SetPosition(uiEnd);
    return bClosed;
}

// The version of the first "FILEVERSION=" line (letter case ignored),
// anywhere in the file; 1 without one.
int64_t ReadFileVersion(CHistoryReader& reader)
{
    reader.SetPosition(0);
    std::string sLine;
    int64_t iVersion = 1;
    while (reader.ReadLine(sLine)) {
        if (StartsWithIgnoringAsciiCase(sLine, kVersionKey)) {
            // A version line without digits gives 0, which is no known layout, so it is not taken
            // for version 1. The cap prevents an overflow: 999999 followed by another 9 would be
            // 9999999 and becomes 1000000, which is just as unknown.
            iVersion = 0;
            for (size_t i = kVersionKey.size(); i < sLine.size() && sLine[i] >= '0' && sLine[i] <= '9'; ++i)
                iVersion = std::min<int64_t>(iVersion * 10 + (sLine[i] - '0'), 1'000'000);
            break;
        }
    }
    reader.SetPosition(0);
    return iVersion;
}

// As for a file read whole.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// Where the text may be cut: after its last record end line, looking only
// at lines that end from uiFrom on; 0 without one.
size_t AfterLastRecordEnd(std::string_view sText, size_t uiFrom)
{
    // Goes backwards line by line. In the 14 characters of "a\n----------\nb" with uiFrom 0, the
    // LF at 12 is found first and the one before it at 1. The line from 2 to 11 is a record end,
    // so the cut is at 13 and "b" is left for the next part.
    for (size_t uiEnd = sText.size(); uiEnd > uiFrom;) {
        const size_t uiNewline = sText.rfind('\n', uiEnd - 1);
        if (uiNewline == std::string_view::npos || uiNewline < uiFrom)
            return 0;
        // An LF at 0 is handled apart, because 0 - 1 wraps to npos and rfind would then search the
        // whole text.
        const size_t uiPrevious = uiNewline == 0 ? std::string_view::npos : sText.rfind('\n', uiNewline - 1);
        const size_t uiStart = uiPrevious == std::string_view::npos ? 0 : uiPrevious + 1;
        std::string_view sLine = sText.substr(uiStart, uiNewline - uiStart);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.remove_suffix(1);
        if (sLine == kHistoryRecordEnd)
            return uiNewline + 1;
        uiEnd = uiNewline;
    }
    return 0;
}

void LogUnknownVersion(const std::string& sPath)
{
    CZeqBase::GetInstance().Log(
        "History: %s is of a version this program does not know; it is left as it is and the history is not saved",
        sPath.c_str());
}

} // namespace

CHistoryStore::CHistoryStore(
    IHistoryRecordFactory& factory, const IHistoryAccount& account, std::string sFolder, std::string sRecordingsFolder)
    : m_factory(factory)
    , m_account(account)
    , m_sFolder(std::move(sFolder))
    , m_sRecordingsFolder(std::move(sRecordingsFolder))
{
}

CHistoryStore::~CHistoryStore()
{
    // Clear only moves the entries to m_removed; FreeSome then deletes the records, which the
    // tables hold as plain pointers. Recording files stay on disk.
    Clear(false);
    FreeSome(SIZE_MAX);
}

bool CHistoryStore::GetFolder(std::string& sFolder) const
{
    if (!m_sFolder.empty()) {
        sFolder = m_sFolder;
        return true;
    }
    std::string sError;
    return Platform::GetFolder(Platform::EFolder::Data, sFolder, sError);
}

THistoryEntry* CHistoryStore::FindEntry(uint32_t uiId)
{
    // Ids rise while the file is read, so an id not given out yet may belong to a record still
    // unread. Lower ids are answered without finishing the load.
    if (uiId >= m_uiNextId)
        FinishLoad();
    THistoryEntry* pEntry = nullptr;
    if (m_entries->Get(uiId, pEntry) == 0)
        return nullptr;
    return pEntry;
}

// The kind check makes the static_cast valid, since the kind tells which type the record was made
// as. The pointer returned still belongs to the store, and the lock is released on return, so a
// caller has to hold the framework lock for as long as it uses the record.
template<class TRecord> TRecord* CHistoryStore::GetRecord(uint32_t uiId, int32_t iKind)
{
    CFrameworkLock lock;
    const THistoryEntry* pEntry = FindEntry(uiId);
    if (pEntry == nullptr || pEntry->kind != iKind)
        return nullptr;
    return static_cast<TRecord*>(pEntry->record);
}

void CHistoryStore::InsertEntry(int32_t iKind, IHistoryRecord* pRecord)
{
    // The table takes over the record. Its time is read once, here, so a later change to the
    // record does not reach the entry's time.
    const THistoryEntry entry {m_uiNextId++, iKind, pRecord, pRecord->GetTime()};
    m_entries->Insert(entry.id, entry);
}

uint32_t CHistoryStore::AddEntry(int32_t iKind, std::unique_ptr<IHistoryRecord> pRecord)
{
    CFrameworkLock lock;
    // Without this, older records read later would get higher ids than the new one, and
    // GetLoadedEnd would count the new one as loaded.
    FinishLoad();
    const uint32_t uiId = m_uiNextId;
    InsertEntry(iKind, pRecord.release());
    Save();
    return uiId;
}

uint32_t CHistoryStore::AddCall(std::unique_ptr<ICallRecord> pCall)
{
    return AddEntry(THistoryEntry::kCall, std::move(pCall));
}

uint32_t CHistoryStore::AddQueuedMessage(std::unique_ptr<TQueuedMessage> pMessage)
{
    return AddEntry(THistoryEntry::kQueuedMessage, std::move(pMessage));
}

uint32_t CHistoryStore::AddSms(std::unique_ptr<TSmsRecord> pSms)
{
    return AddEntry(THistoryEntry::kSms, std::move(pSms));
}

uint32_t CHistoryStore::AddClick2Call(std::unique_ptr<IHistoryRecord> pClick2Call)
{
    return AddEntry(THistoryEntry::kClick2Call, std::move(pClick2Call));
}

void CHistoryStore::Load()
{
    CFrameworkLock lock;
    BeginLoad();
    FinishLoad();
}

void CHistoryStore::BeginLoad()
{
    CFrameworkLock lock;
    // Comes before the flags are reset: it drops a load still running and the entries of the
    // earlier user.
    Clear(false);
    m_bReadOnly = false;
    m_bUnreadContent = false;
    if (!m_account.IsLoggedOn()) {
        // Keeping the earlier user would let the next add overwrite that
        // user's file with an almost empty history.
        m_sUserName.clear();
        return;
    }
    m_sUserName = m_account.GetUserName();
    std::string sPath;
    // False from BeginLoadInParts, even after a failed read, leads to the whole read below.
    if (!GetFilePath(m_sUserName, sPath) || BeginLoadInParts(sPath))
        return;
    std::string sContent;
    if (!ReadFileContent(sPath, sContent))
        return;
    auto pReader = CHistoryReader::Taking(std::move(sContent));
    // A version 2 text is only kept here; LoadSome or FinishLoad reads its records. Other versions
    // are handled at once.
    if (ReadFileVersion(*pReader) == 2) {
        m_pLoad = std::move(pReader);
        return;
    }
    // pReader has to live through this call, as ReadContent gets only a view of its text. m_pLoad
    // is still unset, so the FinishLoad in there does nothing.
    ReadContent(pReader->GetContent());
    m_uiLoadedEnd = m_uiNextId;
    if (m_bReadOnly && m_told.insert("version " + sPath).second)
        LogUnknownVersion(sPath);
}

// Returns true while there is more to read, so the caller can repeat it in small steps. After each
// step m_uiLoadedEnd is renewed, since any step may be the one that ends the load.
bool CHistoryStore::LoadSome(size_t uiRecords)
{
    CFrameworkLock lock;
    if (!m_pLoad)
        return false;
    ReadLoad(uiRecords);
    m_uiLoadedEnd = m_uiNextId;
    return m_pLoad != nullptr;
}

bool CHistoryStore::BeginLoadInParts(const std::string& sPath)
{
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::Read, sError);
    struct stat info {};
    // Files of at most kLoadPart bytes, and those that cannot be opened, go to the whole read in
    // BeginLoad, which also reports failures.
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || static_cast<uint64_t>(info.st_size) <= kLoadPart)
        return false;
    m_loadFile = std::move(file);
    m_uiLoadBytes = 0;
    m_sLoadPath = sPath;
    // Only a file whose first part says it is of the current layout;
    // another is read whole, as a small one is.
    if (ReadNextPart() && ReadFileVersion(*m_pLoad) == 2)
        return true;
    EndLoad();
    return false;
}

// Reads until the text holds a record end line, cuts after the last one and keeps the tail in
// m_sLoadRest for the next call, so no record is split between two readers. A record longer than
// kLoadPart simply takes more rounds. At the end of the file the remainder is handed over as it
// is, perhaps empty, and ClosedBySeparator rejects a record left open there.
bool CHistoryStore::ReadNextPart()
{
    std::string sText = std::move(m_sLoadRest);
    m_sLoadRest.clear();
    size_t uiCut = 0;
    while (uiCut == 0 && m_loadFile.IsOpen()) {
        const size_t uiOld = sText.size();
        sText.resize(uiOld + kLoadPart);
        ssize_t iRead = 0;
        do
            iRead = ::read(m_loadFile.Get(), sText.data() + uiOld, kLoadPart);
        while (iRead < 0 && errno == EINTR);
        // The limit applies to the bytes read from all parts together, so a file that grows during
        // the load is stopped too.
        if (iRead < 0 || m_uiLoadBytes + static_cast<size_t>(iRead) > kMaxFileBytes) {
            // As a file that cannot be read whole: never replaced.
            EndLoad();
            m_bReadOnly = true;
            // The same key as in ReadFileContent, so the whole read tried after a failed first
            // part does not log this file again.
            if (m_told.insert("unreadable " + m_sLoadPath).second)
                CZeqBase::GetInstance().Log(
                    "History: %s could not be read (%s); the history is not saved", m_sLoadPath.c_str(),
                    iRead < 0 ? "cannot read" : "too large");
            return false;
        }
        sText.resize(uiOld + static_cast<size_t>(iRead));
        m_uiLoadBytes += static_cast<size_t>(iRead);
        if (iRead == 0) {
            // The closed descriptor tells ReadLoad that no further part follows.
            m_loadFile.Close();
            uiCut = sText.size();
        } else {
            // A record end line may have begun in what was there before.
            uiCut = AfterLastRecordEnd(sText, uiOld);
        }
    }
    m_sLoadRest = sText.substr(uiCut);
    sText.resize(uiCut);
    m_pLoad = CHistoryReader::Taking(std::move(sText));
    return true;
}

void CHistoryStore::ReadLoad(size_t uiRecords)
{
    // ReadVersion2 counts uiRecords down across parts: a step of 100 that finds 30 records in this
    // part has 70 left for the next. If none are left at the end of a part, the next part is still
    // fetched, so that LoadSome can tell that the load goes on.
    while (m_pLoad && !ReadVersion2(*m_pLoad, uiRecords)) {
        if (!m_loadFile.IsOpen()) {
            EndLoad();
            return;
        }
        // The part is read: the next one.
        if (!ReadNextPart() || uiRecords == 0)
            return;
    }
}

void CHistoryStore::EndLoad()
{
    m_pLoad.reset();
    m_loadFile.Close();
    // Swapping with an empty string gives the memory back, where clear() would usually keep it.
    std::string().swap(m_sLoadRest);
}

uint32_t CHistoryStore::GetLoadedEnd()
{
    CFrameworkLock lock;
    // Loaded ids lie below the result. No entry can be added while a load runs, because AddEntry
    // finishes it first, so the next id is the bound until then. Entries added later start at the
    // stored value.
    return m_pLoad ? m_uiNextId : m_uiLoadedEnd;
}

void CHistoryStore::FinishLoad()
{
    // Costs almost nothing without a running load, so methods can call it freely. Reading a
    // version 1 file comes through here twice, from ReadContent and from Save.
    if (!m_pLoad)
        return;
    ReadLoad(SIZE_MAX);
    EndLoad();
    m_uiLoadedEnd = m_uiNextId;
}

bool CHistoryStore::ReadFileContent(const std::string& sPath, std::string& sContent)
{
    std::string sError;
    if (Platform::ReadWholeFile(sPath, sContent, sError))
        return true;
    // A file that is there but cannot be read is never replaced.
    if (Exists(sPath)) {
        m_bReadOnly = true;
        if (m_told.insert("unreadable " + sPath).second)
            CZeqBase::GetInstance().Log(
                "History: %s could not be read (%s); the history is not saved", sPath.c_str(), sError.c_str());
    }
    return false;
}

void CHistoryStore::ReadFile(const std::string& sPath)
{
    CFrameworkLock lock;
    std::string sContent;
    if (!ReadFileContent(sPath, sContent))
        return;
    // The records are added to the entries already there; nothing is cleared, and ids go on from
    // m_uiNextId.
    ReadContent(sContent);
    if (m_bReadOnly && m_told.insert("version " + sPath).second)
        LogUnknownVersion(sPath);
}

void CHistoryStore::ReadContent(std::string_view sContent)
{
    CFrameworkLock lock;
    FinishLoad();
    CHistoryReader reader(sContent);
    switch (ReadFileVersion(reader)) {
    case 1:
        ReadVersion1(reader);
        break;
    case 2: {
        // ReadVersion2 counts its argument down, so even "no limit" needs a variable.
        size_t uiAll = SIZE_MAX;
        ReadVersion2(reader, uiAll);
        break;
    }
    default:
        // Reached for version 0 and for versions above 2. No entry is made, and Save returns false
        // until BeginLoad resets the flag.
        m_bReadOnly = true;
        break;
    }
}

void CHistoryStore::ReadVersion1(CHistoryReader& reader)
{
    bool bSkipped = false;
    while (!reader.AtEnd()) {
        std::unique_ptr<ICallRecord> pCall = m_factory.NewCall();
        const size_t uiStart = reader.GetPosition();
        // Read also accepts the end of the file as the end of a record, so the separator is
        // checked separately.
        if (pCall->Read(reader) && ClosedBySeparator(reader, uiStart)) {
            InsertEntry(THistoryEntry::kCall, pCall.release());
            continue;
        }
        // Blank lines, such as those after the last record, are no loss and do not count as
        // skipped.
        if (reader.ConsumedContent(uiStart))
            bSkipped = true;
        // A Read that consumed nothing would be repeated at the same place for ever.
        if (reader.GetPosition() == uiStart)
            break;
    }
    // The older layout is rewritten as the current one, unless a record
    // could not be read: then the file keeps it until an entry changes.
    if (bSkipped)
        m_bUnreadContent = true;
    else
        Save();
}

// Each type line met, known or not, takes one from uiRecords. The result tells whether text is
// left, so false makes ReadLoad turn to the next part.
bool CHistoryStore::ReadVersion2(CHistoryReader& reader, size_t& uiRecords)
{
    std::string sLine;
    while (uiRecords > 0 && reader.ReadLine(sLine)) {
        if (!StartsWithIgnoringAsciiCase(sLine, kTypeKey)) {
            // Outside the records only the version line and record ends are written.
            if (!sLine.empty() && sLine != kHistoryRecordEnd && !StartsWithIgnoringAsciiCase(sLine, kVersionKey))
                m_bUnreadContent = true;
            continue;
        }
        --uiRecords;
        const std::string_view sType = std::string_view(sLine).substr(kTypeKey.size());
        std::unique_ptr<IHistoryRecord> pRecord;
        int32_t iKind = THistoryEntry::kCall;
        if (EqualsIgnoringAsciiCase(sType, kTypeNames[THistoryEntry::kCall])) {
            pRecord = m_factory.NewCall();
        } else if (EqualsIgnoringAsciiCase(sType, kTypeNames[THistoryEntry::kQueuedMessage])) {
            pRecord = std::make_unique<TQueuedMessage>();
            iKind = THistoryEntry::kQueuedMessage;
        } else if (EqualsIgnoringAsciiCase(sType, kTypeNames[THistoryEntry::kSms])) {
            pRecord = std::make_unique<TSmsRecord>();
            iKind = THistoryEntry::kSms;
        } else if (EqualsIgnoringAsciiCase(sType, kTypeNames[THistoryEntry::kClick2Call])) {
            pRecord = m_factory.NewClick2Call();
            iKind = THistoryEntry::kClick2Call;
        } else {
            // The loop then passes over the body line by line until the next type line.
            m_bUnreadContent = true;
            continue;
        }
        // The start of the body is remembered for the two checks that go through the record again
        // after Read.
        const size_t uiBody = reader.GetPosition();
        if (pRecord && pRecord->Read(reader) && ClosedBySeparator(reader, uiBody))
            InsertEntry(iKind, pRecord.release());
        else
            m_bUnreadContent = true;
        // Checked for inserted records too. If a separator is damaged, Read runs on through the
        // next type line to the second record's separator, and one entry stands for both. It is
        // kept, but the flag has the file put aside before it is overwritten.
        if (RanIntoNextRecord(reader, uiBody))
            m_bUnreadContent = true;
    }
    return !reader.AtEnd();
}

bool CHistoryStore::Save()
{
    CFrameworkLock lock;
    // Has to come before the checks, because reading the rest can still set m_bReadOnly or
    // m_bUnreadContent. Writing only what is loaded so far would also drop the other records from
    // the file.
    FinishLoad();
    std::string sPath;
    // PrepareOverwrite stands last, since it may put the old file aside, which makes sense only
    // when a write follows.
    if (m_bReadOnly || m_sUserName.empty() || !GetFilePath(m_sUserName, sPath) || !PrepareOverwrite(sPath))
        return false;
    CHistoryWriter writer;
    writer.WriteLine("FILEVERSION=2");
    writer.WriteLine(kHistoryRecordEnd);
    uint32_t uiId = 0;
    THistoryEntry* pEntry = nullptr;
    // Ids are not written. After entry 1 of three is deleted, entries 0 and 2 are saved and come
    // back as 0 and 1 at the next load.
    for (int32_t iFound = m_entries->GetFirst(uiId, pEntry); iFound != 0; iFound = m_entries->GetNext(uiId, pEntry)) {
        writer.WriteValue(kTypeKey, kTypeNames[pEntry->kind]);
        pEntry->record->Write(writer);
    }
    std::string sError;
    return Platform::SaveFileAtomically(sPath, writer.GetContent(), sError);
}

bool CHistoryStore::PrepareOverwrite(const std::string& sPath)
{
    struct stat info {};
    // Tests the file's own mode bit, because replacing a file by a rename needs write permission
    // only for the folder. A file that does not exist yet passes.
    if (::lstat(sPath.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
        // The user made it read-only: it stays as it is.
        if (m_told.insert("protected " + sPath).second)
            CZeqBase::GetInstance().Log("History: %s is write-protected; the history is not saved", sPath.c_str());
        return false;
    }
    if (!m_bUnreadContent)
        return true;
    std::string sAside;
    if (!Platform::KeepFileAside(sPath, true, sAside)) {
        CZeqBase::GetInstance().Log("History: %s holds records that could not be read and could not be kept "
                                    "aside; the history is not saved", sPath.c_str());
        return false;
    }
    if (!sAside.empty())
        CZeqBase::GetInstance().Log("History: %s held records that could not be read; it was kept as %s",
            sPath.c_str(), sAside.c_str());
    // The next write holds only what could be read, so later saves need no further copy.
    m_bUnreadContent = false;
    return true;
}

bool CHistoryStore::IsLegacyHistoryFile(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    if (!IsRegularFile(sPath) || !Platform::ReadWholeFile(sPath, sContent, sError))
        return false;
    CHistoryReader reader(sContent);
    // A version line marks a history file of a later layout; without one,
    // the file must start with a call record of the first layout.
    if (ReadFileVersion(reader) != 1)
        return true;
    std::unique_ptr<ICallRecord> pCall = m_factory.NewCall();
    // Being readable as a call is enough here; whether the record is closed is checked when the
    // file is loaded.
    return pCall->Read(reader);
}

// Besides building the path, this moves a file with the older name to the new one. It gives false
// for an empty name, without a folder, when a path cannot be built or when the move fails;
// BeginLoad and Save then do not touch a file.
bool CHistoryStore::GetFilePath(const std::string& sUserName, std::string& sPath)
{
    CFrameworkLock lock;
    std::string sFolder;
    if (sUserName.empty() || !GetFolder(sFolder))
        return false;
    std::string sName = sUserName;
    std::replace(sName.begin(), sName.end(), '*', '@');
    std::string sHistoryPath;
    std::string sLegacyPath;
    if (!BuildPathInFolder(sFolder, "History_", sName, ".dat", sHistoryPath) ||
        !BuildPathInFolder(sFolder, "", sName, ".dat", sLegacyPath))
        return false;
    if (!Exists(sHistoryPath) && IsLegacyHistoryFile(sLegacyPath)) {
        // Never over an existing file, and only a real history file.
        if (::renameat2(AT_FDCWD, sLegacyPath.c_str(), AT_FDCWD, sHistoryPath.c_str(), RENAME_NOREPLACE) != 0)
            return false;
    }
    sPath = sHistoryPath;
    return true;
}

bool CHistoryStore::GetRecordingsFolder(std::string& sFolder) const
{
    sFolder = m_sRecordingsFolder;
    if (sFolder.empty() && !GetFolder(sFolder))
        return false;
    // DeleteRecording compares folders as text, so "/rec/" has to become "/rec". A lone "/" stays.
    while (sFolder.size() > 1 && sFolder.back() == '/')
        sFolder.pop_back();
    return true;
}

void CHistoryStore::DeleteRecording(ICallRecord& call)
{
    std::string sPath;
    if (!call.GetRecordingFile(&sPath))
        return;
    std::string sFolder;
    if (!GetRecordingsFolder(sFolder))
        return;
    // Only a regular file directly inside the recordings folder, never a link.
    const size_t uiSlash = sPath.rfind('/');
    // With the folder /rec, the file /rec/sub/a.wav has /rec/sub before its last slash and is left
    // alone, as is a path to the same place spelled differently.
    if (uiSlash == std::string::npos || std::string_view(sPath).substr(0, uiSlash) != sFolder ||
        !Platform::IsPlainName(std::string_view(sPath).substr(uiSlash + 1)) || !IsRegularFile(sPath))
        return;
    ::unlink(sPath.c_str());
}

void CHistoryStore::RemoveEntry(uint32_t uiId, bool bDeleteRecording)
{
    THistoryEntry* pEntry = FindEntry(uiId);
    if (pEntry == nullptr)
        return;
    // Taken out of the entry first, since pEntry must not be used after Delete. The recording goes
    // before the record, which supplies its path.
    IHistoryRecord* pRecord = pEntry->record;
    if (bDeleteRecording && pEntry->kind == THistoryEntry::kCall)
        DeleteRecording(*static_cast<ICallRecord*>(pRecord));
    m_entries->Delete(uiId);
    delete pRecord;
}

void CHistoryStore::Clear(bool bDeleteRecordings)
{
    CFrameworkLock lock;
    // What a load had not read yet goes unread.
    EndLoad();
    m_uiLoadedEnd = 0;
    uint32_t uiId = 0;
    THistoryEntry* pEntry = nullptr;
    if (bDeleteRecordings) {
        for (int32_t iFound = m_entries->GetFirst(uiId, pEntry); iFound != 0;
             iFound = m_entries->GetNext(uiId, pEntry)) {
            if (pEntry->kind == THistoryEntry::kCall)
                DeleteRecording(*static_cast<ICallRecord*>(pEntry->record));
        }
    }
    // The whole table goes aside at once.
    if (m_entries->GetCount() > 0) {
        // Takes the same time for any number of entries, as FreeSome deletes the records later.
        // Until then pointers to them stay valid, though their ids no longer find them.
        m_removed.push_back(std::move(m_entries));
        m_entries = std::make_unique<TEntries>(eMemDbsReplace);
    }
    // Ids start again at 0, so one remembered from before may name a different entry afterwards.
    m_uiNextId = 0;
}

// Deletes at most uiRecords records, beginning with the table set aside last, and returns whether
// a table is left, so the work can be spread over several calls.
bool CHistoryStore::FreeSome(size_t uiRecords)
{
    CFrameworkLock lock;
    while (uiRecords > 0 && !m_removed.empty()) {
        TEntries& entries = *m_removed.back();
        uint32_t uiId = 0;
        THistoryEntry* pEntry = nullptr;
        // With 3 records in this table and a limit of 5, the table is emptied and dropped, and the
        // next one may lose 2. The record is deleted first, because its pointer goes with the
        // entry.
        for (; uiRecords > 0 && entries.GetFirst(uiId, pEntry) != 0; --uiRecords) {
            delete pEntry->record;
            entries.Delete(uiId);
        }
        if (entries.GetCount() == 0)
            m_removed.pop_back();
    }
    return !m_removed.empty();
}

void CHistoryStore::DeleteEntry(uint32_t uiId)
{
    CFrameworkLock lock;
    RemoveEntry(uiId, true);
}

int32_t CHistoryStore::GetEntryKind(uint32_t uiId)
{
    CFrameworkLock lock;
    const THistoryEntry* pEntry = FindEntry(uiId);
    // Kinds are indexes into kTypeNames, so -1 cannot be one of them.
    return pEntry ? pEntry->kind : -1;
}

bool CHistoryStore::GetEntry(uint32_t uiId, THistoryEntry& entry)
{
    CFrameworkLock lock;
    const THistoryEntry* pEntry = FindEntry(uiId);
    if (pEntry == nullptr)
        return false;
    // The copy's record pointer still belongs to the store and must not be deleted by the caller.
    entry = *pEntry;
    return true;
}

ICallRecord* CHistoryStore::GetCall(uint32_t uiId)
{
    return GetRecord<ICallRecord>(uiId, THistoryEntry::kCall);
}

TQueuedMessage* CHistoryStore::GetQueuedMessage(uint32_t uiId)
{
    return GetRecord<TQueuedMessage>(uiId, THistoryEntry::kQueuedMessage);
}

TSmsRecord* CHistoryStore::GetSms(uint32_t uiId)
{
    return GetRecord<TSmsRecord>(uiId, THistoryEntry::kSms);
}

IHistoryRecord* CHistoryStore::GetClick2Call(uint32_t uiId)
{
    return GetRecord<IHistoryRecord>(uiId, THistoryEntry::kClick2Call);
}

TSmsRecord* CHistoryStore::FindSmsByGuid(const std::string& sGuid)
{
    CFrameworkLock lock;
    FinishLoad();
    uint32_t uiId = 0;
    THistoryEntry* pEntry = nullptr;
    for (int32_t iFound = m_entries->GetFirst(uiId, pEntry); iFound != 0; iFound = m_entries->GetNext(uiId, pEntry)) {
        if (pEntry->kind != THistoryEntry::kSms)
            continue;
        auto* pSms = static_cast<TSmsRecord*>(pEntry->record);
        // Should a guid occur twice, the first one in the order of the walk is returned.
        if (EqualsIgnoringAsciiCase(pSms->guid, sGuid))
            return pSms;
    }
    return nullptr;
}

TQueuedMessage* CHistoryStore::FindUnreadQueuedMessage(uint32_t& uiId)
{
    CFrameworkLock lock;
    FinishLoad();
    // Walking with a separate variable leaves the caller's uiId untouched when nothing is found.
    uint32_t uiWalk = 0;
    THistoryEntry* pEntry = nullptr;
    for (int32_t iFound = m_entries->GetFirst(uiWalk, pEntry); iFound != 0;
         iFound = m_entries->GetNext(uiWalk, pEntry)) {
        if (pEntry->kind != THistoryEntry::kQueuedMessage)
            continue;
        auto* pMessage = static_cast<TQueuedMessage*>(pEntry->record);
        if (!pMessage->read) {
            uiId = uiWalk;
            return pMessage;
        }
    }
    return nullptr;
}

void CHistoryStore::MarkQueuedMessageRead(uint32_t uiId)
{
    CFrameworkLock lock;
    // Null for an entry of another kind too, so a wrong id neither changes nor saves anything.
    TQueuedMessage* pMessage = GetQueuedMessage(uiId);
    if (pMessage == nullptr)
        return;
    pMessage->read = true;
    Save();
}

bool CHistoryStore::GetFirst(uint32_t& uiId)
{
    CFrameworkLock lock;
    FinishLoad();
    THistoryEntry* pEntry = nullptr;
    return m_entries->GetFirst(uiId, pEntry) != 0;
}

bool CHistoryStore::GetNext(uint32_t& uiId)
{
    CFrameworkLock lock;
    // BeginLoad may have run since GetFirst, so each step makes sure that the load is finished.
    FinishLoad();
    THistoryEntry* pEntry = nullptr;
    return m_entries->GetNext(uiId, pEntry) != 0;
}

bool CHistoryStore::GetEntryTime(uint32_t uiId, int64_t& iTime)
{
    CFrameworkLock lock;
    const THistoryEntry* pEntry = FindEntry(uiId);
    if (pEntry == nullptr)
        return false;
    iTime = pEntry->time;
    return true;
}

int CHistoryStore::CountEntries(int32_t iKind)
{
    CFrameworkLock lock;
    FinishLoad();
    int iCount = 0;
    uint32_t uiId = 0;
    THistoryEntry* pEntry = nullptr;
    for (int32_t iFound = m_entries->GetFirst(uiId, pEntry); iFound != 0; iFound = m_entries->GetNext(uiId, pEntry))
        if (pEntry->kind == iKind)
            ++iCount;
    return iCount;
}

bool CHistoryStore::CollectVoiceMails(VoiceMailList* pList, bool bIncludeNew, bool bIncludeHeard)
{
    CFrameworkLock lock;
    FinishLoad();
    bool bAny = false;
    uint32_t uiId = 0;
    THistoryEntry* pEntry = nullptr;
    for (int32_t iFound = m_entries->GetFirst(uiId, pEntry); iFound != 0; iFound = m_entries->GetNext(uiId, pEntry)) {
        if (pEntry->kind != THistoryEntry::kCall)
            continue;
        auto* pCall = static_cast<ICallRecord*>(pEntry->record);
        std::string sPath;
        // A call counts only while its file exists, so one whose recording has gone from disk
        // drops out without a change to its entry.
        if (!pCall->GetRecordingFile(&sPath))
            continue;
        const bool bNew = pCall->HasNewVoiceMail();
        // Both flags let every recording through, neither lets none. With bIncludeNew alone, a
        // heard message has bNew false and is skipped.
        if (!((bIncludeNew && bIncludeHeard) || (bIncludeNew && bNew) || (bIncludeHeard && !bNew)))
            continue;
        bAny = true;
        // Without a list the question is only whether there is a match, so the first one ends the
        // walk.
        if (pList == nullptr)
            return true;
        pList->Insert(uiId, static_cast<uint32_t>(pEntry->time), sPath);
    }
    return bAny;
}

void CHistoryStore::MarkVoiceMailHeard(uint32_t uiId)
{
    CFrameworkLock lock;
    ICallRecord* pCall = GetCall(uiId);
    // Asked first, so that a message already heard does not cause the whole file to be written
    // again.
    if (pCall == nullptr || !pCall->HasNewVoiceMail())
        return;
    pCall->SetNewVoiceMail(false);
    Save();
}

} // namespace Zeq::Ng

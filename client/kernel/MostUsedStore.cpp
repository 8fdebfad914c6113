/*
 * Counts how often and when each destination was called or sent an SMS, ranks destinations by
 * total use and stores them in a text file per user. The store owns its entries through a key
 * table; the ranking map and the match-key index hold plain pointers to the same entries, so
 * inserts, count changes and deletes go through InsertEntry, Rerank and DeleteEntry to keep the
 * three in step. SetUserName has to come before Load or Save, as the file path depends on it. A
 * use or removal rewrites the whole file, unless BeginUses is holding uses back.
 */
#include "client/kernel/MostUsedStore.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <time.h>
#include <memory>

#include "client/stores/FileNameEncoding.h"
#include "client/stores/TextFileLines.h"
#include "countries/PhoneNumber.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace Zeq::Ng {

namespace {

constexpr std::string_view kSeparator = "----------";
// The tags end in '=', so LASTUSED= does not match a LASTUSEDSMS= line and the order of the tests
// in ReadRecords does not matter.
constexpr std::string_view kDestinationTag = "DESTINATION=";
constexpr std::string_view kTypeTag = "DESTINATIONTYPE=";
constexpr std::string_view kLastUsedTag = "LASTUSED=";
constexpr std::string_view kCountTag = "USAGECOUNT=";
constexpr std::string_view kLastUsedSmsTag = "LASTUSEDSMS=";
constexpr std::string_view kCountSmsTag = "USAGECOUNTSMS=";
constexpr std::string_view kVersionTag = "FILEVERSION=";
// Years before this cannot stand in the file's times.
constexpr int kFirstYear = 1980;

// The sum is made in 64 bits and capped: 4294967295 calls and 1 SMS stay at 4294967295, where a
// 32-bit sum would wrap to 0 and drop the entry to the bottom of the ranking.
uint32_t TotalOf(const TMostUsedEntry& entry)
{
    const uint64_t uiTotal = uint64_t(entry.uiUsageCount) + entry.uiUsageCountSms;
    return uiTotal > UINT32_MAX ? UINT32_MAX : uint32_t(uiTotal);
}

std::string FormatLocalTime(int64_t tTime)
{
    const time_t tValue = static_cast<time_t>(tTime);
    struct tm local {};
    // A time that cannot be converted prints as 1900-01-00 00:00:00; ParseLocalTime refuses its
    // day 0 when the file is read again.
    if (::localtime_r(&tValue, &local) == nullptr)
        local = {};
    // A save writes two times for every entry: digits are put in place
    // rather than through the formatter where the year has four.
    const int iYear = local.tm_year + 1900;
    // The month may be at most 98 because 1 is added before it is put into two digits.
    if (iYear >= 0 && iYear <= 9999 && local.tm_mon >= 0 && local.tm_mon <= 98 && local.tm_mday >= 0
        && local.tm_mday <= 99 && local.tm_hour >= 0 && local.tm_hour <= 99 && local.tm_min >= 0
        && local.tm_min <= 99 && local.tm_sec >= 0 && local.tm_sec <= 99) {
        std::string sText = "0000-00-00 00:00:00";
        // Fills digits from right to left, uiEnd being the index of the last one: put(6, 7, 2)
        // writes '7' at 6 and '0' at 5.
        const auto put = [&sText](size_t uiEnd, int iValue, int iDigits) {
            for (int i = 0; i < iDigits; ++i, iValue /= 10)
                sText[uiEnd - static_cast<size_t>(i)] = static_cast<char>('0' + iValue % 10);
        };
        put(3, iYear, 4);
        put(6, local.tm_mon + 1, 2);
        put(9, local.tm_mday, 2);
        put(12, local.tm_hour, 2);
        put(15, local.tm_min, 2);
        put(18, local.tm_sec, 2);
        return sText;
    }
    char szText[64];
    std::snprintf(szText, sizeof(szText), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return szText;
}

// The zone localtime_r turns times into local ones with, as the C library
// names it after loading it.
std::string LocalZoneTag()
{
    const time_t tNow = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&tNow, &local);
    // Central European time gives CET/CEST/-3600/1 in summer and winter alike, so the switch to
    // daylight time alone does not make FormatFile build every record again.
    return std::string(tzname[0]) + '/' + tzname[1] + '/' + std::to_string(timezone) + '/'
        + std::to_string(daylight);
}

// "%d-%d-%d %d:%d:%d" as the local time; years before 1980 become 1980.
bool ParseLocalTime(std::string_view text, int64_t& tTime)
{
    int aiValues[6] = {};
    if (!ScanDateTime(text, aiValues))
        return false;
    // Raising the year, so that 1975-06-01 becomes 1980-06-01, also keeps real times clear of the
    // -1 with which mktime reports failure.
    int iYear = std::max(aiValues[0], kFirstYear);
    const int iMonth = aiValues[1];
    const int iDay = aiValues[2];
    if (iYear > 9999 || iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > 31 || aiValues[3] < 0 || aiValues[3] > 23
        || aiValues[4] < 0 || aiValues[4] > 59 || aiValues[5] < 0 || aiValues[5] > 60)
        return false;
    struct tm local {};
    local.tm_year = iYear - 1900;
    local.tm_mon = iMonth - 1;
    local.tm_mday = iDay;
    local.tm_hour = aiValues[3];
    local.tm_min = aiValues[4];
    local.tm_sec = aiValues[5];
    // A negative value lets mktime work out whether daylight time applied on that date; the file
    // does not record it.
    local.tm_isdst = -1;
    const time_t tValue = std::mktime(&local);
    // A day the month lacks (30 February) moves to another date.
    if (tValue == time_t(-1) || local.tm_mday != iDay || local.tm_mon != iMonth - 1)
        return false;
    // Written only on success: ReadRecords relies on the old value staying when the text is
    // refused.
    tTime = tValue;
    return true;
}

} // namespace

CMostUsedStore::CMostUsedStore(Platform::CRecursiveMutex& mutex)
    : m_mutex(mutex)
    , m_clock([] { return static_cast<int64_t>(std::time(nullptr)); })
{
}

CMostUsedStore::~CMostUsedStore()
{
    RemoveAll();
}

// Load reports read problems of one user's file to the guard, so a changed name resets it. Entries
// already in memory are left as they are.
void CMostUsedStore::SetUserName(const std::string& sUserName)
{
    if (sUserName != m_sUserName)
        m_guard.Reset();
    m_sUserName = sUserName;
}

// Besides building the path this creates the user's folder, so even a Load for a new user leaves
// the folder behind. Without a user name there is no path.
bool CMostUsedStore::GetFilePath(const std::string& sUserName, std::string& sPath) const
{
    if (sUserName.empty())
        return false;
    std::string sData;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::Data, sData, sError))
        return false;
    // The user's data folder: the name, '*' shown as '@', encoded.
    std::string sName = sUserName;
    std::replace(sName.begin(), sName.end(), '*', '@');
    std::string sFolder;
    if (!BuildPathInFolder(sData, "", sName, "", sFolder) || !Platform::CreateFolders(sFolder, sError))
        return false;
    sPath = sFolder + "/" + kFileName;
    return true;
}

void CMostUsedStore::Load()
{
    std::string sPath;
    if (!GetFilePath(m_sUserName, sPath))
        return;
    std::string sError;
    const EFileRead eRead = ReadStoredFile(sPath, sError);
    // A missing file is normal for a user who has no uses yet, so the guard hears nothing of it.
    if (eRead == EFileRead::eMissing)
        return;
    // The next save keeps the file aside and says why.
    if (eRead != EFileRead::eWhole)
        m_guard.SetReadProblem(sError);
}

// Unlike Load, this takes any path and does not tell the guard about problems; the caller gets the
// text in sError.
bool CMostUsedStore::ReadFile(const std::string& sPath, std::string& sError)
{
    return ReadStoredFile(sPath, sError) == EFileRead::eWhole;
}

// The first version line decides, wherever it stands in the content. Content without one counts as
// version 1.
int32_t CMostUsedStore::ReadFileVersion(std::string_view content)
{
    for (CTextFileLines lines(content); lines.Next();) {
        if (HasTagIgnoringCase(lines.Line(), kVersionTag))
            return ReadDecimalLikeAtoi(lines.Line().substr(kVersionTag.size()));
    }
    return 1;
}

CMostUsedStore::EFileRead CMostUsedStore::ReadStoredFile(const std::string& sPath, std::string& sError)
{
    struct stat info {};
    // Only ENOENT counts as missing; after any other failure the read below is still tried. lstat
    // does not follow links, so a link to a file that is gone is treated as present.
    if (::lstat(sPath.c_str(), &info) != 0 && errno == ENOENT) {
        sError = "no file";
        return EFileRead::eMissing;
    }
    std::string sContent;
    if (!Platform::ReadWholeFile(sPath, sContent, sError, kMaxFileBytes))
        return EFileRead::eUnreadable;
    return ReadRecords(sContent, sError);
}

bool CMostUsedStore::ReadContent(std::string_view content, std::string& sError)
{
    return ReadRecords(content, sError) == EFileRead::eWhole;
}

// Another version is refused before any record is taken. Otherwise records are inserted as they
// are read, on top of those already in the table, and stay there even when a later line makes the
// result eProblems.
CMostUsedStore::EFileRead CMostUsedStore::ReadRecords(std::string_view sContent, std::string& sError)
{
    const int32_t iVersion = ReadFileVersion(sContent);
    if (iVersion != kFileVersion) {
        sError = "file version " + std::to_string(iVersion) + " is not read";
        return EFileRead::eOtherVersion;
    }
    sError.clear();
    // Keeps the first problem only; later ones still leave the result at eProblems.
    auto problem = [&](size_t uiLine, const std::string& sText) {
        if (sError.empty())
            sError = "line " + std::to_string(uiLine) + ": " + sText;
    };
    auto pPending = std::make_unique<TEntry>();
    // Both times start at the present, which is what an entry keeps when its time lines are absent
    // or cannot be read.
    auto fresh = [&] {
        pPending = std::make_unique<TEntry>();
        pPending->data.tLastUsed = pPending->data.tLastUsedSms = m_clock();
    };
    fresh();
    bool bRefused = false;
    CTextFileLines lines(sContent);
    while (lines.Next()) {
        const std::string_view line = lines.Line();
        TMostUsedEntry& data = pPending->data;
        if (HasTagIgnoringCase(line, kDestinationTag)) {
            // Names of older versions are Windows-1252.
            data.sDestination = Platform::AnsiToUtf8(line.substr(kDestinationTag.size()));
        } else if (HasTagIgnoringCase(line, kTypeTag)) {
            // A number out of range is reported, but the record is still stored when its separator
            // comes.
            if (!ReadUnsigned32(line.substr(kTypeTag.size()), data.uiDestinationType))
                problem(lines.Number(), "destination type out of range");
        } else if (HasTagIgnoringCase(line, kLastUsedTag)) {
            // A time that cannot be read is skipped: the entry keeps the time
            // it was made, and the file is not damaged for it.
            ParseLocalTime(line.substr(kLastUsedTag.size()), data.tLastUsed);
        } else if (HasTagIgnoringCase(line, kCountTag)) {
            if (!ReadUnsigned32(line.substr(kCountTag.size()), data.uiUsageCount))
                problem(lines.Number(), "usage count out of range");
        } else if (HasTagIgnoringCase(line, kLastUsedSmsTag)) {
            ParseLocalTime(line.substr(kLastUsedSmsTag.size()), data.tLastUsedSms);
        } else if (HasTagIgnoringCase(line, kCountSmsTag)) {
            if (!ReadUnsigned32(line.substr(kCountSmsTag.size()), data.uiUsageCountSms))
                problem(lines.Number(), "SMS count out of range");
        } else if (line.size() == kSeparator.size() && HasTagIgnoringCase(line, kSeparator)) {
            // Every separator ends a record: values never carry into the next.
            if (!data.sDestination.empty()) {
                // Tested here although InsertEntry tests it too, because InsertEntry would drop
                // the record without a word for sError.
                if (!CEntryKey::IsStorable({data.sDestination, data.uiDestinationType})) {
                    problem(lines.Number(), "destination longer than 40 characters or holding a zero byte");
                    bRefused = true;
                } else {
                    // InsertEntry takes over ownership, so the pointer has to be released before
                    // the call.
                    TEntry* pEntry = pPending.release();
                    InsertEntry(pEntry);
                    // Stamps are given in file order, so of two records with equal totals the
                    // later one ranks higher.
                    Rerank(pEntry);
                }
            }
            fresh();
        }
    }
    // A record that no separator ends is not taken.
    if (!pPending->data.sDestination.empty())
        problem(lines.Number(), "record not closed by a separator");
    if (bRefused || !sError.empty())
        return EFileRead::eProblems;
    return EFileRead::eWhole;
}

// Returns false without a user name, when the guard forbids writing or when the file cannot be
// written; the entries in memory stay as they are in each case.
bool CMostUsedStore::Save()
{
    // Every save writes every entry, so held uses are in this one.
    m_bUsesUnsaved = false;
    std::string sPath;
    if (m_sUserName.empty() || !GetFilePath(m_sUserName, sPath))
        return false;
    std::string sError;
    std::string sLog;
    // The guard is asked before the writer opens the file, and what it has to say is logged even
    // when it allows the save.
    const bool bMayWrite = m_guard.PrepareSave(sPath, sLog);
    if (!sLog.empty())
        CZeqBase::GetInstance().Log("CMostUsedStore::Save - %s", sLog.c_str());
    if (!bMayWrite)
        return false;
    Platform::CAtomicFileWriter writer;
    if (!writer.Open(sPath, sError) || !writer.Write(FormatFile(), sError))
        return false;
    OnFileWritten();
    return writer.Commit(sError);
}

// Each entry keeps its finished record text, so a save after one use formats one record and copies
// the rest. An empty text means it has to be made; code that changes an entry's data must clear
// it.
std::string CMostUsedStore::FormatFile()
{
    // Texts made in another zone would write other local times.
    const std::string sZone = LocalZoneTag();
    const bool bNewZone = sZone != m_sRecordZone;
    m_sRecordZone = sZone;
    std::string sText;
    // The size of the last file is a good guess for this one and spares the text from growing step
    // by step.
    sText.reserve(m_uiFileBytes);
    // ReadRecords accepts only kFileVersion, so the number written here has to change together
    // with it.
    sText = "FILEVERSION=2\r\n----------\r\n";
    CEntryTable::TValue key;
    TEntry* pEntry = nullptr;
    for (int32_t r = m_entries.GetFirst(key, pEntry); r != 0; r = m_entries.GetNext(key, pEntry)) {
        if (bNewZone || pEntry->sRecordText.empty())
            pEntry->sRecordText = FormatRecord(pEntry->data);
        sText += pEntry->sRecordText;
    }
    m_uiFileBytes = sText.size();
    return sText;
}

// The reader takes the value lines in any order, but the separator must come last, since it is
// what stores the record. The tags spelled here must match the constants used for reading.
std::string CMostUsedStore::FormatRecord(const TMostUsedEntry& data)
{
    std::string sText;
    sText.append("DESTINATION=").append(data.sDestination).append("\r\n");
    sText.append("DESTINATIONTYPE=").append(std::to_string(data.uiDestinationType)).append("\r\n");
    sText.append("LASTUSED=").append(FormatLocalTime(data.tLastUsed)).append("\r\n");
    sText.append("USAGECOUNT=").append(std::to_string(data.uiUsageCount)).append("\r\n");
    sText.append("LASTUSEDSMS=").append(FormatLocalTime(data.tLastUsedSms)).append("\r\n");
    sText.append("USAGECOUNTSMS=").append(std::to_string(data.uiUsageCountSms)).append("\r\n");
    sText.append("----------\r\n");
    return sText;
}

// Type 0 is compared as a phone number as dialled from the given country, so different spellings
// can find one entry; other types are looked up by their key alone. The store keeps ownership of
// the result, which is valid until that entry is deleted.
CMostUsedStore::TEntry* CMostUsedStore::FindEntry(
    const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType)
{
    CEntryTable::TValue key {sDestination, uiType};
    if (!CEntryKey::IsStorable(key))
        return nullptr;
    TEntry* pEntry = nullptr;
    if (uiType != 0)
        return m_entries.Get(key, pEntry) != 0 ? pEntry : nullptr;
    // Two numbers are the same exactly when both have a match key and the
    // keys are equal; without a key of its own the text matches none.
    std::string sKey;
    if (GetPhoneNumberMatchKey(sDestination, country, sKey)) {
        if (TEntry* pMatch = FindByMatchKey(sKey, country))
            return pMatch;
    }
    // A text that is no valid number is still the entry stored under it.
    return m_entries.Get(key, pEntry) != 0 ? pEntry : nullptr;
}

// The index is built on first need and holds the keys for one country at a time. Asking for
// another country rebuilds it from all entries.
CMostUsedStore::TEntry* CMostUsedStore::FindByMatchKey(const std::string& sKey, CVoipCommonTypes::ECountry country)
{
    if (!m_bMatchIndexMade || m_matchCountry != country) {
        m_matchIndex.clear();
        m_matchCountry = country;
        m_bMatchIndexMade = true;
        CEntryTable::TValue walk;
        TEntry* pEntry = nullptr;
        for (int32_t r = m_entries.GetFirst(walk, pEntry); r != 0; r = m_entries.GetNext(walk, pEntry))
            IndexMatchKey(pEntry);
    }
    // Several stored texts can share one match key. The one that sorts first is chosen, so the
    // answer does not depend on the order in which they were added.
    TEntry* pFirst = nullptr;
    const auto [begin, end] = m_matchIndex.equal_range(sKey);
    for (auto it = begin; it != end; ++it) {
        if (pFirst == nullptr
            || CompareMemDbsText(it->second->data.sDestination, pFirst->data.sDestination, true) < 0)
            pFirst = it->second;
    }
    return pFirst;
}

// The key is kept in the entry so that UnindexMatchKey can find the index element again without
// working it out anew.
void CMostUsedStore::IndexMatchKey(TEntry* pEntry)
{
    pEntry->sMatchKey.clear();
    if (pEntry->data.uiDestinationType == 0
        && GetPhoneNumberMatchKey(pEntry->data.sDestination, m_matchCountry, pEntry->sMatchKey))
        m_matchIndex.emplace(pEntry->sMatchKey, pEntry);
}

void CMostUsedStore::UnindexMatchKey(TEntry* pEntry)
{
    if (!m_bMatchIndexMade || pEntry->sMatchKey.empty())
        return;
    // Entries can share a key, so the pointer decides which element goes; erasing by key would
    // take the others out too.
    const auto [begin, end] = m_matchIndex.equal_range(pEntry->sMatchKey);
    for (auto it = begin; it != end; ++it) {
        if (it->second == pEntry) {
            m_matchIndex.erase(it);
            return;
        }
    }
}

bool CMostUsedStore::Find(
    const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType, TMostUsedEntry& entry)
{
    const TEntry* pEntry = FindEntry(sDestination, country, uiType);
    if (pEntry == nullptr)
        return false;
    entry = pEntry->data;
    return true;
}

uint32_t CMostUsedStore::AddCallUse(
    const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType)
{
    return AddUse(sDestination, country, uiType, false);
}

uint32_t CMostUsedStore::AddSmsUse(
    const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType)
{
    return AddUse(sDestination, country, uiType, true);
}

// A number that matches an entry stored under another spelling counts there, and the stored text
// stays. Returns the new count of the kind used, or 0 when the destination cannot be stored.
uint32_t CMostUsedStore::AddUse(
    const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType, bool bSms)
{
    const int64_t tNow = m_clock();
    TEntry* pEntry = FindEntry(sDestination, country, uiType);
    if (pEntry == nullptr) {
        pEntry = new TEntry;
        pEntry->data.sDestination = sDestination;
        pEntry->data.uiDestinationType = uiType;
        // Both times are set, so the kind not used yet also has a valid time to write to the file.
        pEntry->data.tLastUsed = pEntry->data.tLastUsedSms = tNow;
        // On failure InsertEntry has already deleted the entry, so it must not be touched again.
        if (!InsertEntry(pEntry))
            return 0;
    }
    uint32_t& uiCount = bSms ? pEntry->data.uiUsageCountSms : pEntry->data.uiUsageCount;
    (bSms ? pEntry->data.tLastUsedSms : pEntry->data.tLastUsed) = tNow;
    // A count at its top stays there rather than start again at 0.
    if (uiCount < UINT32_MAX)
        ++uiCount;
    // Without this FormatFile would write the old count and time again.
    pEntry->sRecordText.clear();
    // Needed even when the count is at its top: the new stamp puts the latest used ahead of others
    // with the same total.
    Rerank(pEntry);
    if (m_bHoldUses)
        m_bUsesUnsaved = true;
    else
        Save();
    return uiCount;
}

// Uses still change the entries and the ranking at once; only the writing waits for EndUses. This
// is a flag and not a counter, so the first EndUses ends the holding however many BeginUses came
// before.
void CMostUsedStore::BeginUses()
{
    m_bHoldUses = true;
}

// With nothing waiting there is nothing to write, and that counts as success. Another save made in
// the meantime has already taken the held uses along.
bool CMostUsedStore::EndUses()
{
    m_bHoldUses = false;
    return m_bUsesUnsaved ? Save() : true;
}

// True says that an entry was found and deleted, not that the file was written. The file is saved
// at once, also while uses are held.
bool CMostUsedStore::Remove(const std::string& sDestination, CVoipCommonTypes::ECountry country, uint32_t uiType)
{
    TEntry* pEntry = FindEntry(sDestination, country, uiType);
    if (pEntry == nullptr)
        return false;
    DeleteEntry(pEntry);
    Save();
    return true;
}

bool CMostUsedStore::Clear()
{
    RemoveAll();
    return Save();
}

// Works on memory only. The destructor calls this too, so a save in here would replace the user's
// file with an empty list; Clear does its own saving.
void CMostUsedStore::RemoveAll()
{
    CEntryTable::TValue key;
    TEntry* pEntry = nullptr;
    // Starts from the first entry each time, because the one just found is deleted. The two maps
    // point to freed entries until they are cleared below, so nothing may look into them within
    // the loop.
    while (m_entries.GetFirst(key, pEntry) != 0) {
        m_entries.Delete(key);
        delete pEntry;
    }
    m_ranking.clear();
    m_matchIndex.clear();
    m_bMatchIndexMade = false;
}

// Takes ownership of the entry in both outcomes. The entry is not ranked yet: the caller has to
// call Rerank, or GetFirstRanked and GetNextRanked will not find it.
bool CMostUsedStore::InsertEntry(TEntry* pEntry)
{
    const CEntryTable::TValue key {pEntry->data.sDestination, pEntry->data.uiDestinationType};
    if (!CEntryKey::IsStorable(key)) {
        delete pEntry;
        return false;
    }
    // A second record of one destination replaces the first in both tables.
    TEntry* pOld = nullptr;
    if (m_entries.Get(key, pOld) != 0)
        DeleteEntry(pOld);
    m_entries.Insert(key, pEntry, eMemDbsTail);
    // When no index exists yet, the next FindByMatchKey builds it from the table and picks this
    // entry up.
    if (m_bMatchIndexMade)
        IndexMatchKey(pEntry);
    return true;
}

// The rank, match key and table key are all read from the entry, so it has to leave the three
// containers before it is freed.
void CMostUsedStore::DeleteEntry(TEntry* pEntry)
{
    Unrank(pEntry);
    UnindexMatchKey(pEntry);
    m_entries.Delete({pEntry->data.sDestination, pEntry->data.uiDestinationType});
    delete pEntry;
}

void CMostUsedStore::Rerank(TEntry* pEntry)
{
    Unrank(pEntry);
    // The entry remembers the total it was ranked with, so Unrank can find its place after the
    // counts have changed. The stamp keeps entries with equal totals apart as map keys.
    pEntry->rank = {TotalOf(pEntry->data), m_uiNextRankStamp++};
    m_ranking.emplace(std::pair(pEntry->rank.uiTotal, pEntry->rank.uiStamp), pEntry);
    pEntry->bRanked = true;
}

void CMostUsedStore::Unrank(TEntry* pEntry)
{
    // A new entry is not in the ranking, and erasing by its unset rank could hit another entry.
    if (!pEntry->bRanked)
        return;
    pEntry->bRanked = false;
    m_ranking.erase(std::pair(pEntry->rank.uiTotal, pEntry->rank.uiStamp));
}

bool CMostUsedStore::GetFirstRanked(TRankPosition& position, TMostUsedEntry& entry)
{
    if (m_ranking.empty())
        return false;
    // The map sorts upwards by total and then stamp, so the last element has the most uses and,
    // among equals, the latest stamp.
    const TEntry* pEntry = m_ranking.rbegin()->second;
    position = pEntry->rank;
    entry = pEntry->data;
    return true;
}

// From position (5, 12) the search finds the first key not below it, and the step back gives the
// next lower one, such as (5, 9) or (3, 20). The position is a plain value, so the walk survives
// changes between calls; an entry used meanwhile moves up and is not met below.
bool CMostUsedStore::GetNextRanked(TRankPosition& position, TMostUsedEntry& entry)
{
    // The entry below the position, also when the one there has gone.
    auto it = m_ranking.lower_bound(std::pair(position.uiTotal, position.uiStamp));
    if (it == m_ranking.begin())
        return false;
    const TEntry* pEntry = (--it)->second;
    position = pEntry->rank;
    entry = pEntry->data;
    return true;
}

} // namespace Zeq::Ng

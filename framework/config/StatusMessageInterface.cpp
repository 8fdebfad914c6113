/*
 * Passes a process's status reports to a status server and keeps a cache of the latest report per
 * origin, code and key values. SendStatusMessage copies a report into a queue record. RunOnce,
 * normally looped by the update thread, takes records out and HandleRecord decides for each
 * whether it is filed, logged and sent; when the queue is empty, RepeatPass deals with unattended
 * reports instead. OnConnected sends the cache again, and packets from the server can queue a
 * clear or ask for open problems. Init has to succeed before reports are accepted, and packets are
 * encoded into one shared buffer, so each must be sent before the next is encoded.
 */
#include "framework/config/StatusMessageInterface.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"

#include <cstdarg>
#include <ctime>
#include <unistd.h>

namespace Zeq::Ng::Fcr {
namespace {

// Longest computer name, own or concerning, that goes into a record. Longer names are cut, not
// refused.
constexpr size_t kMaxName = 39;
constexpr size_t kMaxApplicationName = 79;

// Counts bytes: with a limit of 39, a name of 45 bytes keeps its first 39 and one of exactly 39 is
// unchanged.
std::string Cut(const std::string& sText, size_t uiMax)
{
    return sText.size() > uiMax ? sText.substr(0, uiMax) : sText;
}

std::string LocalComputerName()
{
    // Zeroed, and gethostname is told of one byte less, so the text ends in NUL even when the host
    // name fills the whole space.
    char szName[256] = {};
    if (gethostname(szName, sizeof(szName) - 1) != 0 || szName[0] == 0) {
        return "?";
    }
    return Cut(szName, kMaxName);
}

// Default clock, in whole seconds since the epoch. The repeat interval and the lifetime of send
// ids are compared in this unit, so a clock given to the constructor must also count seconds.
int64_t SystemSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

// An empty clock function is replaced by the system time. The packet buffer gets its full size
// here, and the encoders are given that size as their limit.
CStatusMessageInterface::CStatusMessageInterface(IStatusLink& link, FClock clock)
    : m_link(link)
    , m_clock(clock ? std::move(clock) : FClock(&SystemSeconds))
    , m_sComputerName(LocalComputerName())
    , m_buffer(kStatusDataPacketBufferSize)
{
}

CStatusMessageInterface::~CStatusMessageInterface()
{
    Exit();
}

// A second call while initialised returns true and ignores the new settings. Without bStartThread
// nothing drains the queue until the caller runs RunOnce itself.
bool CStatusMessageInterface::Init(const TStatusSenderSettings& settings, bool bStartThread)
{
    if (m_bInitialised) {
        return true;
    }
    // Every packet names its process; without one the server could not tell senders apart.
    if (settings.iProcess == 0) {
        // Zero is also what HandleRecord reads as "not given" and replaces with this setting, so
        // it could not stand for a real process.
        return false;
    }
    m_settings = settings;
    // Must be reset before the thread starts: after an earlier Exit the flag is still true, and
    // RunOnce would return false on its first call.
    m_bStopping = false;
    m_queue.Init(10);
    if (bStartThread) {
        std::string sError;
        if (!m_thread.Start(
                "StatusMessageUpdate", [this] { UpdateThread(); }, sError)) {
            Log("::::CStatusMessageInterface::Init{%s} - Error %s creating Update thread!!!",
                m_settings.sServerAddress.c_str(), sError.c_str());
        }
    }
    // Set last, so reports sent while Init is still running are turned down. The thread may
    // already be looping by then, as RunOnce looks only at the stop flag.
    m_bInitialised = true;
    return true;
}

// Stops the thread, then drops send ids and queued records. The cache is not emptied, so a later
// Init on the same object carries on with the entries already filed.
void CStatusMessageInterface::Exit()
{
    // The exchange lets one caller through. Later calls, such as the destructor's after an
    // explicit Exit, return here.
    if (!m_bInitialised.exchange(false)) {
        return;
    }
    // Raised before the queue is stopped, so that a thread coming back from Get finds it set and
    // leaves its loop.
    m_bStopping = true;
    m_queue.Stop();
    if (m_thread.IsJoinable()) {
        // The update thread files under the framework lock; a caller holding it must let it finish.
        Synchronization::CFrameworkLockRelease release;
        m_thread.Join();
    }
    Synchronization::CFrameworkLock lock;
    m_sendIds.clear();
    TQueueRecord* pRecord = nullptr;
    // The queue holds raw pointers, so every record taken out here has to be deleted by hand. This
    // runs after the join, when the update thread no longer competes for them.
    while (m_queue.Get(pRecord, 0) == eBQ_DONE) {
        delete pRecord;
    }
}

void CStatusMessageInterface::UpdateThread()
{
    while (RunOnce(kIdleWaitMs)) { }
}

// The line is formatted here first, cut at 4095 characters, and handed on as an argument of "%s".
// Percent signs inside status text are therefore not read as format directives a second time.
void CStatusMessageInterface::Log(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    char szLine[4096];
    std::vsnprintf(szLine, sizeof(szLine), pszFormat, args);
    va_end(args);
    LogTrace::CLogTrace::GetInstance().Log("%s", szLine);
}

// The message is emptied whether or not it was accepted, so the caller must fill it anew for the
// next report. An argument of 0, a null name or a concerning instance of -1 means "not given" and
// falls back to the message or the settings; an empty name that is not null is used as it stands.
// True says that the sender was initialised, not that anything was transmitted.
bool CStatusMessageInterface::SendStatusMessage(CStatusMessage& message, int32_t iInstance,
    const char* pszConcerningComputerName, int32_t iConcerningProcess, int32_t iConcerningInstance,
    bool bForce, bool bLog, int64_t i64Time)
{
    if (!m_bInitialised) {
        message.Clear();
        return false;
    }
    // Empty computer name and process 0 stand for this sender; HandleRecord fills them in.
    QueueRecord(message, std::string(), 0, iInstance == 0 ? m_settings.iInstance : iInstance,
        pszConcerningComputerName != nullptr ? pszConcerningComputerName : message.ConcerningComputerName,
        iConcerningProcess != 0 ? iConcerningProcess : message.ConcerningProcess,
        iConcerningInstance != -1 ? iConcerningInstance : message.ConcerningInstance, false, bForce, bLog,
        i64Time != 0 ? i64Time : Now(), m_settings.sApplicationName);
    message.Clear();
    return true;
}

// Works on a deep copy, so the caller may clear or reuse its message at once. The concerning
// values are separate parameters because CopyFrom leaves them out of the copy.
void CStatusMessageInterface::QueueRecord(const CStatusMessage& message, std::string sComputerName,
    int32_t iProcess, int32_t iInstance, std::string sConcerningComputerName, int32_t iConcerningProcess,
    int32_t iConcerningInstance, bool bClear, bool bForce, bool bLog, int64_t i64Time,
    std::string sApplicationName)
{
    auto pRecord = std::make_unique<TQueueRecord>();
    pRecord->pMessage = std::make_unique<CStatusMessage>(message.Code, message.StatusType);
    if (message.StatusType == CStatusMessage::eOk) {
        // An Ok travels with the key fields only: they name what it clears.
        for (const auto& field : message.GetFields()) {
            if (field.IsKey != 0) {
                pRecord->pMessage->AddField(
                    field.FieldType, field.FieldCode, field.Value.data(), field.GetLength(), true);
            }
        }
    } else {
        pRecord->pMessage->CopyFrom(message);
    }
    pRecord->sComputerName = Cut(sComputerName, kMaxName);
    pRecord->iProcess = iProcess;
    pRecord->iInstance = iInstance;
    pRecord->sConcerningComputerName = Cut(sConcerningComputerName, kMaxName);
    pRecord->iConcerningProcess = iConcerningProcess;
    pRecord->iConcerningInstance = iConcerningInstance;
    pRecord->bClear = bClear;
    pRecord->bForce = bForce;
    pRecord->bLog = bLog;
    pRecord->i64Time = i64Time;
    pRecord->sApplicationName = Cut(sApplicationName, kMaxApplicationName);
    // Ownership passes to the queue only when Put succeeds; otherwise the record is still ours and
    // is deleted here.
    TQueueRecord* pRaw = pRecord.release();
    if (m_queue.Put(pRaw) != eBQ_DONE) {
        delete pRaw;
    }
}

// One step of the update loop; false ends it. The wait for a record happens before the framework
// lock is taken, so an idle thread does not keep others from it. RepeatPass runs only when the
// wait ends with an empty queue, so a steady flow of records puts it off.
bool CStatusMessageInterface::RunOnce(uint32_t uiWaitMs)
{
    if (m_bStopping) {
        return false;
    }
    TQueueRecord* pRaw = nullptr;
    const uint32_t uiResult = m_queue.Get(pRaw, static_cast<int32_t>(uiWaitMs));
    if (uiResult == eBQ_DONE) {
        std::unique_ptr<TQueueRecord> pRecord(pRaw);
        Synchronization::CFrameworkLock lock;
        HandleRecord(*pRecord);
    } else if (uiResult == eBQ_EMPTY) {
        Synchronization::CFrameworkLock lock;
        RepeatPass();
    }
    return !m_bStopping;
}

// Runs under the framework lock taken by RunOnce. The first switch compares the record with a
// cached entry of the same key, the second applies rules that hold with or without such an entry,
// and then the record is filed, logged and sent as the three flags say.
void CStatusMessageInterface::HandleRecord(TQueueRecord& record)
{
    if (record.sComputerName.empty()) {
        record.sComputerName = m_sComputerName;
    }
    if (record.iProcess == 0) {
        record.iProcess = m_settings.iProcess;
    }
    CStatusMessage& message = *record.pMessage;
    // The key text holds the key values but not their field codes: values "a" and "b" give "a-b-"
    // whichever fields they came from. That is why the branches below still ask KeyFieldsMatch
    // after a hit.
    const TCacheKey key {record.iProcess, record.iInstance, message.Code, record.iConcerningProcess,
        record.iConcerningInstance, record.sComputerName + record.sConcerningComputerName,
        message.GetKeyText()};
    bool bFile = true;
    bool bSend = true;
    bool bLog = record.bLog;
    const int64_t i64Now = Now();
    auto it = m_cache.find(key);
    if (it != m_cache.end()) {
        TCacheEntry& entry = it->second;
        // Updates the entry in place, so it keeps the time and repeat counters it was filed with.
        // Filing further down would replace the whole entry and start these afresh.
        const auto take = [&] {
            entry.message.CopyFrom(message);
            entry.i64LastSent = i64Now;
            bFile = false;
        };
        switch (message.StatusType) {
        case CStatusMessage::eOk:
            // A clear is tested before bForce and is never dropped as a duplicate: it turns a
            // matching entry into an Ok and is still sent.
            if (record.bClear) {
                if (entry.message.KeyFieldsMatch(message)) {
                    take();
                }
            } else if (!record.bForce) {
                // An exact duplicate only refreshes the time; it is neither filed, logged nor sent
                // again.
                if (message.IsEqual(entry.message)) {
                    entry.i64LastSent = i64Now;
                    bFile = bSend = bLog = false;
                } else if (entry.message.KeyFieldsMatch(message)) {
                    take();
                }
            }
            break;
        case CStatusMessage::eError:
            if (!record.bForce) {
                if (message.IsEqual(entry.message)) {
                    entry.i64LastSent = i64Now;
                    // An error is updated in place only over an earlier error. Where the entry
                    // holds another type, such as an Ok, bFile stays true and the error is filed
                    // as a new occurrence with its own time.
                    bFile = bSend = bLog = false;
                } else if (entry.message.StatusType == CStatusMessage::eError
                    && entry.message.KeyFieldsMatch(message)) {
                    take();
                }
            }
            break;
        case CStatusMessage::eUnattended:
            if (entry.message.StatusType == CStatusMessage::eUnattended
                && entry.message.KeyFieldsMatch(message)) {
                // Counts how often the report came in. If 3 was the last count sent and no
                // completion has lowered it, the next two within the interval make it 4 and 5
                // unsent, and the first one after the interval goes out with 6. The unsent ones
                // can still be logged.
                entry.iRepeats = record.iRepeats != 0 ? record.iRepeats : entry.iRepeats + 1;
                if (i64Now - entry.i64LastSent < kRepeatIntervalSeconds) {
                    bSend = false;
                    entry.message.CopyFrom(message);
                } else {
                    entry.i64LastSent = i64Now;
                    record.iRepeats = entry.iRepeats;
                    entry.iRepeatsSent = entry.iRepeats;
                }
                bFile = false;
            }
            break;
        default:
            bFile = false;
            break;
        }
    }
    // Comes after the cache lookup because it overrules it: a ClearAll that was found in the cache
    // had bFile set to false above and is filed again here.
    switch (message.StatusType) {
    case CStatusMessage::eInfo:
    case CStatusMessage::eWatchDog:
    case CStatusMessage::eMaintenance:
        bFile = false;
        break;
    case CStatusMessage::eClearAll:
        // Queues an Ok for each matching error. This thread is also the one that reads the queue,
        // so those are handled after this record has been sent.
        ClearAllStatusMessages(record.sComputerName, record.iProcess, record.iInstance);
        bFile = true;
        break;
    default:
        break;
    }
    if (bFile) {
        TCacheEntry entry;
        entry.iProcess = record.iProcess;
        entry.iInstance = record.iInstance;
        entry.sComputerName = record.sComputerName;
        entry.sConcerningComputerName = record.sConcerningComputerName;
        entry.iConcerningProcess = record.iConcerningProcess;
        entry.iConcerningInstance = record.iConcerningInstance;
        entry.i64Time = record.i64Time;
        entry.message.CopyFrom(message);
        entry.i64LastSent = i64Now;
        // Replaces any entry under this key. The repeat counters are not taken from the record and
        // start at their defaults.
        m_cache[key] = std::move(entry);
    }
    if (bLog && record.iProcess == m_settings.iProcess && message.StatusType != CStatusMessage::eInfo) {
        Log("%s%s%s%s%s%s%s%s%s", "SendStatusMessage", "{", m_settings.sServerAddress.c_str(), "} - ",
            ("Process " + std::to_string(record.iProcess) + "{" + StatusNumberName(record.iProcess) + "}")
                .c_str(),
            ", ", ("Instance " + std::to_string(record.iInstance)).c_str(), ", ",
            message.ToText(",", false).c_str());
    }
    // With the link down, filed reports wait for SendCache on the next connection. Types that are
    // not filed, such as eInfo, are not sent later.
    if (!bSend || !m_link.IsConnected()) {
        return;
    }
    // Built from the record, not looked up in the cache, since some types are sent without being
    // filed.
    TCacheEntry sent;
    sent.iProcess = record.iProcess;
    sent.iInstance = record.iInstance;
    sent.sComputerName = record.sComputerName;
    sent.sConcerningComputerName = record.sConcerningComputerName;
    sent.iConcerningProcess = record.iConcerningProcess;
    sent.iConcerningInstance = record.iConcerningInstance;
    sent.message.CopyFrom(message);
    const std::string& sApplication
        = record.sApplicationName.empty() ? m_settings.sApplicationName : record.sApplicationName;
    const uint32_t uiLength
        = EncodeStatusPacket(eStatusPacket, sent, record.iRepeats, record.i64Time, true, sApplication);
    if (uiLength == 0) {
        return;
    }
    // Only unattended reports need to know what became of the send, as their count is lowered on
    // completion. The others pass id 0 and are not entered in m_sendIds.
    if (message.StatusType != CStatusMessage::eUnattended) {
        m_link.Send(m_buffer.data(), uiLength, 0);
        return;
    }
    const uint32_t uiSendId = ++m_uiSendId;
    // Entered before Send, so that a completion reported straight away finds its id. A refused
    // send takes it out again.
    m_sendIds[uiSendId] = TSendIdRecord {key, i64Now, record.iRepeats};
    if (!m_link.Send(m_buffer.data(), uiLength, uiSendId)) {
        m_sendIds.erase(uiSendId);
    }
    // Drops ids whose completion has not come within the lifetime, which keeps the table from
    // growing without end.
    std::erase_if(m_sendIds,
        [i64Now](const auto& entry) { return i64Now - entry.second.i64SendTime > kSendIdLifetimeSeconds; });
}

// Leaves the packet in m_buffer and returns its length, or 0 when encoding failed. The next encode
// overwrites it.
uint32_t CStatusMessageInterface::EncodeStatusPacket(uint32_t uiType, const TCacheEntry& entry,
    int32_t iRepeats, int64_t i64SendTime, bool bWithV4, const std::string& sApplicationName)
{
    TStatusDataPacket packet;
    packet.uiPacketType = uiType;
    TStatusElement element;
    element.bPresent = true;
    element.uiProcess = static_cast<uint32_t>(entry.iProcess);
    element.iInstance = entry.iInstance;
    element.uiRepeats = static_cast<uint32_t>(iRepeats);
    element.sComputerName = entry.sComputerName;
    element.sConcerningComputerName = entry.sConcerningComputerName;
    element.uiConcerningProcess = static_cast<uint32_t>(entry.iConcerningProcess);
    element.iConcerningInstance = entry.iConcerningInstance;
    element.message.CopyFrom(entry.message);
    // Copied before the send time is set, so the V4 element goes without it and only V5 carries
    // the time. HandleClearRequest makes the same distinction when it reads a packet.
    if (bWithV4) {
        packet.statusV4 = element;
    }
    element.i64SendTime = i64SendTime;
    packet.statusV5 = std::move(element);
    if (!sApplicationName.empty()) {
        packet.applicationName.bPresent = true;
        packet.applicationName.sApplicationName = sApplicationName;
    }
    uint32_t uiLength = 0;
    if (!EncodeStatusDataPacket(packet, m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), uiLength)) {
        return 0;
    }
    return uiLength;
}

// Looks for unattended entries not sent for longer than the interval. One with no new occurrences
// since its last send is erased, one with some is sent once with its count and then erased. While
// the link is down, entries with something to report are kept.
void CStatusMessageInterface::RepeatPass()
{
    const int64_t i64Now = Now();
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TCacheEntry& entry = it->second;
        if (entry.message.StatusType != CStatusMessage::eUnattended
            || i64Now - entry.i64LastSent <= kRepeatIntervalSeconds) {
            ++it;
            continue;
        }
        if (entry.iRepeatsSent >= entry.iRepeats) {
            it = m_cache.erase(it);
            continue;
        }
        if (!m_link.IsConnected()) {
            ++it;
            continue;
        }
        // Kept aside because the entry's counter is zeroed before the log line is written. The
        // send uses id 0, so no completion will lower the counter later.
        const int32_t iRepeats = entry.iRepeats;
        const uint32_t uiLength = EncodeStatusPacket(eStatusPacket, entry, iRepeats, entry.i64Time, true, {});
        entry.iRepeatsSent = 0;
        entry.iRepeats = 0;
        entry.i64LastSent = i64Now;
        if (uiLength != 0 && m_link.Send(m_buffer.data(), uiLength, 0)) {
            Log("CStatusMessageInterface::SendStatusMessage{%s} in 30 sec. - Repeating : {%d} - Transmitted "
                ": %s",
                m_settings.sServerAddress.c_str(), iRepeats,
                entry.message.ToNumberedText(",", false).c_str());
            it = m_cache.erase(it);
            continue;
        }
        ++it;
    }
}

// Called from HandleRecord with the framework lock already held, so the lock must allow the same
// thread to take it twice. Only errors from the same computer, process and instance are cleared.
void CStatusMessageInterface::ClearAllStatusMessages(
    const std::string& sComputerName, int32_t iProcess, int32_t iInstance)
{
    Synchronization::CFrameworkLock lock;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const TCacheEntry& entry = it->second;
        if (entry.message.StatusType != CStatusMessage::eError || entry.iProcess != iProcess
            || entry.iInstance != iInstance || Cut(entry.sComputerName, 40) != Cut(sComputerName, 40)) {
            ++it;
            continue;
        }
        CStatusMessage ok;
        ok.CopyFrom(entry.message);
        ok.StatusType = CStatusMessage::eOk;
        // Each error is answered by an Ok with its own key fields and filing time. The entry is
        // read for this call, so it may be erased only afterwards.
        QueueRecord(ok, entry.sComputerName, entry.iProcess, entry.iInstance, entry.sConcerningComputerName,
            entry.iConcerningProcess, entry.iConcerningInstance, true, true, true, entry.i64Time,
            std::string());
        it = m_cache.erase(it);
    }
}

// The log-on packet, which names process and instance, goes ahead of the cached reports.
void CStatusMessageInterface::OnConnected()
{
    Logon();
    SendCache();
}

void CStatusMessageInterface::Logon()
{
    TStatusDataPacket packet;
    packet.uiPacketType = eLogOnPacket;
    packet.logOn.bPresent = true;
    packet.logOn.sComputerName = m_sComputerName;
    packet.logOn.uiProcess = static_cast<uint32_t>(m_settings.iProcess);
    // Only the low byte is sent: 0x101 becomes 0x01 and -1 becomes 255.
    packet.logOn.uiLogonA = static_cast<uint32_t>(m_settings.iLogonA) & 0xFF;
    packet.logOn.uiLogonB = static_cast<uint32_t>(m_settings.iLogonB) & 0xFF;
    packet.logOn.iInstance = m_settings.iInstance;
    if (!m_settings.sApplicationName.empty()) {
        packet.applicationName.bPresent = true;
        packet.applicationName.sApplicationName = m_settings.sApplicationName;
    }
    uint32_t uiLength = 0;
    if (!EncodeStatusDataPacket(packet, m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), uiLength)) {
        Log("CStatusMessageInterface::Logon{%s} - Error encoding message", m_settings.sServerAddress.c_str());
        return;
    }
    m_link.Send(m_buffer.data(), uiLength, 0);
}

// Sends every cached entry with its original filing time. An entry that cannot be encoded or sent
// stays for the next connection, and i64LastSent is not touched, so repeat intervals run on from
// the earlier send.
void CStatusMessageInterface::SendCache()
{
    const char* pszAddress = m_settings.sServerAddress.c_str();
    Log("CStatusMessageInterface::SendCache{%s} - Start", pszAddress);
    Synchronization::CFrameworkLock lock;
    int32_t iCount = 0;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TCacheEntry& entry = it->second;
        const uint32_t uiLength
            = EncodeStatusPacket(eStatusPacket, entry, entry.iRepeats, entry.i64Time, true, {});
        if (uiLength == 0) {
            Log("CStatusMessageInterface::SendCache{%s} - Error encoding message", pszAddress);
            ++it;
            continue;
        }
        if (!m_link.Send(m_buffer.data(), uiLength, 0)) {
            ++it;
            continue;
        }
        ++iCount;
        Log("CStatusMessageInterface::SendStatusMessage{%s} - Repeating : {%d} - Transmitted : %s",
            pszAddress, entry.iRepeats, entry.message.ToNumberedText(",", false).c_str());
        if (entry.message.StatusType == CStatusMessage::eInfo) {
            it = m_cache.erase(it);
            continue;
        }
        if (entry.message.StatusType == CStatusMessage::eUnattended) {
            // Changed only after the packet and the log line have used the old count.
            entry.iRepeats = 1;
        }
        ++it;
    }
    Log("CStatusMessageInterface::SendCache{%s} - Stop - %d Messages transmitted", pszAddress, iCount);
}

// Reports the end of a send that was given an id. Length 0 means the packet did not go out, so the
// repeat count is left as it is and those occurrences remain to be reported.
void CStatusMessageInterface::AsyncSocketCallback(uint32_t uiSendId, uint32_t uiLength)
{
    const char* pszAddress = m_settings.sServerAddress.c_str();
    auto record = m_sendIds.find(uiSendId);
    if (record == m_sendIds.end()) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %u, but not found in Id "
            "CDatabase",
            pszAddress, uiSendId);
        return;
    }
    // A copy, because erasing the record would leave a reference dangling while the key and count
    // are still needed.
    const TSendIdRecord sent = record->second;
    m_sendIds.erase(record);
    if (uiLength == 0) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %u for a packet that is not "
            "transmitted(Connection down)",
            pszAddress, uiSendId);
        return;
    }
    // The entry may be gone by now, for instance erased by RepeatPass while the completion was on
    // its way.
    auto it = m_cache.find(sent.key);
    if (it == m_cache.end()) {
        Log("::AsyncSocketCallback{%s} - eSendBufferNotification: Received Id %u, but not found in cache "
            "CDatabase",
            pszAddress, uiSendId);
        return;
    }
    TCacheEntry& entry = it->second;
    // The id belonged to an unattended report, but the entry can have changed type since, for
    // example when an Ok with the same key fields took it over. Such an Ok is finished and leaves
    // the cache.
    switch (entry.message.StatusType) {
    case CStatusMessage::eOk:
    case CStatusMessage::eInfo:
    case CStatusMessage::eClearAll:
        m_cache.erase(it);
        break;
    case CStatusMessage::eUnattended:
        // Takes off only what the packet reported: if it carried 5 and the count has since reached
        // 7, 2 remain. The floor of 0 covers a counter that was reset in the meantime.
        entry.iRepeats = std::max(0, entry.iRepeats - sent.iRepeatsSent);
        break;
    default:
        break;
    }
}

void CStatusMessageInterface::HandleDataPacket(const uint8_t* pData, uint32_t uiLength)
{
    const char* pszAddress = m_settings.sServerAddress.c_str();
    TStatusDataPacket packet;
    if (!DecodeStatusDataPacket(packet, pData, uiLength)) {
        Log("::HandleDataPacket{%s} - Error decoding packet of length %u", pszAddress, uiLength);
        return;
    }
    switch (packet.uiPacketType) {
    case eClearStatusPacket:
        HandleClearRequest(packet);
        break;
    case eGeneralActionPacket:
        // No handler for general messages is registered in this program.
        if (!packet.action.bPresent
            || (packet.action.uiAction != 1 && packet.action.uiAction != 2 && packet.action.uiAction != 3
                && packet.action.uiAction != 6)) {
            Log("::HandleDataPacket{%s} - No GeneralV1 message information element or action not supported",
                pszAddress);
        }
        break;
    case eGeneralMessagePacket:
        if (!packet.message.bPresent || (packet.message.uiType != 1 && packet.message.uiType != 2)) {
            Log("::HandleDataPacket{%s} - No GeneralV1 message information element or message type not "
                "supported",
                pszAddress);
        }
        break;
    case eResendOpenProblemsPacket:
        // Only errors and unattended reports count as open. They go out with the time they were
        // last sent and in the V5 element alone; the cache and its counters stay unchanged.
        for (const auto& [key, entry] : m_cache) {
            if (entry.message.StatusType != CStatusMessage::eError
                && entry.message.StatusType != CStatusMessage::eUnattended) {
                continue;
            }
            const uint32_t uiPacketLength = EncodeStatusPacket(
                eOpenProblemsResentPacket, entry, entry.iRepeats, entry.i64LastSent, false, {});
            if (uiPacketLength != 0) {
                m_link.Send(m_buffer.data(), uiPacketLength, 0);
            }
        }
        break;
    default:
        Log("::HandleDataPacket{%s} - Unexpected packet type %u", pszAddress, packet.uiPacketType);
        break;
    }
}

// Turns the received report into an Ok and queues it, so the update thread applies it in order
// with the other records instead of the cache being changed here.
void CStatusMessageInterface::HandleClearRequest(const TStatusDataPacket& packet)
{
    const char* pszAddress = m_settings.sServerAddress.c_str();
    // V5 is preferred as it carries the send time; for a V4 element the current time is used
    // below.
    const TStatusElement* pElement = packet.statusV5.bPresent
        ? &packet.statusV5
        : (packet.statusV4.bPresent ? &packet.statusV4 : nullptr);
    if (pElement == nullptr) {
        Log("::HandleDataPacket{%s} - No V3/V4/V5 packet", pszAddress);
        return;
    }
    CStatusMessage message;
    message.CopyFrom(pElement->message);
    message.StatusType = CStatusMessage::eOk;
    const int32_t iProcess = static_cast<int32_t>(pElement->uiProcess);
    QueueRecord(message, pElement->sComputerName, iProcess, pElement->iInstance,
        pElement->sConcerningComputerName, static_cast<int32_t>(pElement->uiConcerningProcess),
        pElement->iConcerningInstance, true, true, true,
        packet.statusV5.bPresent ? pElement->i64SendTime : Now(), std::string());
    // This message still has all the fields received, whereas the queued Ok was reduced to its key
    // fields.
    if (iProcess == m_settings.iProcess) {
        Log("%s%s%s%s%s%s%s%s%s", "ClearStatusMessage", "{", pszAddress, "} - ",
            ("Process " + std::to_string(iProcess) + "{" + StatusNumberName(iProcess) + "}").c_str(), ", ",
            ("Instance " + std::to_string(pElement->iInstance)).c_str(), ", ",
            message.ToText(",", false).c_str());
    } else {
        Log("ClearStatusMessage{%s} - Process %d, Instance %d, %s", pszAddress, iProcess, pElement->iInstance,
            message.ToNumberedText(",", false).c_str());
    }
}

// Returns copies, which stay valid once the lock is released. The concerning members are not part
// of a message copy and hold their defaults.
std::vector<CStatusMessage> CStatusMessageInterface::GetCachedMessages() const
{
    Synchronization::CFrameworkLock lock;
    std::vector<CStatusMessage> messages;
    for (const auto& [key, entry] : m_cache) {
        messages.push_back(entry.message);
    }
    return messages;
}

} // namespace Zeq::Ng::Fcr

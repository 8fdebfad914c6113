#include "util/SharedMemoryChannel.h"

#include "util/md5/MD5Checksum.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

constexpr uint32_t kReady = 0x5a444331; // set once the creator has initialised the block
// How often a waiting worker looks whether the other side's process still lives.
constexpr long kPeerCheckNs = 100'000'000;
// How long an opener waits for a block's lock, and how often it tries.
constexpr long kLockWaitMs = 5000;
constexpr long kLockPollMs = 5;

// Locks a robust mutex, taking it over from an owner that died.
bool LockRobust(pthread_mutex_t* pMutex)
{
    const int iResult = pthread_mutex_lock(pMutex);
    if (iResult == EOWNERDEAD)
        return pthread_mutex_consistent(pMutex) == 0;
    return iResult == 0;
}

// 0: taken (also from a dead owner), EBUSY: another holds it.
int TryLockRobust(pthread_mutex_t* pMutex)
{
    const int iResult = pthread_mutex_trylock(pMutex);
    if (iResult == EOWNERDEAD)
        return pthread_mutex_consistent(pMutex) == 0 ? 0 : EBUSY;
    return iResult;
}

void InitRobust(pthread_mutex_t* pMutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(pMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

} // namespace

struct CInterProcessCom::TShared
{
    std::atomic<uint32_t> uiReady;
    uint32_t uiPoolSize;
    pthread_mutex_t lock; // guards everything below and the pools
    pthread_mutex_t sides[2]; // held by the thread that has the side
    std::atomic<uint32_t> uiGeneration; // futex word, changed on every event
    uint32_t bPresent[2];
    uint32_t bPending[2]; // a message of the side waits for the other side

    static size_t TotalSize(uint32_t uiPoolSize) { return sizeof(TShared) + 2 * (size_t(uiPoolSize) + 8); }
    // A pool: the message length at 0, the bytes from 4.
    uint8_t* Pool(int iSide)
    {
        return reinterpret_cast<uint8_t*>(this) + sizeof(TShared) + size_t(iSide) * (size_t(uiPoolSize) + 8);
    }
    uint32_t Capacity() const { return uiPoolSize + 4; }
    void Notify()
    {
        uiGeneration.fetch_add(1);
        syscall(
            SYS_futex, reinterpret_cast<uint32_t*>(&uiGeneration), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
    void WaitForChange(uint32_t uiSeen)
    {
        timespec timeout {0, kPeerCheckNs};
        syscall(
            SYS_futex, reinterpret_cast<uint32_t*>(&uiGeneration), FUTEX_WAIT, uiSeen, &timeout, nullptr, 0);
    }
};

// One mapping of a channel's shared block and its descriptor.
class CInterProcessCom::CMapping
{
public:
    CMapping(std::string sName, int iFd, void* pBase, size_t uiSize)
        : m_sName(std::move(sName))
        , m_iFd(iFd)
        , m_pBase(pBase)
        , m_uiSize(uiSize)
    {
    }
    ~CMapping()
    {
        munmap(m_pBase, m_uiSize);
        close(m_iFd);
    }
    CMapping(const CMapping&) = delete;
    CMapping& operator=(const CMapping&) = delete;

    TShared& Shared() { return *static_cast<TShared*>(m_pBase); }
    const std::string& Name() const { return m_sName; }
    int Fd() const { return m_iFd; }

    // Opens or creates the channel's block; the descriptor's lock keeps a
    // second opener out until the creator has initialised it. A block that is
    // not this user's own, or that others may open, is refused before its
    // lock is asked for, and the lock is waited for a bounded time only.
    static std::shared_ptr<CMapping> Open(const std::string& sChannel, uint32_t& uiPoolSize)
    {
        char szName[64];
        std::snprintf(szName, sizeof(szName), "/zd-ipc-%u-%016" PRIx64, static_cast<unsigned>(geteuid()),
            Md5Hash64OfString(sChannel));
        for (int iAttempt = 0; iAttempt < 3; ++iAttempt) {
            int iFd = shm_open(szName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (iFd < 0 && errno == EEXIST)
                iFd = shm_open(szName, O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
            if (iFd < 0) {
                if (errno == ENOENT)
                    continue; // removed between the two opens
                return nullptr;
            }
            struct stat info
            {
            };
            if (fstat(iFd, &info) != 0 || !IsOwnPrivate(info) || !LockBounded(iFd) || fstat(iFd, &info) != 0) {
                close(iFd);
                return nullptr;
            }
            if (info.st_nlink == 0) {
                // Removed by the last side closing between our open and lock.
                close(iFd);
                continue;
            }
            std::shared_ptr<CMapping> pMapping = Map(szName, iFd, info, uiPoolSize);
            flock(iFd, LOCK_UN);
            if (pMapping == nullptr)
                close(iFd);
            return pMapping;
        }
        return nullptr;
    }

private:
    // Another user's block, or one others may open, is never used.
    static bool IsOwnPrivate(const struct stat& info)
    {
        return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
    }

    // The descriptor's lock within kLockWaitMs: a process of ours that hangs
    // while it holds it must not hang this one too.
    static bool LockBounded(int iFd)
    {
        for (long iWaited = 0; iWaited < kLockWaitMs; iWaited += kLockPollMs) {
            if (flock(iFd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            const timespec pause {0, kLockPollMs * 1'000'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    static std::shared_ptr<CMapping> Map(
        const char* pszName, int iFd, const struct stat& info, uint32_t& uiPoolSize)
    {
        if (!IsOwnPrivate(info))
            return nullptr;
        if (info.st_size == 0) {
            const size_t uiSize = TShared::TotalSize(uiPoolSize);
            if (ftruncate(iFd, static_cast<off_t>(uiSize)) != 0)
                return nullptr;
            void* pBase = mmap(nullptr, uiSize, PROT_READ | PROT_WRITE, MAP_SHARED, iFd, 0);
            if (pBase == MAP_FAILED)
                return nullptr;
            auto* pShared = new (pBase) TShared();
            pShared->uiPoolSize = uiPoolSize;
            InitRobust(&pShared->lock);
            InitRobust(&pShared->sides[0]);
            InitRobust(&pShared->sides[1]);
            pShared->uiReady.store(kReady);
            return std::make_shared<CMapping>(pszName, iFd, pBase, uiSize);
        }
        if (size_t(info.st_size) < sizeof(TShared))
            return nullptr;
        const size_t uiSize = size_t(info.st_size);
        void* pBase = mmap(nullptr, uiSize, PROT_READ | PROT_WRITE, MAP_SHARED, iFd, 0);
        if (pBase == MAP_FAILED)
            return nullptr;
        auto* pShared = static_cast<TShared*>(pBase);
        if (pShared->uiReady.load() != kReady || pShared->uiPoolSize > kMaxPoolSize
            || TShared::TotalSize(pShared->uiPoolSize) != uiSize) {
            munmap(pBase, uiSize);
            return nullptr;
        }
        uiPoolSize = pShared->uiPoolSize;
        return std::make_shared<CMapping>(pszName, iFd, pBase, uiSize);
    }

    std::string m_sName;
    int m_iFd;
    void* m_pBase;
    size_t m_uiSize;
};

CInterProcessCom::CInterProcessCom()
{
    std::string sError;
    m_bWorker = m_worker.Start(
        "InterProcessCom", [this] { Run(); }, sError);
}

CInterProcessCom::~CInterProcessCom()
{
    Close();
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    Wake();
    if (m_bWorker)
        m_worker.Join();
}

void CInterProcessCom::Wake()
{
    std::lock_guard lock(m_mutex);
    if (m_pMapping != nullptr)
        m_pMapping->Shared().Notify();
    m_changed.notify_all();
}

CInterProcessCom::EState CInterProcessCom::GetState()
{
    std::lock_guard lock(m_mutex);
    return m_eState;
}

bool CInterProcessCom::Open(
    const std::string& sName, uint32_t& uiPoolSize, InterProcessComCallback callback, void* pUserValue)
{
    std::lock_guard lock(m_mutex);
    if (m_pMapping != nullptr || !m_bWorker || uiPoolSize > kMaxPoolSize)
        return false;
    uint32_t uiSize = uiPoolSize;
    std::shared_ptr<CMapping> pMapping = CMapping::Open(sName, uiSize);
    if (pMapping == nullptr)
        return false;
    TShared& shared = pMapping->Shared();
    if (!LockRobust(&shared.lock))
        return false;
    int iSide = -1;
    for (int i = 0; i < 2 && iSide < 0; ++i) {
        if (TryLockRobust(&shared.sides[i]) == 0)
            iSide = i;
    }
    if (iSide >= 0) {
        shared.bPresent[iSide] = 1;
        shared.bPending[iSide] = 0;
        shared.Notify();
    }
    pthread_mutex_unlock(&shared.lock);
    if (iSide < 0)
        return false;
    uiPoolSize = uiSize;
    m_pMapping = std::move(pMapping);
    m_iSide = iSide;
    m_callback = callback;
    m_pUserValue = pUserValue;
    m_changed.notify_all();
    return true;
}

void CInterProcessCom::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_pMapping == nullptr)
        return;
    TShared& shared = m_pMapping->Shared();
    const int iPeer = 1 - m_iSide;
    if (LockRobust(&shared.lock)) {
        shared.bPresent[m_iSide] = 0;
        pthread_mutex_unlock(&shared.sides[m_iSide]);
        shared.Notify();
        pthread_mutex_unlock(&shared.lock);
    }
    // The last side to leave removes the name; openers wait on the lock.
    flock(m_pMapping->Fd(), LOCK_EX);
    if (LockRobust(&shared.lock)) {
        const int iPeerHeld = TryLockRobust(&shared.sides[iPeer]);
        if (iPeerHeld == 0) {
            pthread_mutex_unlock(&shared.sides[iPeer]);
            shm_unlink(m_pMapping->Name().c_str());
        }
        pthread_mutex_unlock(&shared.lock);
    }
    flock(m_pMapping->Fd(), LOCK_UN);
    m_pMapping.reset();
    m_iSide = -1;
    m_changed.notify_all();
}

bool CInterProcessCom::Send(const void* pData, uint32_t uiLength)
{
    std::lock_guard lock(m_mutex);
    if ((m_eState != eConnected && m_eState != eSending) || m_pMapping == nullptr
        || (pData == nullptr && uiLength != 0))
        return false;
    TShared& shared = m_pMapping->Shared();
    if (uiLength > shared.Capacity())
        return false;
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    if (m_queue.empty() && LockRobust(&shared.lock)) {
        const bool bWritten = shared.bPending[m_iSide] == 0;
        if (bWritten) {
            uint8_t* pPool = shared.Pool(m_iSide);
            std::memcpy(pPool, &uiLength, 4);
            if (uiLength != 0)
                std::memcpy(pPool + 4, pBytes, uiLength);
            shared.bPending[m_iSide] = 1;
            shared.Notify();
        }
        pthread_mutex_unlock(&shared.lock);
        if (bWritten)
            return true;
    }
    m_queue.emplace_back(pBytes, pBytes + uiLength);
    m_eState = eSending;
    return true;
}

void CInterProcessCom::Step(std::vector<TEvent>& events)
{
    if (m_pMapping == nullptr) {
        if (m_eState == eConnected || m_eState == eSending)
            events.push_back({eCodeDisconnected, {}});
        m_eState = eClosed;
        return;
    }
    if (m_eState == eClosed)
        m_eState = eWaiting;
    TShared& shared = m_pMapping->Shared();
    const int iOwn = m_iSide;
    const int iPeer = 1 - iOwn;
    if (!LockRobust(&shared.lock))
        return;
    // The peer's side lock is free when it closed, or taken over here when
    // its holder died.
    bool bPeerThere = TryLockRobust(&shared.sides[iPeer]) == EBUSY;
    if (!bPeerThere) {
        pthread_mutex_unlock(&shared.sides[iPeer]);
        shared.bPresent[iPeer] = 0;
        shared.bPending[iPeer] = 0;
    }
    bPeerThere = bPeerThere && shared.bPresent[iPeer] != 0;

    if (m_eState == eWaiting) {
        if (bPeerThere) {
            m_eState = eConnected;
            events.push_back({eCodeConnected, {}});
        }
    } else if (!bPeerThere) {
        // What was written for the peer that left is not read any more.
        shared.bPending[iOwn] = 0;
        m_eState = eWaiting;
        events.push_back({eCodeDisconnected, {}});
    } else {
        if (shared.bPending[iPeer] != 0) {
            const uint8_t* pPool = shared.Pool(iPeer);
            uint32_t uiLength = 0;
            std::memcpy(&uiLength, pPool, 4);
            // A length beyond the pool is not read.
            if (uiLength <= shared.Capacity())
                events.push_back({eCodeReceived, std::vector<uint8_t>(pPool + 4, pPool + 4 + uiLength)});
            shared.bPending[iPeer] = 0;
            shared.Notify();
        }
        if (!m_queue.empty() && shared.bPending[iOwn] == 0) {
            const std::vector<uint8_t>& message = m_queue.front();
            const auto uiLength = static_cast<uint32_t>(message.size());
            uint8_t* pPool = shared.Pool(iOwn);
            std::memcpy(pPool, &uiLength, 4);
            if (uiLength != 0)
                std::memcpy(pPool + 4, message.data(), uiLength);
            shared.bPending[iOwn] = 1;
            shared.Notify();
            m_queue.pop_front();
        }
        m_eState = m_queue.empty() ? eConnected : eSending;
    }
    pthread_mutex_unlock(&shared.lock);
}

void CInterProcessCom::Run()
{
    std::unique_lock lock(m_mutex);
    std::vector<TEvent> events;
    while (!m_bStop) {
        const std::shared_ptr<CMapping> pMapping = m_pMapping;
        const uint32_t uiSeen = pMapping != nullptr ? pMapping->Shared().uiGeneration.load() : 0;
        events.clear();
        Step(events);
        for (const TEvent& event : events) {
            if (m_callback != nullptr)
                m_callback(
                    m_pUserValue, event.iCode, event.data.data(), static_cast<uint32_t>(event.data.size()));
        }
        if (m_bStop || !events.empty())
            continue;
        if (pMapping != nullptr && pMapping == m_pMapping) {
            lock.unlock();
            pMapping->Shared().WaitForChange(uiSeen);
            lock.lock();
        } else if (m_pMapping == nullptr && m_eState == eClosed) {
            m_changed.wait(lock, [this] { return m_bStop || m_pMapping != nullptr; });
        }
    }
}

} // namespace Zeq::Ng

/*
 * Plays and records 16-bit mono sound through ALSA, with a worker thread for each stream. For
 * playback, Write copies data into a queue, and the worker feeds it to the PCM and reports the
 * finished buffer's index. For recording, AddBuffer queues memory of the caller, which the worker
 * fills and reports with its byte count. In both classes m_mutex guards the queue and m_io the
 * PCM, and the callbacks run with neither held. The two open functions open the PCM, build the
 * object and start its worker, and hand it out only when all of that worked.
 */
#include "platform/audio/AlsaWaveOut.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Thread.h"
#include "platform/audio/AlsaBackend.h"

namespace Zeq::Platform::Audio {

namespace {

// A non-blocking 16-bit mono PCM at iRate with uiLatencyUs of buffer.
int OpenMonoPcm(void* pConfig, const std::string& sPcm, snd_pcm_stream_t eStream, int iRate, unsigned int uiLatencyUs,
    snd_pcm_t*& pPcm)
{
    // A null pConfig means the system configuration; otherwise the PCM's name is looked up in the
    // given one.
    int iError = pConfig
        ? snd_pcm_open_lconf(&pPcm, sPcm.c_str(), eStream, SND_PCM_NONBLOCK, static_cast<snd_config_t*>(pConfig))
        : snd_pcm_open(&pPcm, sPcm.c_str(), eStream, SND_PCM_NONBLOCK);
    if (iError >= 0) {
        // One channel, and the 1 after the rate lets ALSA resample when the device does not run at
        // iRate.
        iError = snd_pcm_set_params(pPcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
            static_cast<unsigned int>(iRate), 1, uiLatencyUs);
        // Closed here, so a caller has no handle to close after an error.
        if (iError < 0)
            snd_pcm_close(pPcm);
    }
    if (iError < 0)
        ReportOpenFailure(eStream == SND_PCM_STREAM_PLAYBACK ? EDataFlow::Render : EDataFlow::Capture, sPcm,
            AlsaErrorText(iError));
    return iError;
}


// Plays queued buffers in order. The object owns the PCM and copies of the data.
class CAlsaWaveOut final : public IWaveOut
{
public:
    CAlsaWaveOut(snd_pcm_t* pPcm, TWaveDone onDone)
        : m_pPcm(pPcm)
        , m_onDone(std::move(onDone))
    {
    }

    ~CAlsaWaveOut() override
    {
        {
            // The flag is set under the mutex so that the worker cannot miss it between its check
            // and its wait. The worker must have ended before the PCM is closed, since it may be
            // writing to it. Buffers still queued are dropped without a callback.
            const std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_worker.Join();
        snd_pcm_close(m_pPcm);
    }

    bool Start(std::string& sError)
    {
        return m_worker.Start("AlsaWaveOut", [this] { Run(); }, sError);
    }

    int Write(uint32_t uiIndex, const uint8_t* pData, uint32_t uiBytes) override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_bGone)
                return -ENODEV;
            // The data is copied, so the caller may reuse its memory as soon as Write returns.
            m_queue.push_back({ uiIndex, std::vector<uint8_t>(pData, pData + uiBytes) });
        }
        m_wake.notify_all();
        return 0;
    }

    int GetPosition(uint32_t& uiBytes) override
    {
        const std::lock_guard io(m_io);
        if (m_bGone)
            return -ENODEV;
        snd_pcm_sframes_t iDelay = 0;
        // The delay is what ALSA holds but has not played yet. With 4800 frames written and a
        // delay of 1600, 3200 frames are played and the position is 6400 bytes.
        if (snd_pcm_state(m_pPcm) != SND_PCM_STATE_RUNNING || snd_pcm_delay(m_pPcm, &iDelay) < 0 || iDelay < 0)
            iDelay = 0;
        const uint64_t uiPlayed = m_uiFramesWritten > static_cast<uint64_t>(iDelay) ? m_uiFramesWritten - iDelay : 0;
        // The byte count is cut to 32 bits and so wraps around on a very long stream.
        uiBytes = static_cast<uint32_t>(uiPlayed * 2);
        return 0;
    }

    int Reset() override
    {
        std::deque<TBuffer> dropped;
        {
            const std::lock_guard lock(m_mutex);
            // The queue is emptied before the PCM is dropped; the other way round the worker could
            // start the next old buffer on the fresh PCM.
            dropped.swap(m_queue);
        }
        {
            const std::lock_guard io(m_io);
            snd_pcm_drop(m_pPcm);
            // A dropped PCM accepts no data until it is prepared again.
            snd_pcm_prepare(m_pPcm);
            m_uiFramesWritten = 0;
            m_bDropCurrent = true;
        }
        // These callbacks run on the caller's thread, after both locks are released, so they may
        // call Write.
        for (const TBuffer& buffer : dropped)
            m_onDone(buffer.uiIndex);
        return 0;
    }

private:
    struct TBuffer
    {
        uint32_t uiIndex;
        std::vector<uint8_t> vData;
    };

    // Writes one buffer without blocking under the I/O lock, waiting for
    // room outside it.
    void Play(const TBuffer& buffer)
    {
        const snd_pcm_uframes_t uiFrames = buffer.vData.size() / 2;
        snd_pcm_uframes_t uiDone = 0;
        {
            const std::lock_guard io(m_io);
            // A Reset with nothing playing leaves this mark set; without clearing it the next new
            // buffer would be thrown away.
            m_bDropCurrent = false;
        }
        while (uiDone < uiFrames) {
            {
                // Checked before each write, so the destructor does not have to wait until a long
                // buffer has been played.
                const std::lock_guard lock(m_mutex);
                if (m_bStop)
                    return;
            }
            std::unique_lock io(m_io);
            if (m_bDropCurrent || m_bGone)
                return;
            // A non-blocking write takes what fits. A second of sound goes out in parts as the 100
            // ms in ALSA drain, with uiDone marking where to go on.
            const snd_pcm_sframes_t iWritten
                = snd_pcm_writei(m_pPcm, buffer.vData.data() + 2 * uiDone, uiFrames - uiDone);
            if (iWritten >= 0) {
                uiDone += static_cast<snd_pcm_uframes_t>(iWritten);
                m_uiFramesWritten += static_cast<uint64_t>(iWritten);
            } else if (iWritten == -EAGAIN) {
                // The lock is released during the wait so that Reset and GetPosition can get at
                // the PCM.
                io.unlock();
                snd_pcm_wait(m_pPcm, 20);
            } else if (iWritten == -EPIPE || iWritten == -ESTRPIPE) {
                // After an underrun or a suspend the PCM needs preparing. uiDone has not moved, so
                // the next round writes the same data again.
                snd_pcm_prepare(m_pPcm);
            } else {
                // Other errors give up this buffer alone; a missing device also makes later calls
                // to Write and GetPosition fail.
                m_bGone = iWritten == -ENODEV;
                return;
            }
        }
    }

    void Run()
    {
        std::string sGot;
        CThread::RaiseCurrentThreadToRealTime(kAudioThreadPriority, sGot);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
            if (m_bStop)
                return;
            TBuffer buffer = std::move(m_queue.front());
            m_queue.pop_front();
            // Released while playing, so Write can queue more meanwhile and the callback can call
            // Write itself.
            lock.unlock();
            Play(buffer);
            m_onDone(buffer.uiIndex);
            lock.lock();
        }
    }

    snd_pcm_t* m_pPcm;
    TWaveDone m_onDone;
    // m_mutex guards the queue and the stop flag, m_io the PCM.
    std::mutex m_mutex;
    std::mutex m_io;
    bool m_bDropCurrent = false;
    std::condition_variable m_wake;
    std::deque<TBuffer> m_queue;
    // Frames accepted by ALSA since opening or the last Reset; guarded by m_io.
    uint64_t m_uiFramesWritten = 0;
    bool m_bStop = false;
    // Atomic because Play sets it under m_io while Write reads it under m_mutex.
    std::atomic<bool> m_bGone { false };
    CThread m_worker;
};

} // namespace

int OpenAlsaWaveOut(void* pConfig, const std::string& sPcm, int iRate, TWaveDone onDone,
    std::unique_ptr<IWaveOut>& pWaveOut)
{
    snd_pcm_t* pPcm = nullptr;
    // 100 ms of room in ALSA; the queue holds the rest.
    if (const int iError = OpenMonoPcm(pConfig, sPcm, SND_PCM_STREAM_PLAYBACK, iRate, 100000, pPcm); iError < 0)
        return iError;
    auto pOut = std::make_unique<CAlsaWaveOut>(pPcm, std::move(onDone));
    std::string sError;
    // If the worker does not start, pOut closes the PCM as it goes out of scope, and pWaveOut is
    // left alone.
    if (!pOut->Start(sError))
        return -EAGAIN;
    pWaveOut = std::move(pOut);
    return 0;
}

} // namespace Zeq::Platform::Audio

namespace Zeq::Platform::Audio {

namespace {

// Fills the caller's buffers in the order they were added, reading from the PCM once Start was
// called.
class CAlsaWaveIn final : public IWaveIn
{
public:
    CAlsaWaveIn(snd_pcm_t* pPcm, TWaveInDone onDone)
        : m_pPcm(pPcm)
        , m_onDone(std::move(onDone))
    {
        // One read takes at most a period: the file plugin's input file
        // (and so every test device) refuses reads longer than its buffer.
        snd_pcm_uframes_t uiBuffer = 0;
        snd_pcm_uframes_t uiPeriod = 0;
        if (snd_pcm_get_params(pPcm, &uiBuffer, &uiPeriod) == 0 && uiPeriod > 0)
            m_uiMaxReadFrames = uiPeriod;
    }

    ~CAlsaWaveIn() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_worker.Join();
        snd_pcm_close(m_pPcm);
    }

    bool StartWorker(std::string& sError) { return m_worker.Start("AlsaWaveIn", [this] { Run(); }, sError); }

    int AddBuffer(uint32_t uiIndex, uint8_t* pData, uint32_t uiBytes) override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_bGone)
                return -ENODEV;
            // The pointer is kept, not the data: the memory must stay valid until the callback
            // returns the buffer or the object is destroyed.
            m_queue.push_back({ uiIndex, pData, uiBytes, 0 });
        }
        m_wake.notify_all();
        return 0;
    }

    int Start() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bRunning = true;
        }
        m_wake.notify_all();
        const std::lock_guard io(m_io);
        const int iError = snd_pcm_start(m_pPcm);
        // -EBADFD means that the PCM is not in the prepared state, as when it already runs, and
        // counts as success.
        return iError == -EBADFD ? 0 : iError;
    }

    int Reset() override
    {
        std::deque<TBuffer> dropped;
        {
            const std::lock_guard lock(m_mutex);
            // Recording stays off until the next Start. Buffers come back with the bytes they have
            // so far, which may be 0.
            m_bRunning = false;
            dropped.swap(m_queue);
        }
        {
            const std::lock_guard io(m_io);
            snd_pcm_drop(m_pPcm);
            snd_pcm_prepare(m_pPcm);
        }
        for (const TBuffer& buffer : dropped)
            m_onDone(buffer.uiIndex, buffer.uiFilled);
        return 0;
    }

private:
    struct TBuffer
    {
        uint32_t uiIndex;
        uint8_t* pData;
        uint32_t uiBytes;
        uint32_t uiFilled;
    };

    void Run()
    {
        std::string sGot;
        CThread::RaiseCurrentThreadToRealTime(kAudioThreadPriority, sGot);
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Waking after 20 ms without the condition being met is normal; the check below then
            // goes back to waiting.
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_bStop || (m_bRunning && !m_queue.empty()); });
            if (m_bStop)
                return;
            if (!m_bRunning || m_queue.empty())
                continue;
            // A copy: Reset may take the queue away meanwhile. The device lock is
            // taken before the queue's is let go, so Reset, which waits for it
            // before handing the buffers back, cannot free this one mid-read.
            const TBuffer buffer = m_queue.front();
            std::unique_lock io(m_io);
            lock.unlock();
            // Asks for the rest of the buffer, at most a period: with 3000 of 4096 bytes filled
            // that is 548 frames, or fewer if the period is shorter.
            snd_pcm_sframes_t iRead = snd_pcm_readi(m_pPcm, buffer.pData + buffer.uiFilled,
                std::min<snd_pcm_uframes_t>((buffer.uiBytes - buffer.uiFilled) / 2, m_uiMaxReadFrames));
            if (iRead == -EPIPE || iRead == -ESTRPIPE) {
                snd_pcm_prepare(m_pPcm);
                // Preparing alone leaves a capture stream stopped, so it is started again as well.
                snd_pcm_start(m_pPcm);
            }
            io.unlock();
            if (iRead == -EAGAIN || iRead == -EPIPE || iRead == -ESTRPIPE)
                snd_pcm_wait(m_pPcm, 20);
            lock.lock();
            if (iRead == -ENODEV)
                m_bGone = true;
            // Reset may have emptied the queue while it was unlocked, so the bytes are counted
            // only if the same buffer is still in front.
            if (iRead <= 0 || m_queue.empty() || m_queue.front().uiIndex != buffer.uiIndex)
                continue;
            m_queue.front().uiFilled += static_cast<uint32_t>(iRead) * 2;
            // A partly filled buffer stays in front and is continued in the next round.
            if (m_queue.front().uiFilled < m_queue.front().uiBytes)
                continue;
            const TBuffer done = m_queue.front();
            m_queue.pop_front();
            // Unlocked for the callback, which may then call AddBuffer to queue the buffer again.
            lock.unlock();
            m_onDone(done.uiIndex, done.uiFilled);
            lock.lock();
        }
    }

    snd_pcm_t* m_pPcm;
    TWaveInDone m_onDone;
    std::mutex m_mutex;
    std::mutex m_io;
    std::condition_variable m_wake;
    std::deque<TBuffer> m_queue;
    bool m_bStop = false;
    bool m_bRunning = false;
    // Read and written under m_mutex, so unlike in CAlsaWaveOut it needs no atomic.
    bool m_bGone = false;
    CThread m_worker;
    // Stays at 1024 if ALSA does not tell the period.
    snd_pcm_uframes_t m_uiMaxReadFrames = 1024;
};

} // namespace

int OpenAlsaWaveIn(void* pConfig, const std::string& sPcm, int iRate, TWaveInDone onDone,
    std::unique_ptr<IWaveIn>& pWaveIn)
{
    snd_pcm_t* pPcm = nullptr;
    // 200 ms of room in ALSA, to bridge times when no buffer is queued.
    if (const int iError = OpenMonoPcm(pConfig, sPcm, SND_PCM_STREAM_CAPTURE, iRate, 200000, pPcm); iError < 0)
        return iError;
    auto pIn = std::make_unique<CAlsaWaveIn>(pPcm, std::move(onDone));
    std::string sError;
    if (!pIn->StartWorker(sError))
        return -EAGAIN;
    pWaveIn = std::move(pIn);
    return 0;
}

} // namespace Zeq::Platform::Audio

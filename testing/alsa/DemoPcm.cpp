// The ALSA PCM type "zddemo": a sound device without a sound card, on the
// steady clock, 16-bit at 48 kHz, one or two channels.
//   pcm.NAME { type zddemo file PATH }
// A capture stream speaks the WAV file PATH (16-bit mono PCM at any rate)
// from its start, then silence. A playback stream adds what it played, at
// the time it played it, to one recording of the process per PATH, which
// is written to PATH (16-bit mono at 48 kHz, from the first stream's start)
// each time a stream closes once anything was played: tones and calls of
// one program land in one file.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Answers ALSA's ioplug callbacks from clock readings instead of a hardware position: the frames
// moved are the time since Start multiplied by the rate, and a periodic timer gives poll something
// to wake on. The open function at the end builds one TDemoPcm per stream, which the callbacks
// reach through private_data until Close deletes it. Transfer copies frames between ALSA's buffer
// and that object. A playback run gathers there until Stop, Prepare or Close hands it to the
// TRecording shared by path, which mixes runs by their start times under its own lock.
constexpr unsigned int kRate = 48000;
// Five minutes of input; a longer file is refused.
constexpr size_t kMaxInputSamples = size_t {kRate} * 300;
// An hour of recording; later sound is dropped.
constexpr size_t kMaxRecordedSamples = size_t {kRate} * 3600;

int64_t NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, since shifting a set high bit into the
    // sign of an int must be avoided.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The samples of a 16-bit mono PCM WAV file at 48 kHz (linear
// interpolation from its own rate); empty when it is no such file or a
// longer one.
std::vector<int16_t> ReadInput(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    uint32_t uiRate = 0;
    bool bFormat = false;
    // Walks the chunks, each an 8-byte head and a body. The loop condition guarantees a whole
    // head, so the subtraction in the length check below cannot wrap.
    for (size_t uiAt = 12; uiAt + 8 <= bytes.size();) {
        const uint32_t uiLength = Le32(bytes.data() + uiAt + 4);
        const uint8_t* pBody = bytes.data() + uiAt + 8;
        if (uiLength > bytes.size() - uiAt - 8)
            return {};
        if (std::memcmp(bytes.data() + uiAt, "fmt ", 4) == 0 && uiLength >= 16) {
            bFormat = Le16(pBody) == 1 && Le16(pBody + 2) == 1 && Le16(pBody + 14) == 16;
            uiRate = Le32(pBody + 4);
        } else if (std::memcmp(bytes.data() + uiAt, "data", 4) == 0) {
            // The format chunk has to come before the data chunk, because the rate and sample
            // layout are needed to convert the data.
            if (!bFormat || uiRate < 8000 || uiRate > 192000)
                return {};
            const size_t uiIn = uiLength / 2;
            const size_t uiOut = static_cast<size_t>(uint64_t {uiIn} * kRate / uiRate);
            if (uiOut > kMaxInputSamples)
                return {};
            std::vector<int16_t> samples(uiOut);
            for (size_t i = 0; i < uiOut; ++i) {
                // Integer positions keep long files from drifting. From 8000 Hz, output sample 7
                // gives 56000, so index 1 and fraction 8000/48000: one sixth of the way from input
                // sample 1 to sample 2.
                const uint64_t uiPosition = uint64_t {i} * uiRate;
                const size_t uiIndex = static_cast<size_t>(uiPosition / kRate);
                const double dFraction = static_cast<double>(uiPosition % kRate) / kRate;
                // Past the last input sample this gives 0, so interpolation at the end runs
                // towards silence instead of reading beyond the chunk.
                const auto sample = [&](size_t n) { return n < uiIn ? static_cast<int16_t>(Le16(pBody + 2 * n)) : 0; };
                samples[i] = static_cast<int16_t>(std::lround(sample(uiIndex) + dFraction * (sample(uiIndex + 1) - sample(uiIndex))));
            }
            return samples;
        }
        // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk's
        // own length.
        uiAt += 8 + uiLength + (uiLength & 1);
    }
    return {};
}

void PutLe(std::ofstream& file, uint32_t uiValue, int iBytes)
{
    for (int i = 0; i < iBytes; ++i)
        file.put(static_cast<char>((uiValue >> (8 * i)) & 0xFF));
}

// What the process played on one PATH, from its first playback stream's
// start.
struct TRecording
{
    std::mutex mutex;
    // Negative until the first run is added; that run's start then becomes sample 0.
    int64_t iOriginNs = -1;
    // Wider than the 16-bit input so that overlapping streams can be summed without wrapping;
    // WriteIfAny clamps the sums.
    std::vector<int32_t> samples;

    // Mixes a run into the recording at its distance from the origin. A run starting half a second
    // after it begins at sample 24000; gaps between runs stay zero, and overlapping samples are
    // added.
    void Add(int64_t iStartNs, const std::vector<int16_t>& played)
    {
        const std::lock_guard lock(mutex);
        if (iOriginNs < 0)
            iOriginNs = iStartNs;
        const int64_t iOffset = (iStartNs - iOriginNs) * kRate / 1000000000;
        if (iOffset < 0 || static_cast<size_t>(iOffset) >= kMaxRecordedSamples)
            return;
        const size_t uiEnd = std::min(kMaxRecordedSamples, static_cast<size_t>(iOffset) + played.size());
        if (samples.size() < uiEnd)
            samples.resize(uiEnd, 0);
        for (size_t i = static_cast<size_t>(iOffset); i < uiEnd; ++i)
            samples[i] += played[i - static_cast<size_t>(iOffset)];
    }

    void WriteIfAny(const std::string& sPath)
    {
        const std::lock_guard lock(mutex);
        if (samples.empty())
            return;
        // The file is written under a temporary name and renamed at the end, so a reader of the
        // real path does not meet a half-written recording. A failed write or close leaves the
        // stream in error and skips the rename.
        const std::string sPart = sPath + ".part";
        std::ofstream file(sPart, std::ios::binary | std::ios::trunc);
        // Cannot overflow: the sample limit of one hour makes at most 345,600,000 bytes.
        const uint32_t uiData = static_cast<uint32_t>(samples.size() * 2);
        file.write("RIFF", 4);
        PutLe(file, 36 + uiData, 4);
        file.write("WAVEfmt ", 8);
        PutLe(file, 16, 4);
        PutLe(file, 1, 2);
        PutLe(file, 1, 2);
        PutLe(file, kRate, 4);
        PutLe(file, kRate * 2, 4);
        PutLe(file, 2, 2);
        PutLe(file, 16, 2);
        file.write("data", 4);
        PutLe(file, uiData, 4);
        for (const int32_t iSample : samples)
            PutLe(file, static_cast<uint16_t>(std::clamp<int32_t>(iSample, -32768, 32767)), 2);
        file.close();
        if (file)
            std::rename(sPart.c_str(), sPath.c_str());
    }
};

// The map keeps its own reference, so a recording outlives its streams and a later stream on the
// same path continues it. Paths are compared as spelled. The lock here guards the map; the samples
// have the recording's own lock.
std::shared_ptr<TRecording> RecordingOf(const std::string& sPath)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<TRecording>> recordings;
    const std::lock_guard lock(mutex);
    auto& pRecording = recordings[sPath];
    if (!pRecording)
        pRecording = std::make_shared<TRecording>();
    return pRecording;
}

struct TDemoPcm
{
    snd_pcm_ioplug_t io {};
    std::string sPath;
    std::vector<int16_t> input;
    // Set for playback and null for capture; the callbacks use it to tell whether there is sound
    // to keep.
    std::shared_ptr<TRecording> pRecording;
    int iTimer = -1;
    // The stream's start on the steady clock; frames it moved since then.
    int64_t iStartNs = 0;
    bool bRunning = false;
    // Capture: the input's next sample. Playback: what this run played.
    size_t uiNext = 0;
    std::vector<int16_t> played;

    // Frames the clock moved since the start.
    snd_pcm_uframes_t Elapsed() const
    {
        // Ten milliseconds after the start this is 480 frames. It stays 0 before Start, while a
        // player may already be filling the buffer.
        return bRunning ? static_cast<snd_pcm_uframes_t>((NowNs() - iStartNs) * kRate / 1000000000) : 0;
    }

    // Hands over the current run and empties it, so that Stop, Prepare and Close may follow one
    // another without adding the run twice. It must come before the next Start, which overwrites
    // the start time the run is placed by.
    void KeepPlayed()
    {
        if (!played.empty())
            pRecording->Add(iStartNs, played);
        played.clear();
    }
};

TDemoPcm& Of(snd_pcm_ioplug_t* pIo)
{
    return *static_cast<TDemoPcm*>(pIo->private_data);
}

int Start(snd_pcm_ioplug_t* pIo)
{
    TDemoPcm& pcm = Of(pIo);
    // Frames written before the start are already in the played list, so its first sample belongs
    // to this moment.
    pcm.iStartNs = NowNs();
    pcm.bRunning = true;
    return 0;
}

int Stop(snd_pcm_ioplug_t* pIo)
{
    TDemoPcm& pcm = Of(pIo);
    if (pcm.pRecording)
        pcm.KeepPlayed();
    pcm.bRunning = false;
    return 0;
}

// The hardware position within the buffer, or an xrun: playback that ran
// dry, capture that was not read for a whole buffer.
snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* pIo)
{
    TDemoPcm& pcm = Of(pIo);
    // Both this count and appl_ptr run on from the start without wrapping at the buffer's end;
    // only the result is reduced. With a buffer of 4800 frames, 5000 elapsed frames give position
    // 200.
    snd_pcm_uframes_t uiElapsed = pcm.Elapsed();
    if (pIo->stream == SND_PCM_STREAM_PLAYBACK) {
        if (uiElapsed > pIo->appl_ptr)
            return -EPIPE;
    } else if (uiElapsed > pIo->appl_ptr + pIo->buffer_size)
        return -EPIPE;
    return static_cast<snd_pcm_sframes_t>(uiElapsed % pIo->buffer_size);
}

snd_pcm_sframes_t Transfer(
    snd_pcm_ioplug_t* pIo, const snd_pcm_channel_area_t* pAreas, snd_pcm_uframes_t uiOffset, snd_pcm_uframes_t uiSize)
{
    TDemoPcm& pcm = Of(pIo);
    // ALSA gives first and step in bits. For stereo the step is 32, so frame 10 lies 20 samples
    // in. Indexing channels from the frame's start relies on the interleaved access set at
    // opening.
    auto* pBase = static_cast<int16_t*>(pAreas->addr) + (pAreas->first + pAreas->step * uiOffset) / 16;
    const unsigned int uiStep = pAreas->step / 16;
    for (snd_pcm_uframes_t i = 0; i < uiSize; ++i) {
        int16_t* pFrame = pBase + i * uiStep;
        if (pIo->stream == SND_PCM_STREAM_CAPTURE) {
            // The read position is not reset by Stop or Prepare, so a restarted capture goes on
            // where it left off. Each channel gets the same sample; playback records the first
            // channel.
            const int16_t sample = pcm.uiNext < pcm.input.size() ? pcm.input[pcm.uiNext] : 0;
            ++pcm.uiNext;
            for (unsigned int c = 0; c < pIo->channels; ++c)
                pFrame[c] = sample;
        } else if (pcm.played.size() < kMaxRecordedSamples)
            pcm.played.push_back(pFrame[0]);
    }
    // Reports the full size even when the recording limit has dropped frames, so the player
    // carries on undisturbed.
    return static_cast<snd_pcm_sframes_t>(uiSize);
}

int Prepare(snd_pcm_ioplug_t* pIo)
{
    TDemoPcm& pcm = Of(pIo);
    if (pcm.pRecording)
        pcm.KeepPlayed();
    pcm.bRunning = false;
    // The timer wakes a poll four times a period.
    const long lPeriodNs = static_cast<long>(uint64_t {pIo->period_size} * 1000000000 / kRate / 4);
    itimerspec spec {};
    spec.it_interval.tv_sec = lPeriodNs / 1000000000;
    // A period of 480 frames gives 2.5 ms. The floor of 1 ms limits wake-ups for tiny periods and
    // keeps the value from being zero, which would disarm the timer. Arming here rather than in
    // Start lets a player poll while it fills the buffer.
    spec.it_interval.tv_nsec = std::max(lPeriodNs % 1000000000, 1000000L);
    spec.it_value = spec.it_interval;
    return timerfd_settime(pcm.iTimer, 0, &spec, nullptr) < 0 ? -errno : 0;
}

int PollRevents(snd_pcm_ioplug_t* pIo, pollfd* pFds, unsigned int uiCount, unsigned short* pRevents)
{
    TDemoPcm& pcm = Of(pIo);
    // Reading clears the timer's readiness; otherwise poll would return at once again. The count
    // is unused because the clock decides what is available, so missed ticks do no harm.
    uint64_t uiExpired = 0;
    if (uiCount > 0 && (pFds[0].revents & POLLIN))
        [[maybe_unused]] const ssize_t nRead = read(pcm.iTimer, &uiExpired, sizeof uiExpired);
    const snd_pcm_uframes_t uiElapsed = pcm.Elapsed();
    const snd_pcm_uframes_t uiAppl = pIo->appl_ptr;
    // Playback example: buffer 4800, written 4800, elapsed 1000 leaves 3800 queued and 1000 free,
    // enough for a period of 960. The inner minimums keep the unsigned differences from wrapping.
    // The timer itself signals POLLIN, so playback has to be translated to POLLOUT.
    snd_pcm_uframes_t uiAvail;
    if (pIo->stream == SND_PCM_STREAM_PLAYBACK)
        uiAvail = pIo->buffer_size - std::min(pIo->buffer_size, uiAppl - std::min(uiAppl, uiElapsed));
    else
        uiAvail = uiElapsed - std::min(uiElapsed, uiAppl);
    *pRevents = uiAvail >= pIo->period_size ? (pIo->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN) : 0;
    return 0;
}

int Close(snd_pcm_ioplug_t* pIo)
{
    auto* pPcm = static_cast<TDemoPcm*>(pIo->private_data);
    if (pPcm->pRecording) {
        // The last run has to be added before the file is written, or it would be missing from it.
        pPcm->KeepPlayed();
        pPcm->pRecording->WriteIfAny(pPcm->sPath);
    }
    close(pPcm->iTimer);
    delete pPcm;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks {};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.close = Close;
    callbacks.prepare = Prepare;
    callbacks.poll_revents = PollRevents;
    return callbacks;
}();

} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(zddemo)
{
    (void)root;
    std::string sPath;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* pNode = snd_config_iterator_entry(i);
        const char* pszId = nullptr;
        if (snd_config_get_id(pNode, &pszId) < 0)
            continue;
        // These are general entries of a PCM definition and not parameters of this type.
        if (std::strcmp(pszId, "comment") == 0 || std::strcmp(pszId, "type") == 0 || std::strcmp(pszId, "hint") == 0)
            continue;
        const char* pszValue = nullptr;
        if (std::strcmp(pszId, "file") == 0 && snd_config_get_string(pNode, &pszValue) >= 0) {
            sPath = pszValue;
            continue;
        }
        SNDERR("Unknown field %s", pszId);
        return -EINVAL;
    }
    if (sPath.empty()) {
        SNDERR("No file given");
        return -EINVAL;
    }
    auto pPcm = std::make_unique<TDemoPcm>();
    pPcm->sPath = sPath;
    if (stream == SND_PCM_STREAM_CAPTURE) {
        pPcm->input = ReadInput(sPath);
        // A missing file, an unsuitable one and one without samples all end here, so opening fails
        // instead of capturing pure silence.
        if (pPcm->input.empty()) {
            SNDERR("%s is no 16-bit mono PCM WAV file of at most five minutes", sPath.c_str());
            return -EINVAL;
        }
    } else
        pPcm->pRecording = RecordingOf(sPath);
    // Non-blocking, so that the read in PollRevents cannot hang when no tick is pending.
    pPcm->iTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (pPcm->iTimer < 0)
        return -errno;
    pPcm->io.version = SND_PCM_IOPLUG_VERSION;
    pPcm->io.name = "ZeriDarevo demo sound";
    pPcm->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC;
    pPcm->io.poll_fd = pPcm->iTimer;
    pPcm->io.poll_events = POLLIN;
    pPcm->io.mmap_rw = 0;
    pPcm->io.callback = &kCallbacks;
    pPcm->io.private_data = pPcm.get();
    if (const int iError = snd_pcm_ioplug_create(&pPcm->io, name, stream, mode); iError < 0) {
        // ALSA has not taken the object over yet: the timer is closed by hand, and the unique_ptr
        // frees the rest.
        close(pPcm->iTimer);
        return iError;
    }
    // From here on closing the PCM deletes it.
    TDemoPcm* pOwned = pPcm.release();
    static const unsigned int kFormats[] = {SND_PCM_FORMAT_S16_LE};
    const unsigned int uiAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    int iError;
    // These limits are what the callbacks build on: one sample format, interleaved frames and the
    // fixed rate, so ALSA's own conversion plugins must adapt anything else.
    if ((iError = snd_pcm_ioplug_set_param_list(&pOwned->io, SND_PCM_IOPLUG_HW_ACCESS, 1, uiAccess)) < 0
        || (iError = snd_pcm_ioplug_set_param_list(&pOwned->io, SND_PCM_IOPLUG_HW_FORMAT, 1, kFormats)) < 0
        || (iError = snd_pcm_ioplug_set_param_minmax(&pOwned->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0
        || (iError = snd_pcm_ioplug_set_param_minmax(&pOwned->io, SND_PCM_IOPLUG_HW_RATE, kRate, kRate)) < 0
        || (iError = snd_pcm_ioplug_set_param_minmax(&pOwned->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 64 * 1024)) < 0
        || (iError = snd_pcm_ioplug_set_param_minmax(&pOwned->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0
        || (iError = snd_pcm_ioplug_set_param_minmax(&pOwned->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 512, 1024 * 1024)) < 0) {
        // Deleting the plugin closes the PCM and so runs Close, which frees the object and its
        // timer; nothing may touch pOwned afterwards.
        snd_pcm_ioplug_delete(&pOwned->io);
        return iError;
    }
    *pcmp = pOwned->io.pcm;
    return 0;
}

extern "C" {
// Exports the version symbol that ALSA's loader looks for beside the open function.
SND_PCM_PLUGIN_SYMBOL(zddemo)
}

// zd_sound_probe: whether the ALSA devices "default" open for playback and
// for capture, as the client opens them. Prints one line per direction
// that fails and ends with 1 then; the library's own messages stay quiet.
#include <alsa/asoundlib.h>

#include <cstdio>

namespace {

void Quiet(const char*, int, const char*, int, const char*, ...) {}

bool Opens(snd_pcm_stream_t eStream, const char* pszDirection)
{
    snd_pcm_t* pPcm = nullptr;
    const int iError = snd_pcm_open(&pPcm, "default", eStream, SND_PCM_NONBLOCK);
    if (iError < 0) {
        std::printf("%s device \"default\": %s\n", pszDirection, snd_strerror(iError));
        return false;
    }
    snd_pcm_close(pPcm);
    return true;
}

} // namespace

int main()
{
    snd_lib_error_set_handler(Quiet);
    const bool bPlayback = Opens(SND_PCM_STREAM_PLAYBACK, "playback");
    const bool bCapture = Opens(SND_PCM_STREAM_CAPTURE, "capture");
    return bPlayback && bCapture ? 0 : 1;
}

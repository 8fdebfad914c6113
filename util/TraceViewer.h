#pragma once
// Shows a trace or log file in a viewer program started as a child process,
// and ends that viewer again: asked to end with SIGTERM, killed when it has
// not ended within the time-out. The program gets the file as one argument,
// never through a shell. Not for concurrent use: one thread owns an object.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Zeq::Ng {

class CTraceFileViewer
{
public:
    // The viewer programs in order of preference (looked up in PATH) and
    // how long Close waits for a viewer to end before it kills it.
    explicit CTraceFileViewer(
        std::vector<std::string> programs = {"tfv", "xdg-open"}, uint32_t uiCloseTimeoutMs = 5000);
    ~CTraceFileViewer();
    CTraceFileViewer(const CTraceFileViewer&) = delete;
    CTraceFileViewer& operator=(const CTraceFileViewer&) = delete;

    // Starts the first viewer that can start, unless the one started before
    // still runs (it keeps its file).
    void Open(const std::string& sPath);
    // Ends a running viewer.
    void Close();
    bool IsRunning();

private:
    // Waits up to the time-out for the viewer to end; true when it ended and was reaped.
    bool WaitForEnd(uint32_t uiTimeoutMs);

    const std::vector<std::string> m_programs;
    const uint32_t m_uiCloseTimeoutMs;
    pid_t m_pid = 0;
};

// Opens a file with the desktop's program for it.
bool OpenFileWithShell(const std::string& sPath);

} // namespace Zeq::Ng

#pragma once
// For tests: a server program of the desktop (Xvfb, dbus-daemon, a D-Bus
// mock) started for one test program and killed with the object. Servers
// that tell where they listen write one line to descriptor 3.
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Zeq::Platform {

class CServerProcess
{
public:
    // Variables in env are set in the child, over the inherited ones.
    CServerProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env);
    ~CServerProcess();
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    bool IsRunning() const { return m_pid > 0; }
    // The first line written to descriptor 3, without its end; empty when
    // none came within iTimeoutMs or the server ended.
    std::string ReadLine(int iTimeoutMs);

private:
    pid_t m_pid = -1;
    int m_fdLine = -1;
};

// Runs a program to its end with env set over the inherited variables; its
// exit code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env);

// The program's full path when it is on PATH, else empty.
std::string FindProgram(const std::string& sName);

// An X server of 640 x 480 pixels for this test program, started on first
// use; an empty name when Xvfb is missing or did not start.
const std::string& TestDisplay();

// A private message bus for this test program, started on first use; an
// empty address when dbus-daemon is missing or did not start.
const std::string& TestBusAddress();

} // namespace Zeq::Platform

#pragma once
// Keeps a second process of the same application and instance from running
// its framework at the same time: the second one waits in the framework's
// Init until the first has ended. The claim is an exclusive lock on the file
// "<application>[<instance>].lock" in the runtime folder, which the system
// releases when the process ends, however it ends. Called on the
// user-interface thread by the framework context.
#include <string>

namespace Zeq::Ng {

class CDuplicateInstanceProtector
{
public:
    static CDuplicateInstanceProtector& GetInstance();

    CDuplicateInstanceProtector() = default;
    ~CDuplicateInstanceProtector();
    CDuplicateInstanceProtector(const CDuplicateInstanceProtector&) = delete;
    CDuplicateInstanceProtector& operator=(const CDuplicateInstanceProtector&) = delete;

    // Opens the lock file; true at once when the guard is switched off.
    bool Init(const std::string& sApplicationName, const std::string& sInstanceText);
    // Takes the claim, waiting without time-out (and without the framework
    // lock) while another process holds it. Called with the framework lock held.
    void WaitForOthers();

    const std::string& GetLockPath() const { return sLockPath; }

private:
    int iFile = -1;
    std::string sLockPath;
};

} // namespace Zeq::Ng

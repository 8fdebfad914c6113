#pragma once
// What the shell windows ask of the kernel, the history and the main window.
// The main window implements them over the real ones; tests give fakes.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/MainWindow.h"

namespace Zeq::Ng {

class ISmsContext;
struct TSmsRecord;

class IKernelAccess
{
public:
    virtual ~IKernelAccess() = default;
    virtual std::vector<uint32_t> GetActiveCallIds() = 0;
    // Whether a call of that id exists and, when it does, the other party's
    // display text. Called under the framework lock.
    virtual bool GetCall(int32_t iCallId, std::string& sDisplayName) = 0;
};

class IHistoryAccess
{
public:
    virtual ~IHistoryAccess() = default;
    // Marks the queued message read and saves the history.
    virtual void MarkQueuedMessageRead(uint32_t uiId) = 0;
    // The SMS of that GUID, or nullptr; the history keeps it.
    virtual TSmsRecord* FindSmsByGuid(const std::string& sGuid) = 0;
    // What the SMS records send and read the clock through.
    virtual ISmsContext& GetSmsContext() = 0;
};

} // namespace Zeq::Ng

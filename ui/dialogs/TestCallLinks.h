#pragma once
// What the echo test-call page needs of the kernel, the calls and the
// process: CTestCallLinks is the program's, over the process-wide kernel and
// its call host; tests give their own. UI thread, under the framework lock.
#include <cstdint>
#include <string>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

// The test call as the page starts it: reporting to its own window.
struct TEchoCall
{
    Platform::HWND hWnd = Platform::kNoWindow;
    Platform::UINT uiMessage = 0;
    std::string sPlayback;
    std::string sRecording;
    int32_t iCountry = 0;
    std::string sCallerId;
    uint32_t uiLanguageId = 0;
};

class ITestCallLinks
{
public:
    virtual ~ITestCallLinks() = default;

    virtual bool IsLoggedOn() = 0;
    // True while the call of that id exists and is neither idle nor ended.
    virtual bool IsCallActive(int32_t iCallId) = 0;
    virtual void EndCall(int32_t iCallId, const std::string& sReason, uint32_t uiEndCode, uint32_t uiExtra) = 0;
    // Destroys the call object of the id and releases the id.
    virtual void DeleteCall(int32_t iCallId) = 0;
    // True while the call (or call group) sets up; a call writes its
    // direction (1 incoming, 2 outgoing), a group none.
    virtual bool CheckCallStateAndDirection(int32_t iCallId, int32_t& iDirection) = 0;
    // The id of the group the call rings back for; false when it has none.
    virtual bool GetCallTransportId(int32_t iCallId, int32_t& iTransportId) = 0;
    virtual bool IsCallRinging(int32_t iId, int32_t& iDirection) = 0;
    // The caller id of calls: empty unless the web configuration allows a
    // custom one.
    virtual std::string GetCallerIdForCalls() = 0;
    // Makes and starts the direct call to the service's echo account,
    // counted as a started direct call; the kernel owns it from then on.
    // False with the call's end-cause text when it did not start (the call
    // object is gone then).
    virtual bool StartEchoCall(const TEchoCall& call, int32_t& iCallId, std::string& sEndCause) = 0;
    // High process priority while the call carries sound; false with the
    // reason when the system refuses it.
    virtual bool RaisePriority(std::string& sError) = 0;
    virtual void RestorePriority() = 0;
};

class CTestCallLinks final : public ITestCallLinks
{
public:
    // The service's echo test account.
    static constexpr const char* kEchoAccount = "RIVA123";

    bool IsLoggedOn() override;
    bool IsCallActive(int32_t iCallId) override;
    void EndCall(int32_t iCallId, const std::string& sReason, uint32_t uiEndCode, uint32_t uiExtra) override;
    void DeleteCall(int32_t iCallId) override;
    bool CheckCallStateAndDirection(int32_t iCallId, int32_t& iDirection) override;
    bool GetCallTransportId(int32_t iCallId, int32_t& iTransportId) override;
    bool IsCallRinging(int32_t iId, int32_t& iDirection) override;
    std::string GetCallerIdForCalls() override;
    bool StartEchoCall(const TEchoCall& call, int32_t& iCallId, std::string& sEndCause) override;
    bool RaisePriority(std::string& sError) override;
    void RestorePriority() override;
};

} // namespace Zeq::Ng

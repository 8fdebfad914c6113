#pragma once
// The client's web-request engine as the resolvers use it: a text request
// whose answer arrives line by line on the request's own thread. The engine
// belongs to the client kernel, which installs itself here at start-up;
// until then no web request can start.
#include <cstdint>
#include <string>

namespace Zeq {

// Failures of a web request; called with the session's lock held, only while
// the request has not been released.
class IWebRequest
{
public:
    virtual void OnRequestFailed(void* pUser, uint32_t uiRequest, const std::string& sMessage) = 0;

protected:
    ~IWebRequest() = default;
};

// The lines of a 2xx answer in order, then the completion.
class IWebRequestText : public IWebRequest
{
public:
    virtual void OnReplyLine(void* pUser, uint32_t uiRequest, const std::string& sLine) = 0;
    virtual void OnRequestComplete(void* pUser, uint32_t uiRequest) = 0;

protected:
    ~IWebRequestText() = default;
};

} // namespace Zeq

namespace Zeq::Ng {

class IWebRequestSession
{
public:
    virtual ~IWebRequestSession() = default;
    // True with the handle set when the request's thread runs; false with
    // nothing started and no callback otherwise.
    virtual bool StartRequest(
        const std::string& sUrl, Zeq::IWebRequestText* pResult, void* pUser, uint32_t& uiRequest)
        = 0;
    // No call follows; the request frees itself.
    virtual void ReleaseRequest(uint32_t uiRequest) = 0;
};

// The installed engine, or nullptr. Any thread.
IWebRequestSession* GetWebRequestSession();
// The session must outlive its installation; nullptr removes it.
void SetWebRequestSession(IWebRequestSession* pSession);

} // namespace Zeq::Ng

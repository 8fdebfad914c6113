#pragma once
// What callers of web requests that may travel over VTP implement, the
// text-request starter the web configuration uses, and the kernel's state
// that those requests need (the kernel implements it).
#include <cstdint>
#include <string>

namespace Zeq::Ng {

// Every callback gets the caller's context and the request's handle first.
class IWebRequestVtpWrapper
{
public:
    virtual void OnRequestFailed(void* pContext, uint32_t uiRequest, const std::string& sError) = 0;

protected:
    ~IWebRequestVtpWrapper() = default;
};

class IWebRequestVtpWrapperText : public IWebRequestVtpWrapper
{
public:
    virtual void OnReplyLine(void* pContext, uint32_t uiRequest, const std::string& sLine) = 0;
    virtual void OnRequestComplete(void* pContext, uint32_t uiRequest) = 0;

protected:
    ~IWebRequestVtpWrapperText() = default;
};

class IWebRequestVtpWrapperSize : public IWebRequestVtpWrapper
{
public:
    virtual void OnSize(void* pContext, uint32_t uiRequest, uint64_t uiSize) = 0;

protected:
    ~IWebRequestVtpWrapperSize() = default;
};

class IWebRequestVtpWrapperFile : public IWebRequestVtpWrapper
{
public:
    // The file is complete under the path the request named.
    virtual void OnFileComplete(void* pContext, uint32_t uiRequest) = 0;
    // uiTotal is 0 when the total is not known.
    virtual void OnProgress(void* pContext, uint32_t uiRequest, uint64_t uiSoFar, uint64_t uiTotal) = 0;

protected:
    ~IWebRequestVtpWrapperFile() = default;
};

// Starts text requests and cancels them; after Cancel no callback follows.
class IWebTextRequester
{
public:
    virtual bool RequestText(
        const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest)
        = 0;
    virtual void Cancel(uint32_t uiRequest) = 0;

protected:
    ~IWebTextRequester() = default;
};

// The kernel's state as web requests need it; the kernel implements it.
class IWebKernelState
{
public:
    virtual bool IsVtpUp() = 0;
    virtual bool IsLoggedOn() = 0;
    // The P2P connection method (EP2PConnectionMethod).
    virtual uint32_t GetConnectionMethod() = 0;
    // The current account's user name; empty when there is none.
    virtual std::string GetUserName() = 0;

protected:
    ~IWebKernelState() = default;
};

} // namespace Zeq::Ng

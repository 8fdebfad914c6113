#pragma once
// The result interfaces of the web-request engine's size, file and data
// requests; text requests use IWebRequestText of the resolvers' interface.
// Every call comes on the request's own thread with the engine's lock held,
// only while the request has not been released; each request ends with one
// final call (a failure or its kind's completion).
#include <cstdint>
#include <string>

#include "framework/net/WebDnsSession.h"

namespace Zeq {

class IWebRequestSize : public IWebRequest
{
public:
    // Final: the answer's Content-Length; its body is not read.
    virtual void OnSize(void* pUser, uint32_t uiRequest, uint64_t uiLength) = 0;

protected:
    ~IWebRequestSize() = default;
};

class IWebRequestFile : public IWebRequest
{
public:
    // Final: the file is complete under its full path.
    virtual void OnFileComplete(void* pUser, uint32_t uiRequest, const std::string& sFullPath, uint64_t uiBytes) = 0;
    virtual void OnProgress(void* pUser, uint32_t uiRequest, uint64_t uiBytesSoFar, uint64_t uiLength) = 0;

protected:
    ~IWebRequestFile() = default;
};

class IWebRequestData : public IWebRequest
{
public:
    // A piece of a chunked request, or (final) the whole body of a whole one.
    virtual void OnDataBlock(void* pUser, uint32_t uiRequest, const char* pData, size_t uiLength) = 0;
    // Final for chunked requests and for an announced length of 0.
    virtual void OnDataComplete(void* pUser, uint32_t uiRequest, uint64_t uiTotal) = 0;
    // uiLength is 0 when the answer announced none.
    virtual void OnProgress(void* pUser, uint32_t uiRequest, uint64_t uiBytesSoFar, uint64_t uiLength) = 0;

protected:
    ~IWebRequestData() = default;
};

} // namespace Zeq

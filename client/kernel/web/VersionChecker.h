#pragma once
// Asks the service's web host whether a newer release exists, and for the
// live update which files beside the executable need replacing: one text
// request per check over the web requests of the transport (or direct
// HTTP), whose reply lines each name a file and the version it should have.
// A check ends at the first out-of-date file; a file list reports every one.
// Each request ends with exactly one final callback, after which its handle
// is invalid; Cancel ends it with none. Every operation and callback runs
// under the framework lock.
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"
#include "util/SystemInformation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Zeq::Ng::VersionChecker {

enum EVersionCheckReason : int32_t {
    vcirAutomaticCycle = 1,
    vcirManualCalled = 2,
    vcirBaloonClicked = 3,
    vcirWrongVersion = 4,
};
// "Unknown" for any other value.
const char* VersionCheckReasonName(EVersionCheckReason eReason);

// One out-of-date file of a file list.
class CNewFile
{
public:
    // 1 for a file the reply lists for deletion.
    int32_t iObsolete = 0;
    int32_t iReserved = 0;
    std::string sLocalPath;
    std::string sName;
    // "-" when the file has none.
    std::string sLocalVersion;
    // The required version, "new file" or "obsolete".
    std::string sNewVersion;
};

class IVersionChecker
{
public:
    virtual void OnVersionCheckFailed(void* pContext, uint32_t uiHandle, const std::string& sError) = 0;

protected:
    ~IVersionChecker() = default;
};

class IVersionCheckerCheck : public IVersionChecker
{
public:
    virtual void OnNewVersionAvailable(void* pContext, uint32_t uiHandle) = 0;
    virtual void OnVersionUpToDate(void* pContext, uint32_t uiHandle) = 0;

protected:
    ~IVersionCheckerCheck() = default;
};

class IVersionCheckerFiles : public IVersionChecker
{
public:
    virtual void OnDirectory(void* pContext, uint32_t uiHandle, const std::string& sFolder) = 0;
    // The file is valid only during the call.
    virtual void OnFile(void* pContext, uint32_t uiHandle, const CNewFile& file) = 0;
    virtual void OnFilesComplete(void* pContext, uint32_t uiHandle) = 0;

protected:
    ~IVersionCheckerFiles() = default;
};

// Reads a language file's LANGVERSION; the translator implements it.
class ILanguageVersionReader
{
public:
    virtual bool ReadLanguageVersion(const std::string& sPath, int& iVersion) = 0;

protected:
    ~ILanguageVersionReader() = default;
};

// What the request and the reply checks need of the program around them.
class IVersionCheckHost : public ILanguageVersionReader
{
public:
    // 4, or the command line's "-rv:N".
    virtual int GetRequestVersion() = 0;
    // The computer's own IPv4 address as "%d.%d.%d.%d", or "Unresolved".
    virtual std::string GetComputerAddress() = 0;
    // 12 upper-case hexadecimal digits; empty when there is no adapter.
    virtual std::string GetMacAddress() = 0;
    virtual bool GetUpTime(TTimeSpan& span) = 0;
    // The folder of the program's files, ending in '/'.
    virtual std::string GetExecutableFolder() = 0;

protected:
    ~IVersionCheckHost() = default;
};

class CVersionChecker : public IWebRequestVtpWrapperText
{
public:
    // Requests go to the requester, the logged-on state and connection
    // method come from the kernel; all must outlive the checker's use.
    CVersionChecker(IWebTextRequester& requester, IVersionCheckHost& host);
    virtual ~CVersionChecker();
    CVersionChecker(const CVersionChecker&) = delete;
    CVersionChecker& operator=(const CVersionChecker&) = delete;

    void SetKernelState(IWebKernelState* pKernel);

    // False, with no callback, when the request cannot start.
    bool Check(EVersionCheckReason eReason, const std::string& sUserName, IVersionCheckerCheck* pCallback,
        void* pContext, uint32_t& uiHandle);
    bool Check2(EVersionCheckReason eReason, const std::string& sUserName, IVersionCheckerFiles* pCallback,
        void* pContext, uint32_t& uiHandle);
    // No callback follows.
    void Cancel(uint32_t uiHandle);

    std::string BuildRequestUrl(EVersionCheckReason eReason, const std::string& sUserName);

    void OnRequestFailed(void* pContext, uint32_t uiRequest, const std::string& sError) override;
    void OnReplyLine(void* pContext, uint32_t uiRequest, const std::string& sLine) override;
    void OnRequestComplete(void* pContext, uint32_t uiRequest) override;

private:
    struct TVersionRequest
    {
        uint32_t uiHandle = 0;
        void* pContext = nullptr;
        IVersionChecker* pFailure = nullptr;
        IVersionCheckerCheck* pCheck = nullptr;
        IVersionCheckerFiles* pFiles = nullptr;
        uint32_t uiWebRequest = 0;
    };

    bool Start(EVersionCheckReason eReason, const std::string& sUserName, std::unique_ptr<TVersionRequest> pRecord,
        uint32_t& uiHandle);
    TVersionRequest* Find(void* pCookie);
    // Whether the line's file is out of date; on a file list it was reported.
    bool IsOutOfDate(TVersionRequest& record, const std::string& sKey, const std::string& sValue);
    bool IsFileOutOfDate(TVersionRequest& record, const std::string& sName, const std::string& sValue);

    IWebTextRequester& m_requester;
    IVersionCheckHost& m_host;
    IWebKernelState* m_pKernel = nullptr;
    uint32_t m_uiLastHandle = 0;
    std::map<uint32_t, std::unique_ptr<TVersionRequest>> m_requests;
};

// The program's host: the request version it was given (4 until set), the
// address of the computer's name, the first adapter's address, the system's
// up time and the executable's folder. Language files report no version
// until a reader is set.
class CVersionCheckHost : public IVersionCheckHost
{
public:
    void SetRequestVersion(int iVersion) { m_iRequestVersion = iVersion; }
    void SetLanguageVersionReader(ILanguageVersionReader* pReader) { m_pLanguageReader = pReader; }

    int GetRequestVersion() override { return m_iRequestVersion; }
    std::string GetComputerAddress() override;
    std::string GetMacAddress() override;
    bool GetUpTime(TTimeSpan& span) override;
    std::string GetExecutableFolder() override;
    bool ReadLanguageVersion(const std::string& sPath, int& iVersion) override;

private:
    int m_iRequestVersion = 4;
    ILanguageVersionReader* m_pLanguageReader = nullptr;
};

CVersionCheckHost& GetVersionCheckHost();
// The process-wide checker on the web requests of the transport and the
// program's host, built on first use.
CVersionChecker& GetVersionChecker();

} // namespace Zeq::Ng::VersionChecker

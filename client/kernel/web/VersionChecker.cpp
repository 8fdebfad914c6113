/*
 * Turns a version question into one URL and judges the text reply line by line as it arrives.
 * Check and Check2 differ only in the callback pointer they fill in; Start files the record under
 * a fresh handle and gives the requester that handle, not a pointer, as its cookie. The reply
 * callbacks look the record up by this cookie, so whatever arrives after the record is erased
 * finds nothing and is dropped. Lines naming files go through IsOutOfDate, which compares them
 * with the files in the host's folder. A final callback is made only after the record has left the
 * map.
 */
#include "client/kernel/web/VersionChecker.h"

#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/web/WebRequestVtpWrapper.h"
#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"
#include "platform/web/WebRequest.h"
#include "util/AdapterAddress.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"
#include "util/VersionNumber.h"

#include <arpa/inet.h>
#include <charconv>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng::VersionChecker {

using Synchronization::CFrameworkLock;

namespace {

constexpr const char* kNotAvailable = "The server seems not to be available";

// The handle itself travels as the context pointer and is never dereferenced. HandleOf undoes the
// cast.
void* Cookie(uint32_t uiHandle)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(uiHandle));
}

uint32_t HandleOf(void* pCookie)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pCookie));
}

// A reply that looks like an HTML page, a script or a URL.
bool LooksLikeAnErrorPage(const std::string& sLine)
{
    return sLine.find_first_of("<>{};?&") != std::string::npos || sLine.find("http://") != std::string::npos;
}

// Names from the reply are joined to the program's folder, so they must name
// a file inside it.
bool IsPlainFileName(const std::string& sName)
{
    // The length 3 makes the NUL part of the set; without it the literal would end there. A NUL in
    // a name would cut the path short at c_str(). Two dots are refused anywhere, so "a..b" fails
    // as well as "..".
    return !sName.empty() && sName.find_first_of(std::string("/\\\0", 3)) == std::string::npos
        && sName.find("..") == std::string::npos;
}

bool FileExists(const std::string& sPath)
{
    struct stat status {};
    return stat(sPath.c_str(), &status) == 0;
}

bool EndsWith(const std::string& sText, const char* pszEnd)
{
    const std::string sEnd(pszEnd);
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return sText.size() >= sEnd.size() && sText.compare(sText.size() - sEnd.size(), sEnd.size(), sEnd) == 0;
}

// Decimal digits only, and a value that fits an int.
bool ParseDecimal(const std::string& sText, int& iValue)
{
    // from_chars alone would take a leading minus and stop quietly at the first other character,
    // so "-5" and "1a" are turned away here.
    if (sText.empty() || sText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto result = std::from_chars(sText.data(), sText.data() + sText.size(), iValue);
    // Too many digits, as in "99999999999", make from_chars report an out-of-range error, and the
    // line is then ignored.
    return result.ec == std::errc() && result.ptr == sText.data() + sText.size();
}

} // namespace

const char* VersionCheckReasonName(EVersionCheckReason eReason)
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // added later without a name.
    switch (eReason) {
    case vcirAutomaticCycle:
        return "vcirAutomaticCycle";
    case vcirManualCalled:
        return "vcirManualCalled";
    case vcirBaloonClicked:
        return "vcirBaloonClicked";
    case vcirWrongVersion:
        return "vcirWrongVersion";
    }
    return "Unknown";
}

CVersionChecker::CVersionChecker(IWebTextRequester& requester, IVersionCheckHost& host)
    : m_requester(requester)
    , m_host(host)
{
}

CVersionChecker::~CVersionChecker()
{
    // Requests still open are cancelled here, because the requester holds a pointer to this object
    // as their callback.
    CFrameworkLock lock;
    for (auto& [uiHandle, pRecord] : m_requests)
        m_requester.Cancel(pRecord->uiWebRequest);
    m_requests.clear();
}

void CVersionChecker::SetKernelState(IWebKernelState* pKernel)
{
    // The pointer is not owned, and null is allowed: the URL then carries no CM part.
    CFrameworkLock lock;
    m_pKernel = pKernel;
}

std::string CVersionChecker::BuildRequestUrl(EVersionCheckReason eReason, const std::string& sUserName)
{
    // Start calls this with the lock already held, and OnReplyLine does the same with Cancel, so
    // the lock has to be re-entrant.
    CFrameworkLock lock;
    std::string sUrl = GetClientUrl()
        + FormatText("/latestversion.aspx?requestversion=%d&ip=%s&mac=%s", m_host.GetRequestVersion(),
            m_host.GetComputerAddress().c_str(), m_host.GetMacAddress().c_str());
    // Only these two reasons add a flag of their own; the others show in "ir" alone, so an
    // automatic check gives just "&ir=1".
    if (eReason == vcirManualCalled)
        sUrl += "&manual=yes";
    else if (eReason == vcirBaloonClicked)
        sUrl += "&baloonclicked=yes";
    sUrl += FormatText("&ir=%d", static_cast<int>(eReason));
    // The name goes into the query, so it is encoded.
    if (!sUserName.empty())
        sUrl += "&username=" + Platform::UrlEncode(sUserName);
    CVersionNumber version;
    // When the program's own version cannot be read, the three version parameters are left out
    // rather than sent as zeros.
    if (CFileVersionST::GetInstance().GetProductVersionNumber(version))
        sUrl += FormatText("&MAJORV=%d&MINORV=%d&BUILDV=%d", version.GetMajor(), version.GetMinor(),
            version.GetBuild());
    const std::string sSpecialBuild = CFileVersionST::GetInstance().GetSpecialBuild();
    if (!sSpecialBuild.empty())
        sUrl += "&specialbuild=" + sSpecialBuild;
    TTimeSpan upTime;
    // A span of 3 days, 4 hours, 5 minutes and 6 seconds becomes "3 days 04:05:06" and is sent as
    // "3%20days%2004%3A05%3A06".
    if (m_host.GetUpTime(upTime)) {
        // The spaces of "%D days %H:%M:%S" cannot stand in a URL.
        sUrl += "&UT="
            + Platform::UrlEncode(FormatText("%lld days %02d:%02d:%02d", static_cast<long long>(upTime.iDays),
                upTime.iHours, upTime.iMinutes, upTime.iSeconds));
    }
    if (m_pKernel != nullptr && m_pKernel->IsLoggedOn())
        sUrl += std::string("&CM=") + GetConnectionMethodName(m_pKernel->GetConnectionMethod());
    return sUrl;
}

bool CVersionChecker::Check(EVersionCheckReason eReason, const std::string& sUserName,
    IVersionCheckerCheck* pCallback, void* pContext, uint32_t& uiHandle)
{
    auto pRecord = std::make_unique<TVersionRequest>();
    pRecord->pContext = pContext;
    // Failures go through the common base pointer, so OnRequestFailed need not know which kind of
    // request it ends. It is called without a null test, so the callback must not be null. pFiles
    // stays null and marks this as a check.
    pRecord->pFailure = pCallback;
    pRecord->pCheck = pCallback;
    return Start(eReason, sUserName, std::move(pRecord), uiHandle);
}

bool CVersionChecker::Check2(EVersionCheckReason eReason, const std::string& sUserName,
    IVersionCheckerFiles* pCallback, void* pContext, uint32_t& uiHandle)
{
    auto pRecord = std::make_unique<TVersionRequest>();
    pRecord->pContext = pContext;
    pRecord->pFailure = pCallback;
    // With pFiles set and pCheck null, out-of-date files are reported one by one and the request
    // runs on to its end.
    pRecord->pFiles = pCallback;
    return Start(eReason, sUserName, std::move(pRecord), uiHandle);
}

bool CVersionChecker::Start(EVersionCheckReason eReason, const std::string& sUserName,
    std::unique_ptr<TVersionRequest> pRecord, uint32_t& uiHandle)
{
    CFrameworkLock lock;
    const std::string sUrl = BuildRequestUrl(eReason, sUserName);
    // Skips 0 when the counter wraps round, and any handle whose request is still open, so a live
    // record is never overwritten.
    do {
        ++m_uiLastHandle;
    } while (m_uiLastHandle == 0 || m_requests.count(m_uiLastHandle) != 0);
    // The reference stays good after the move below, since moving the unique_ptr leaves the record
    // where it is on the heap.
    TVersionRequest& record = *pRecord;
    record.uiHandle = m_uiLastHandle;
    // Filed before the request starts, because the reply callbacks find the record only through
    // the map.
    m_requests[record.uiHandle] = std::move(pRecord);
    if (!m_requester.RequestText(sUrl, this, Cookie(record.uiHandle), record.uiWebRequest)) {
        m_requests.erase(record.uiHandle);
        return false;
    }
    // The caller's handle is written only on success; after a false return it keeps its former
    // value.
    uiHandle = record.uiHandle;
    return true;
}

void CVersionChecker::Cancel(uint32_t uiHandle)
{
    CFrameworkLock lock;
    const auto found = m_requests.find(uiHandle);
    // A handle that has already ended, or was never given out, is ignored, so cancelling twice
    // does nothing more.
    if (found == m_requests.end())
        return;
    m_requester.Cancel(found->second->uiWebRequest);
    m_requests.erase(found);
}

// Null means the request has ended. The pointer lasts only until the record is erased, which a
// callback may cause by calling Cancel.
CVersionChecker::TVersionRequest* CVersionChecker::Find(void* pCookie)
{
    const auto found = m_requests.find(HandleOf(pCookie));
    return found == m_requests.end() ? nullptr : found->second.get();
}

void CVersionChecker::OnRequestFailed(void* pContext, uint32_t, const std::string& sError)
{
    CFrameworkLock lock;
    const auto found = m_requests.find(HandleOf(pContext));
    if (found == m_requests.end())
        return;
    // Taking the record out of the map first ends the handle, so the callback may start another
    // check or cancel this one. The local pointer keeps the record alive until the callback
    // returns.
    const std::unique_ptr<TVersionRequest> pRecord = std::move(found->second);
    m_requests.erase(found);
    pRecord->pFailure->OnVersionCheckFailed(pRecord->pContext, pRecord->uiHandle, sError);
}

void CVersionChecker::OnRequestComplete(void* pContext, uint32_t)
{
    CFrameworkLock lock;
    const auto found = m_requests.find(HandleOf(pContext));
    if (found == m_requests.end())
        return;
    const std::unique_ptr<TVersionRequest> pRecord = std::move(found->second);
    m_requests.erase(found);
    // A check gets this far only if no line was out of date, since the first such line cancels it.
    // A file list completes here however many files it reported.
    if (pRecord->pCheck != nullptr)
        pRecord->pCheck->OnVersionUpToDate(pRecord->pContext, pRecord->uiHandle);
    if (pRecord->pFiles != nullptr)
        pRecord->pFiles->OnFilesComplete(pRecord->pContext, pRecord->uiHandle);
}

void CVersionChecker::OnReplyLine(void* pContext, uint32_t, const std::string& sLine)
{
    CFrameworkLock lock;
    TVersionRequest* pRecord = Find(pContext);
    if (pRecord == nullptr)
        return;
    const uint32_t uiHandle = pRecord->uiHandle;
    // Tested before the line is split, so "a=b;" ends the request although it has the form of a
    // key and a value.
    if (LooksLikeAnErrorPage(sLine)) {
        // Cancelled first, so the caller may start again from its callback.
        IVersionChecker* pFailure = pRecord->pFailure;
        void* pCallerContext = pRecord->pContext;
        Cancel(uiHandle);
        pFailure->OnVersionCheckFailed(pCallerContext, uiHandle, kNotAvailable);
        return;
    }
    const size_t uiEquals = sLine.find('=');
    // Exactly one '=' is required: "core.so=3.3 build 1=x" is skipped and the request goes on.
    if (uiEquals == std::string::npos || sLine.find('=', uiEquals + 1) != std::string::npos)
        return;
    const std::string sKey = sLine.substr(0, uiEquals);
    const std::string sValue = sLine.substr(uiEquals + 1);
    // Only the first nine characters count, so a longer key that begins this way is a folder line
    // too. A check ignores such lines.
    if (sKey.compare(0, 9, "DIRECTORY") == 0) {
        if (pRecord->pFiles != nullptr)
            pRecord->pFiles->OnDirectory(pRecord->pContext, uiHandle, sValue);
        return;
    }
    // OnFile runs inside IsOutOfDate and may cancel this request, which frees the record. The
    // lookup must therefore come before pCheck is read. A file list leaves here as well and waits
    // for the next line.
    if (!IsOutOfDate(*pRecord, sKey, sValue) || Find(pContext) != pRecord || pRecord->pCheck == nullptr)
        return;
    // Cancel frees the record, so what the callback needs is copied out before it.
    IVersionCheckerCheck* pCheck = pRecord->pCheck;
    void* pCallerContext = pRecord->pContext;
    Cancel(uiHandle);
    pCheck->OnNewVersionAvailable(pCallerContext, uiHandle);
}

bool CVersionChecker::IsOutOfDate(TVersionRequest& record, const std::string& sKey, const std::string& sValue)
{
    // Any key beginning with "DELETE" counts, "DELETEME" included, and the file name is then the
    // value, not the key.
    const bool bDelete = sKey.compare(0, 6, "DELETE") == 0;
    const std::string& sName = bDelete ? sValue : sKey;
    if (!IsPlainFileName(sName)) {
        CZeqBase::GetInstance().Trace("VersionCheck: ignored a reply line naming \"%s\": not a plain file name",
            sName.c_str());
        return false;
    }
    if (!bDelete)
        return IsFileOutOfDate(record, sName, sValue);
    // The folder already ends in '/', so the name is simply appended.
    const std::string sPath = m_host.GetExecutableFolder() + sName;
    // A file that is already gone needs nothing done, so the line does not count as out of date.
    if (!FileExists(sPath))
        return false;
    // The file is only reported; nothing is removed from disk here.
    if (record.pFiles != nullptr) {
        CNewFile file;
        file.iObsolete = 1;
        file.sLocalPath = sPath;
        file.sName = sName;
        file.sLocalVersion = "-";
        file.sNewVersion = "obsolete";
        record.pFiles->OnFile(record.pContext, record.uiHandle, file);
    }
    return true;
}

// Picks one of three tests: a missing file is out of date whatever the value says, a ".lang" file
// compares whole numbers, and other files compare product versions. A value or local version that
// cannot be read counts as up to date.
bool CVersionChecker::IsFileOutOfDate(TVersionRequest& record, const std::string& sName, const std::string& sValue)
{
    CNewFile file;
    file.sLocalPath = m_host.GetExecutableFolder() + sName;
    file.sName = sName;
    if (!FileExists(file.sLocalPath)) {
        file.sLocalVersion = "-";
        file.sNewVersion = "new file";
    } else if (EndsWith(sName, ".lang")) {
        int iRequired = 0;
        int iLocal = 0;
        // Equal numbers are up to date: a local 11 against a required 12 is reported, a local 12
        // is not.
        if (!ParseDecimal(sValue, iRequired) || !m_host.ReadLanguageVersion(file.sLocalPath, iLocal)
            || iLocal >= iRequired)
            return false;
        file.sLocalVersion = FormatText("%d", iLocal);
        file.sNewVersion = FormatText("%d", iRequired);
    } else {
        CVersionNumber required;
        CVersionNumber local;
        CFileVersion reader(file.sLocalPath);
        // Strictly older only. With 3.2 build 7 on disk, "3.2 build 8" is reported while "3.2
        // build 7" and "3.1 build 99" are not.
        if (!required.Parse(sValue) || !reader.GetProductVersionNumber(local) || !(local < required))
            return false;
        file.sLocalVersion = local.Format();
        file.sNewVersion = required.Format();
    }
    if (record.pFiles != nullptr)
        record.pFiles->OnFile(record.pContext, record.uiHandle, file);
    return true;
}

// ---- the program's host

std::string CVersionCheckHost::GetComputerAddress()
{
    char szHost[256] = {};
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    // One byte is held back from gethostname, so the zeroed buffer stays terminated even if the
    // name is cut. The lookup runs only once there is a name.
    if (gethostname(szHost, sizeof(szHost) - 1) != 0 || getaddrinfo(szHost, nullptr, &hints, &pResult) != 0)
        return "Unresolved";
    char szAddress[INET_ADDRSTRLEN] = {};
    // The hints ask for AF_INET alone, which is what makes this cast valid. The first address of
    // the list is used.
    const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
    const bool bFound = inet_ntop(AF_INET, &pAddress->sin_addr, szAddress, sizeof(szAddress)) != nullptr;
    // The text is already in szAddress, so the list can be released before returning.
    freeaddrinfo(pResult);
    return bFound ? szAddress : "Unresolved";
}

std::string CVersionCheckHost::GetMacAddress()
{
    return CMacAddress::GetInstance().Format(0);
}

bool CVersionCheckHost::GetUpTime(TTimeSpan& span)
{
    return CSystemInfo::GetUpTime(span);
}

std::string CVersionCheckHost::GetExecutableFolder()
{
    const std::string sPath = GetOwnExecutablePath();
    // Keeps the slash: "/opt/app/client" gives "/opt/app/". Without any slash, npos + 1 wraps to 0
    // and the folder is empty.
    return sPath.substr(0, sPath.rfind('/') + 1);
}

bool CVersionCheckHost::ReadLanguageVersion(const std::string& sPath, int& iVersion)
{
    // With no reader set this returns false, so a language file that exists is never reported as
    // out of date.
    return m_pLanguageReader != nullptr && m_pLanguageReader->ReadLanguageVersion(sPath, iVersion);
}

CVersionCheckHost& GetVersionCheckHost()
{
    static CVersionCheckHost host;
    return host;
}

CVersionChecker& GetVersionChecker()
{
    // Built after what it uses, so it goes first at exit.
    static CVersionChecker checker(GetWebRequestVtpWrapper(), GetVersionCheckHost());
    return checker;
}

} // namespace Zeq::Ng::VersionChecker

/*
 * Stands in for everything the dialog reaches outside itself, so a test can steer an update step
 * by step. Requests from the dialog and from the version checker enter one queue through Start;
 * ServeOne takes the oldest, Answer looks up its path and calls the matching callback, and the
 * pump then lets the window react. File operations go to the real file system, with one chosen
 * removal or rename able to fail. Tests set the public fields beforehand and read the counters and
 * the list of requested paths afterwards.
 */
#pragma once
// For tests and views of the live update: the service's web host and the
// program around the dialog. The real version checker runs over a host of
// files keyed by their address; each request waits until the test serves
// it, and its answer then comes from a thread of its own.
#include "ui/dialogs/DlgLiveUpdateV2.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "util/LabelSettings.h"

namespace Zeq::Ng {

// The file's bytes, or "<none>".
inline std::string ReadFileText(const std::string& sPath)
{
    std::ifstream file(sPath, std::ios::binary);
    if (!file)
        return "<none>";
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Cuts at each newline and drops one carriage return before it: "a\r\nb" gives "a" and "b". Empty
// lines in the middle are kept, a final newline adds no extra line, and empty text gives no lines.
inline std::vector<std::string> SplitTextLines(const std::string& sText)
{
    std::vector<std::string> lines;
    for (size_t uiStart = 0; uiStart < sText.size();) {
        // Without a further newline find returns npos; the bound turns that into the end of the
        // text, so a last line without a newline is still taken.
        const size_t uiEnd = std::min(sText.find('\n', uiStart), sText.size());
        std::string sLine = sText.substr(uiStart, uiEnd - uiStart);
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        lines.push_back(std::move(sLine));
        uiStart = uiEnd + 1;
    }
    return lines;
}

// One object plays all four roles, so the dialog, the checker and the installer see the same
// folder, queue and settings.
class CFakeUpdateSite final : public ILiveUpdateLinks,
                              public IWebTextRequester,
                              public VersionChecker::IVersionCheckHost,
                              public ILiveUpdateFileSystem
{
public:
    // pump lets the window take what an answer sent it.
    CFakeUpdateSite(const std::string& sProgramFolder, std::function<void()> pump)
        : m_sProgramFolder(sProgramFolder + "/")
        , m_pump(std::move(pump))
    {
    }

    // The host's files, by their path after the client host's address.
    std::map<std::string, std::string> files;
    // Answers each request whose path begins with "/latestversion.aspx?", whatever its query says;
    // the files map is not consulted for those.
    std::string sVersionReply;
    int32_t iActiveCalls = 0;
    // The command line's "vtp", and how often the transport was started.
    bool bVtpSwitch = false;
    int iVtpStarts = 0;
    bool bWritable = true;
    // The n-th removal or rename fails (0: none).
    int iFailFileCallAt = 0;
    // Runs on over the object's whole life and is not reset by a failure. To make the next removal
    // or rename fail, set iFailFileCallAt to iFileCalls + 1.
    int iFileCalls = 0;
    int iRestarts = 0;
    // Paths in the order they were requested; cancelled requests stay listed.
    std::vector<std::string> requested;

    bool HasPending() const { return !m_pending.empty(); }
    // Answers the oldest request from another thread, then lets the window
    // take the results.
    void ServeOne()
    {
        if (m_pending.empty())
            return;
        // Taken off the queue before it is answered, so a request started by a callback lines up
        // for a later turn, and cancelling this handle from now on has no effect.
        TRequest request = m_pending.front();
        m_pending.pop_front();
        // Joining at once keeps the captured local alive for the thread and finishes the callbacks
        // before the pump runs. The calling thread is blocked meanwhile, so it does not touch the
        // queue at the same time.
        std::thread([&] { Answer(request); }).join();
        m_pump();
    }
    void ServeAll()
    {
        // Also serves requests that the answers or the pump add on the way, and so ends only when
        // nothing new is asked for.
        while (HasPending())
            ServeOne();
    }

    // ILiveUpdateLinks
    int32_t GetActiveCallCount() override { return iActiveCalls; }
    // Stays false even after StartVtp, which only counts its calls.
    bool IsVtpUp() override { return false; }
    void StartVtp() override { ++iVtpStarts; }
    bool HasCommandLineSwitch(const std::string& sName) override { return bVtpSwitch && sName == "vtp"; }
    std::string GetUserName() override { return "alice"; }
    std::string GetProgramFolder() override { return m_sProgramFolder; }
    ILiveUpdateFileSystem& GetFileSystem() override { return *this; }
    bool Check(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerCheck* pCallback, uint32_t& uiHandle) override
    {
        // The checker's own web requests come back to this object and wait in the queue, so a test
        // must serve them before the check can finish.
        return m_checker.Check(eReason, sUserName, pCallback, nullptr, uiHandle);
    }
    bool Check2(VersionChecker::EVersionCheckReason eReason, const std::string& sUserName,
        VersionChecker::IVersionCheckerFiles* pCallback, uint32_t& uiHandle) override
    {
        return m_checker.Check2(eReason, sUserName, pCallback, nullptr, uiHandle);
    }
    void CancelCheck(uint32_t uiHandle) override { m_checker.Cancel(uiHandle); }
    bool RequestText(const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, uint32_t& uiHandle) override
    {
        // The leading 0 is a placeholder that Start replaces with the real handle. Of the three
        // callback pointers just the one for this kind of request is set, and Answer chooses the
        // kind of reply by it.
        return Start({0, nullptr, sUrl, {}, pCallback, nullptr, nullptr}, uiHandle);
    }
    bool RequestSize(const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, uint32_t& uiHandle) override
    {
        return Start({0, nullptr, sUrl, {}, nullptr, pCallback, nullptr}, uiHandle);
    }
    bool RequestData(const std::string& sUrl, const std::string& sLocalFile, IWebRequestVtpWrapperFile* pCallback,
        uint32_t& uiHandle) override
    {
        return Start({0, nullptr, sUrl, sLocalFile, nullptr, nullptr, pCallback}, uiHandle);
    }
    void CancelRequest(uint32_t uiHandle) override { Cancel(uiHandle); }
    bool RestartApplication() override
    {
        // Only counts the call and reports success, so the test process keeps running.
        ++iRestarts;
        return true;
    }

    // IWebTextRequester, for the checker.
    bool RequestText(
        const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiHandle) override
    {
        // Unlike the dialog's requests, this one carries a context pointer, which is handed back
        // unchanged with each callback.
        return Start({0, pContext, sUrl, {}, pCallback, nullptr, nullptr}, uiHandle);
    }
    void Cancel(uint32_t uiHandle) override
    {
        // A cancelled request is dropped without any callback; an unknown or already served handle
        // changes nothing.
        std::erase_if(m_pending, [uiHandle](const TRequest& request) { return request.uiHandle == uiHandle; });
    }

    // IVersionCheckHost
    int GetRequestVersion() override { return 4; }
    std::string GetComputerAddress() override { return "127.0.0.1"; }
    std::string GetMacAddress() override { return ""; }
    bool GetUpTime(TTimeSpan&) override { return false; }
    std::string GetExecutableFolder() override { return m_sProgramFolder; }
    // A language file holds its version as its text.
    bool ReadLanguageVersion(const std::string& sPath, int& iVersion) override
    {
        iVersion = std::atoi(ReadFileText(sPath).c_str());
        return iVersion > 0;
    }

    // ILiveUpdateFileSystem
    bool Exists(const std::string& sPath) override { return GetLiveUpdateFileSystem().Exists(sPath); }
    bool Remove(const std::string& sPath) override { return Pass() && GetLiveUpdateFileSystem().Remove(sPath); }
    bool Rename(const std::string& sFrom, const std::string& sTo) override
    {
        return Pass() && GetLiveUpdateFileSystem().Rename(sFrom, sTo);
    }
    // The comparison is exact and the stored folder ends in "/", so the same folder written
    // without the slash is reported as not writable.
    bool IsFolderWritable(const std::string& sFolder) override { return bWritable && sFolder == m_sProgramFolder; }

private:
    struct TRequest
    {
        uint32_t uiHandle;
        void* pContext;
        std::string sUrl;
        std::string sLocalFile;
        IWebRequestVtpWrapperText* pText;
        IWebRequestVtpWrapperSize* pSize;
        IWebRequestVtpWrapperFile* pFile;
    };

    // Counts from 1, so 0 lets each call through; after the chosen call has failed, later ones
    // work again.
    bool Pass() { return ++iFileCalls != iFailFileCallAt; }

    bool Start(TRequest request, uint32_t& uiHandle)
    {
        // Increments first, so the first handle given out is 1.
        request.uiHandle = ++m_uiLastHandle;
        uiHandle = request.uiHandle;
        // Cuts the host's address off by its length, so the address must begin with
        // GetClientUrl(); one shorter than that would make substr throw.
        requested.push_back(request.sUrl.substr(GetClientUrl().size()));
        m_pending.push_back(std::move(request));
        return true;
    }

    // Runs on the thread that ServeOne starts, so the callbacks arrive off the window's thread.
    void Answer(const TRequest& request)
    {
        const std::string sPath = request.sUrl.substr(GetClientUrl().size());
        // Comes before the map lookup and uses pText without a test, so such a path must be asked
        // for as text.
        if (sPath.rfind("/latestversion.aspx?", 0) == 0) {
            for (const std::string& sLine : SplitTextLines(sVersionReply))
                request.pText->OnReplyLine(request.pContext, request.uiHandle, sLine);
            request.pText->OnRequestComplete(request.pContext, request.uiHandle);
            return;
        }
        const auto found = files.find(sPath);
        // The three callback types share the base that declares OnRequestFailed. The casts give
        // the conditional expression one common type, so a single failure branch serves each kind
        // of request.
        IWebRequestVtpWrapper* pFailure = request.pText != nullptr ? static_cast<IWebRequestVtpWrapper*>(request.pText)
            : request.pSize != nullptr                             ? static_cast<IWebRequestVtpWrapper*>(request.pSize)
                                                                   : request.pFile;
        if (found == files.end()) {
            pFailure->OnRequestFailed(request.pContext, request.uiHandle, "Http result is not ok (result: 404)");
        } else if (request.pText != nullptr) {
            for (const std::string& sLine : SplitTextLines(found->second))
                request.pText->OnReplyLine(request.pContext, request.uiHandle, sLine);
            request.pText->OnRequestComplete(request.pContext, request.uiHandle);
        } else if (request.pSize != nullptr) {
            request.pSize->OnSize(request.pContext, request.uiHandle, found->second.size());
        } else {
            const std::string& sBytes = found->second;
            // Progress comes in steps of 2048 and stops short of the full size: 5000 bytes report
            // 2048 and 4096, while a file of 2048 bytes or fewer reports none.
            for (size_t uiDone = 2048; uiDone < sBytes.size(); uiDone += 2048)
                request.pFile->OnProgress(request.pContext, request.uiHandle, uiDone, sBytes.size());
            // The temporary stream closes at the end of this statement, so the whole file is there
            // before OnFileComplete tells the receiver to use it.
            std::ofstream(request.sLocalFile, std::ios::binary | std::ios::trunc) << sBytes;
            request.pFile->OnFileComplete(request.pContext, request.uiHandle);
        }
    }

    std::string m_sProgramFolder;
    std::function<void()> m_pump;
    // Gets this object as both its web requester and its host, so the real checking code runs
    // while its requests land in the same queue as the dialog's.
    VersionChecker::CVersionChecker m_checker {*this, *this};
    std::deque<TRequest> m_pending;
    uint32_t m_uiLastHandle = 0;
};

} // namespace Zeq::Ng

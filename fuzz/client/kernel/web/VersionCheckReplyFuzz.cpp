// Version-check replies of any shape, fed to a check and to a file list: no
// fault, at most one final callback each, and nothing after it.
#include "client/kernel/web/VersionChecker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Ng::VersionChecker;

// Sends nothing: it keeps the callback and context of the latest request, and the entry point then
// plays the reply through them by hand.
class CRequester : public IWebTextRequester
{
public:
    bool RequestText(const std::string&, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest) override
    {
        pLast = pCallback;
        pLastContext = pContext;
        // The entry point replies under this same number, so the two have to change together.
        uiRequest = 1;
        return true;
    }
    void Cancel(uint32_t) override { }
    IWebRequestVtpWrapperText* pLast = nullptr;
    void* pLastContext = nullptr;
};

// Fixed answers, so that a run depends on the input bytes alone.
class CHost : public IVersionCheckHost
{
public:
    int GetRequestVersion() override { return 4; }
    std::string GetComputerAddress() override { return "Unresolved"; }
    std::string GetMacAddress() override { return ""; }
    bool GetUpTime(TTimeSpan&) override { return false; }
    std::string GetExecutableFolder() override { return "/nonexistent-zd-fuzz/"; }
    bool ReadLanguageVersion(const std::string&, int& iVersion) override
    {
        iVersion = 3;
        return true;
    }
};

// Counts final callbacks; any call after one is a fault.
class CCallback : public IVersionCheckerCheck, public IVersionCheckerFiles
{
public:
    void OnVersionCheckFailed(void*, uint32_t, const std::string&) override { Final(); }
    void OnNewVersionAvailable(void*, uint32_t) override { Final(); }
    void OnVersionUpToDate(void*, uint32_t) override { Final(); }
    void OnDirectory(void*, uint32_t, const std::string&) override { NotFinal(); }
    void OnFile(void*, uint32_t, const CNewFile& file) override
    {
        NotFinal();
        // A name passed on must be one non-empty path component: "a/b" aborts the run.
        if (file.sName.empty() || file.sName.find('/') != std::string::npos)
            std::abort();
    }
    void OnFilesComplete(void*, uint32_t) override { Final(); }

private:
    void Final()
    {
        // Going through NotFinal first makes a second final callback abort just as a late file or
        // directory does.
        NotFinal();
        bEnded = true;
    }
    void NotFinal()
    {
        if (bEnded)
            std::abort();
    }
    bool bEnded = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    CRequester requester;
    CHost host;
    CVersionChecker checker(requester, host);
    // One object per pass, since bEnded is never cleared: a shared one would abort on the second
    // pass's first callback.
    CCallback check;
    CCallback files;
    uint32_t uiHandle = 0;
    // Both passes use the same checker, so the file list starts from whatever state the check left
    // behind.
    for (bool bList : {false, true}) {
        if (bList)
            checker.Check2(vcirManualCalled, "", &files, nullptr, uiHandle);
        else
            checker.Check(vcirAutomaticCycle, "", &check, nullptr, uiHandle);
        std::string_view sInput(reinterpret_cast<const char*>(pData), uiSize);
        while (!sInput.empty()) {
            // "a\n\nb" gives "a", an empty line and "b", while a newline at the very end adds no
            // further line.
            const size_t end = sInput.find('\n');
            // pLast is read afresh for each line, so if the checker makes a new request midway,
            // the lines after it go to that request's callback.
            requester.pLast->OnReplyLine(requester.pLastContext, 1, std::string(sInput.substr(0, end)));
            sInput = end == std::string_view::npos ? std::string_view() : sInput.substr(end + 1);
        }
        // Sent even if a line has already ended the pass, so a second final callback from here is
        // caught too.
        requester.pLast->OnRequestComplete(requester.pLastContext, 1);
    }
    return 0;
}

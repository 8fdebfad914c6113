/*
 * Sends error reports to the report host, each on its own thread: the facts travel in the query
 * string and the report's text as the request's body. Send checks the consent on the caller's
 * thread and starts a worker, which gathers the facts, builds the path and makes the request in
 * Post. The worker list is guarded by a mutex; ended workers are joined at the next Send and the
 * rest on destruction.
 */
#include "ui/app/ErrorReportMail.h"

#include <cinttypes>
#include <cstdio>

#include "platform/web/WebRequest.h"

namespace Zeq::Ng {
namespace {

constexpr const char* kAgent = "Zeridarevo message";
constexpr const char* kPage = "MailTextV2.aspx";

// Starts with "&", so the path must already hold its first parameter after "?". Only the value is
// encoded; the name must be fit for a URL as it stands.
void Field(std::string& sPath, const char* pszName, const std::string& sValue)
{
    sPath += "&";
    sPath += pszName;
    sPath += "=";
    sPath += Platform::UrlEncode(sValue);
}

std::string Whole(double dValue)
{
    // Rounds to a whole number: 7936.4 becomes "7936".
    char szText[64];
    std::snprintf(szText, sizeof szText, "%.0f", dValue);
    return szText;
}

// The answer is read and dropped: the report's outcome is nobody's concern.
class CDiscardingSink final : public Platform::IWebStreamSink
{
public:
    bool OnHead(const Platform::THttpHead&) override { return true; }
    bool OnBody(std::string_view) override { return true; }
    bool KeepGoing() override { return true; }
};

} // namespace

// Negative spans count as zero, as when the clock was set back since the start. 93784 seconds give
// "1 days 02:03:04": 86400 for the day, 7200 for the hours, 180 for the minutes and 4 left.
std::string FormatDaysAndTime(int64_t iSeconds)
{
    if (iSeconds < 0)
        iSeconds = 0;
    char szText[64];
    std::snprintf(szText, sizeof szText, "%" PRId64 " days %02d:%02d:%02d", iSeconds / 86400,
        static_cast<int>(iSeconds / 3600 % 24), static_cast<int>(iSeconds / 60 % 60), static_cast<int>(iSeconds % 60));
    return szText;
}

// Facts that could not be read are left out rather than sent empty where a flag or an empty text
// tells so. The account's user goes as VUN; the last user goes as PVUN only when there is no
// account user.
std::string FormatErrorReportPath(const TErrorReport& report, const TErrorReportFacts& facts)
{
    std::string sPath = std::string(kPage) + "?subject=" + Platform::UrlEncode(report.sSubject);
    Field(sPath, "ip", facts.sComputerAddress);
    // The system's user name stays on the machine.
    Field(sPath, "user", "");
    Field(sPath, "cp", facts.sComputerName);
    Field(sPath, "time", facts.sLocalTime);
    Field(sPath, "HB", std::to_string(facts.iHeartbeatMs));
    if (!report.sAddress.empty())
        Field(sPath, "ADR", report.sAddress);
    if (facts.bVersion) {
        Field(sPath, "PV", facts.sProductVersion);
        Field(sPath, "MAJORV", std::to_string(facts.iMajor));
        Field(sPath, "MINORV", std::to_string(facts.iMinor));
        Field(sPath, "BUILDV", std::to_string(facts.iBuild));
    }
    if (facts.bOsVersion)
        Field(sPath, "OS",
            "0_" + std::to_string(facts.iOsMajor) + "." + std::to_string(facts.iOsMinor) + "."
                + std::to_string(facts.iOsPatch));
    if (facts.bUpTime)
        Field(sPath, "UT", FormatDaysAndTime(facts.iUpTimeSeconds));
    if (!facts.sAccountUser.empty())
        Field(sPath, "VUN", facts.sAccountUser);
    else if (!facts.sLastUser.empty())
        Field(sPath, "PVUN", facts.sLastUser);
    Field(sPath, "PRODUCT", facts.sProduct);
    Field(sPath, "DOMAIN", facts.sDomain);
    Field(sPath, "CST", facts.sClientStart);
    Field(sPath, "CUT", FormatDaysAndTime(facts.iSecondsSinceStart));
    if (facts.bLoggedOn)
        Field(sPath, "CM", facts.sConnectionMethod);
    Field(sPath, "TVM", Whole(facts.dTotalVirtualMiB));
    Field(sPath, "AVM", Whole(facts.dAvailableVirtualMiB));
    return sPath;
}

CErrorReportMail::CErrorReportMail(TErrorReportMailSettings settings, std::function<bool()> consent,
    std::function<TErrorReportFacts()> facts)
    : m_settings(std::move(settings))
    , m_consent(std::move(consent))
    , m_facts(std::move(facts))
{
}

CErrorReportMail::~CErrorReportMail()
{
    // The workers use this object's settings and facts function, so they must end before the
    // members are destroyed.
    WaitForReports();
}

void CErrorReportMail::Send(const TErrorReport& report)
{
    // A missing consent function counts as a refusal. Nothing is gathered or sent before this test
    // passes.
    if (!m_consent || !m_consent())
        return;
    std::lock_guard lock(m_mutex);
    JoinEndedWorkers();
    // The flag is shared by the worker and its list entry, so it lives as long as either needs it.
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    auto pThread = std::make_unique<Platform::CThread>();
    std::string sError;
    if (!pThread->Start("Error report", [this, report, pDone] {
            Post(report);
            // Set last, after the request has ended, so a join on a worker so marked waits only
            // for the thread's exit. That keeps the join short while Send holds the mutex.
            pDone->store(true);
        }, sError))
        return;
    m_workers.push_back({std::move(pThread), pDone});
}

// The caller holds m_mutex. Workers still sending are passed over, so a slow host does not hold up
// the next Send.
void CErrorReportMail::JoinEndedWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->pDone->load()) {
            ++it;
            continue;
        }
        it->pThread->Join();
        it = m_workers.erase(it);
    }
}

void CErrorReportMail::WaitForReports()
{
    std::vector<TWorker> workers;
    {
        std::lock_guard lock(m_mutex);
        // The list is taken over under the lock and joined outside it, so the mutex is not held
        // during what can be a long wait.
        workers.swap(m_workers);
    }
    for (const TWorker& worker : workers)
        worker.pThread->Join();
}

void CErrorReportMail::Post(const TErrorReport& report) const
{
    std::string sText = report.sText;
    // Nothing fills the trace and log extracts; their headings still go.
    if (report.bWithTraceAndLog)
        sText += "\r\n\r\nTrace:\r\n\r\n\r\nLog:\r\n";
    // The facts are gathered here, on the worker, because the lookup of the computer's address can
    // block. Without a facts function the defaults are sent.
    const std::string sPath = FormatErrorReportPath(report, m_facts ? m_facts() : TErrorReportFacts {});
    Platform::TWebStreamOptions options;
    options.sUserAgent = kAgent;
    // The same setting limits connecting, in milliseconds, and a stalled transfer, in seconds: 30
    // gives 30000 and 30.
    options.uiConnectTimeoutMs = m_settings.uiStallSeconds * 1000;
    options.uiLowSpeedSeconds = m_settings.uiStallSeconds;
    options.sCaFile = m_settings.sCaFile;
    CDiscardingSink sink;
    Platform::TWebError error;
    Platform::WebStream(m_settings.sHostUrl + "/" + sPath, &sText, options, sink, error);
}

} // namespace Zeq::Ng

#pragma once
// The error report's sender: posts a kernel report to the service's
// support-mail page ("MailTextV2.aspx") over HTTPS with the certificate
// checked, the request path carrying facts about the client and its
// machine. Nothing is sent without the user's consent. Every report, even
// one its caller would wait for, runs on a worker thread of the sender:
// callers may hold the framework lock, and the request may stall for
// seconds. Every failure (a thread the system refuses too) ends the report
// quietly. Send may be called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/kernel/ErrorReport.h"
#include "platform/Thread.h"

namespace Zeq::Ng {

// What the request path says besides the report's own fields.
struct TErrorReportFacts
{
    std::string sComputerAddress = "Unresolved";
    std::string sComputerName;
    std::string sLocalTime;
    int32_t iHeartbeatMs = 10000;
    bool bVersion = false;
    std::string sProductVersion;
    int32_t iMajor = 0;
    int32_t iMinor = 0;
    int32_t iBuild = 0;
    bool bOsVersion = false;
    int32_t iOsMajor = 0;
    int32_t iOsMinor = 0;
    int32_t iOsPatch = 0;
    bool bUpTime = false;
    int64_t iUpTimeSeconds = 0;
    std::string sAccountUser;
    // The last user of the machine, sent only without an account user.
    std::string sLastUser;
    std::string sProduct;
    std::string sDomain;
    std::string sClientStart;
    int64_t iSecondsSinceStart = 0;
    bool bLoggedOn = false;
    // "UDP", "TCP", "VTP" or "UNKNOWN".
    std::string sConnectionMethod;
    double dTotalVirtualMiB = 0;
    double dAvailableVirtualMiB = 0;
};

// The page and its query: fields in their fixed order, values
// percent-encoded.
std::string FormatErrorReportPath(const TErrorReport& report, const TErrorReportFacts& facts);

// "<days> days HH:MM:SS".
std::string FormatDaysAndTime(int64_t iSeconds);

struct TErrorReportMailSettings
{
    // "https://host[:port]"; the page is appended.
    std::string sHostUrl;
    // Certificate authorities in a PEM file instead of the system's.
    std::string sCaFile;
    // The request ends when nothing arrives for this long.
    uint32_t uiStallSeconds = 10;
};

class CErrorReportMail final : public IErrorReportSink
{
public:
    // consent is asked for each report; facts are gathered on the report's
    // worker when it goes out.
    CErrorReportMail(TErrorReportMailSettings settings, std::function<bool()> consent,
        std::function<TErrorReportFacts()> facts);
    // Waits for the reports under way.
    ~CErrorReportMail() override;
    CErrorReportMail(const CErrorReportMail&) = delete;
    CErrorReportMail& operator=(const CErrorReportMail&) = delete;

    void Send(const TErrorReport& report) override;
    // Joins the workers of reports sent so far; for tests and the exit.
    void WaitForReports();

private:
    // Started through the platform layer: named, with a signal stack of
    // their own, so a crash on them is recorded.
    struct TWorker
    {
        std::unique_ptr<Platform::CThread> pThread;
        std::shared_ptr<std::atomic<bool>> pDone;
    };

    void Post(const TErrorReport& report) const;
    // Under m_mutex: the threads of reports that ended are joined.
    void JoinEndedWorkers();

    const TErrorReportMailSettings m_settings;
    const std::function<bool()> m_consent;
    const std::function<TErrorReportFacts()> m_facts;
    std::mutex m_mutex;
    std::vector<TWorker> m_workers;
};

} // namespace Zeq::Ng

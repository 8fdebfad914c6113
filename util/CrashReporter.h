#pragma once
// The crash reporter: the separate process that the crash handler starts.
// It asks the user whether to send a report; only with consent does it
// write the named dump from the crash record, send the crash request to the
// report host, upload the dump to the server the reply names and send the
// error report. Then it deletes the record and restarts the client unless
// the user said no or the client keeps crashing at start-up. Runs on the
// reporter's main thread.
#include "util/CrashRecord.h"
#include "util/CrashUpload.h"

#include <string>
#include <vector>

namespace Zeq::Ng {

// The user's answer to the problem-report question.
struct TCrashConsent
{
    bool bSend = false;
    // What the user was doing; may hold line breaks.
    std::string sInfo;
    bool bRestart = true;
};

// What the question shows before the user agrees: the record's lines as
// they would be sent and the record's size.
struct TCrashConsentRequest
{
    std::string sProductName;
    std::vector<std::string> traceLines;
    std::vector<std::string> logLines;
    size_t uiRecordBytes = 0;
};

// The problem-report dialog implements this question.
class ICrashReportConsent
{
public:
    virtual ~ICrashReportConsent() = default;
    // Blocks until the user answered.
    virtual TCrashConsent AskForConsent(const TCrashConsentRequest& request) = 0;
};

struct TCrashReporterSettings
{
    // Address of the report host, without a trailing '/'.
    std::string sReportHostUrl;
    // Where the named dump is written before the upload.
    std::string sDumpFolder;
    // Hosts that a crash request's reply may name for the upload.
    std::vector<std::string> uploadHosts;
    TCrashUploadSettings upload;
};

// The report host of the label settings, the state folder and that host as
// the one upload host. False, with the reason, without a state folder.
bool GetDefaultCrashReporterSettings(TCrashReporterSettings& settings, std::string& sError);

struct TCrashReportResult
{
    TCrashRecord record;
    bool bSendAgreed = false;
    std::string sShortName;
    std::string sLongName;
    std::string sCrashRequestUrl;
    std::string sSubject;
    std::string sReportText;
    bool bReportSent = false;
    bool bRestarted = false;
    // The message for the user when the restart failed.
    std::string sRestartError;
};

class CCrashReporter
{
public:
    CCrashReporter(TCrashReporterSettings settings, ICrashReportConsent& consent);

    // Handles the record of one crash; clientArguments is the crashed
    // client's command line, program first. False, with the reason, when the
    // record cannot be read (it is then left where it is).
    bool Run(const std::string& sRecordPath, const std::vector<std::string>& clientArguments,
        TCrashReportResult& result, std::string& sError);

private:
    void SendReport(const std::string& sRecordText, TCrashReportResult& result, const TCrashConsent& consent);
    void AppendUploadDecision(bool bDumpSaved, const std::string& sServer, const std::string& sDirectory,
        TCrashReportResult& result);
    bool SendErrorReport(const TCrashReportResult& result);
    void Restart(const std::vector<std::string>& clientArguments, TCrashReportResult& result);

    TCrashReporterSettings m_settings;
    ICrashReportConsent& m_consent;
};

} // namespace Zeq::Ng

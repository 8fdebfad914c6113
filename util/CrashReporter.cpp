/*
 * Turns the record of a crash into a report and starts the client again when the consent allows
 * it. Run reads and parses the record and asks for consent; on a yes SendReport saves a dump, asks
 * the report host for an upload server and tries the upload, while the result's report text grows
 * step by step. SendErrorReport then posts that text with the trace and log lines. Restart comes
 * last and does not depend on the consent to send. Failures after parsing go into the result, not
 * into Run's return value.
 */
#include "util/CrashReporter.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "platform/web/WebRequest.h"
#include "util/CrashReport.h"
#include "util/CrashSymbols.h"
#include "util/LabelSettings.h"
#include "util/VersionNumber.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

// No line break follows the last line; an empty list gives an empty text.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string sJoined;
    for (size_t i = 0; i < lines.size(); ++i)
        sJoined += (i == 0 ? "" : "\r\n") + lines[i];
    return sJoined;
}
constexpr size_t kMaxRecordRead = 1024 * 1024;
constexpr const char* kRestartMarkerName = "crash-restart";
// Bounded so a dead report host cannot hold the reporter; no answer of the
// report host is longer.
constexpr uint32_t kWebTimeoutMs = 30000;
constexpr size_t kMaxWebAnswer = 64 * 1024;

Platform::TWebGetOptions WebOptions(const char* pszAgent)
{
    return {pszAgent, kWebTimeoutMs, kMaxWebAnswer};
}

std::string HostOfUrl(const std::string& sUrl)
{
    size_t uiStart = sUrl.find("://");
    uiStart = uiStart == std::string::npos ? 0 : uiStart + 3;
    const size_t uiEnd = sUrl.find_first_of(":/?", uiStart);
    return sUrl.substr(uiStart, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart);
}

// The time of the last crash restart in seconds, as Restart wrote it; 0 when the file cannot be
// read or holds no number, which counts as no earlier restart.
int64_t ReadRestartMarker(const std::string& sPath)
{
    std::string sText, sError;
    if (!Platform::ReadWholeFile(sPath, sText, sError, 64))
        return 0;
    return std::strtoll(sText.c_str(), nullptr, 10);
}

} // namespace

bool GetDefaultCrashReporterSettings(TCrashReporterSettings& settings, std::string& sError)
{
    // Filled as a local first, so that settings stays as it was when the state folder cannot be
    // found.
    TCrashReporterSettings result;
    if (!Platform::GetFolder(Platform::EFolder::State, result.sDumpFolder, sError))
        return false;
    result.sReportHostUrl = GetReportHostUrl();
    // By default the report host is the only upload host allowed; a dump for any other server ends
    // as "Upload failed" in the report.
    result.uploadHosts = {HostOfUrl(result.sReportHostUrl)};
    settings = std::move(result);
    return true;
}

CCrashReporter::CCrashReporter(TCrashReporterSettings settings, ICrashReportConsent& consent)
    : m_settings(std::move(settings))
    , m_consent(consent)
{
}

// False means only that the record could not be read or parsed; nobody was asked and nothing sent
// then, and the record file stays where it is.
bool CCrashReporter::Run(const std::string& sRecordPath, const std::vector<std::string>& clientArguments,
    TCrashReportResult& result, std::string& sError)
{
    std::string sRecordText;
    if (!Platform::ReadWholeFile(sRecordPath, sRecordText, sError, kMaxRecordRead)
        || !ParseCrashRecord(sRecordText, result.record, sError))
        return false;

    TCrashConsentRequest request;
    request.sProductName = result.record.sProductName;
    request.traceLines = result.record.traceLines;
    request.logLines = result.record.logLines;
    request.uiRecordBytes = sRecordText.size();
    const TCrashConsent consent = m_consent.AskForConsent(request);
    result.bSendAgreed = consent.bSend;
    if (consent.bSend)
        SendReport(sRecordText, result, consent);
    else
        result.sReportText = "No crash-info sent";
    // The record is of no further use; with a "no" nothing of it may leave.
    unlink(sRecordPath.c_str());

    // Marked for the report text only. SendReport hands the unmarked text to BuildCrashRequestUrl,
    // which encodes it itself; a mark made before that would have its '%' encoded again, "%0a"
    // becoming "%250a".
    const std::string sInfo = MarkInfoLineBreaks(consent.sInfo);
    if (sInfo.empty()) {
        result.sSubject = "ApplicationCrash";
    } else {
        result.sReportText += "Info     : " + sInfo + "<br/>";
        result.sSubject = "ApplicationCrash with info";
    }
    // Comes after SendReport and the info line because it posts the finished report text, upload
    // outcome included.
    if (consent.bSend)
        result.bReportSent = SendErrorReport(result);

    if (consent.bRestart)
        Restart(clientArguments, result);
    return true;
}

// The short name serves as both the local file name and the remote one. Report text is appended,
// so the upload outcome stands before the names.
void CCrashReporter::SendReport(
    const std::string& sRecordText, TCrashReportResult& result, const TCrashConsent& consent)
{
    const TCrashRecord& record = result.record;
    result.sShortName = MakeCrashShortName(CrashNamePartsOf(record, GetCrashComputerName(), GetLocalIpAddressText()));
    result.sLongName = m_settings.sDumpFolder + "/" + result.sShortName;

    std::string sError;
    const bool bDumpSaved
        = Platform::SaveFileAtomically(result.sLongName, AddCrashSymbolNames(sRecordText), sError);

    std::string sServer;
    // Stays when the reply has no folder line; the remote path is then "./" and the short name.
    std::string sDirectory = ".";
    result.sCrashRequestUrl = BuildCrashRequestUrl(m_settings.sReportHostUrl, result.sShortName,
        consent.sInfo, bDumpSaved, record.iMajor, record.iMinor, record.iBuild);
    // Whatever its status, the answer's lines name the upload server; without
    // an answer there is none.
    Platform::TWebResponse response;
    Platform::TWebError webError;
    Platform::WebGet(result.sCrashRequestUrl, WebOptions("Zeridarevo request"), response, webError);
    ReadCrashReply(response.sBody, sServer, sDirectory);

    // The upload reads the file at sLongName, so the unlink must follow it. The dump is removed
    // whether or not the upload worked.
    AppendUploadDecision(bDumpSaved, sServer, sDirectory, result);
    unlink(result.sLongName.c_str());

    if (bDumpSaved)
        result.sReportText
            += "Shortname: " + result.sShortName + "<br/>Longname : " + result.sLongName + "<br/>";
    else
        result.sReportText += "No dumpfile created<br/>";
}

// Appends one outcome to the report text: the reason for a refusal, the successful upload, or the
// error that stopped it.
void CCrashReporter::AppendUploadDecision(
    bool bDumpSaved, const std::string& sServer, const std::string& sDirectory, TCrashReportResult& result)
{
    std::string& sText = result.sReportText;
    const std::string sRefusal = GetUploadRefusal(bDumpSaved, sServer, result.sLongName);
    if (!sRefusal.empty()) {
        sText += sRefusal;
        return;
    }
    std::string sError;
    // The order matters: no connection is tried until the server and folder from the reply have
    // passed the check. sError holds the reason of whichever step failed.
    if (CheckUploadTarget(sServer, sDirectory, m_settings.uploadHosts, sError)
        && UploadCrashDump(m_settings.upload, sServer, sDirectory, result.sLongName, result.sShortName, sError))
        sText += "Dumpfile " + result.sShortName + " uploaded<br/>";
    else
        sText += "Upload failed (" + sError + ")<br/>";
}

// True only when the post went through and the status is from 200 to 299.
bool CCrashReporter::SendErrorReport(const TCrashReportResult& result)
{
    const TCrashRecord& record = result.record;
    CVersionNumber version;
    version.Set(record.iMajor, record.iMinor, record.iBuild, -1);
    // The empty argument makes "user" the system user's name, while the dump's name is made from
    // the record's account.
    std::string sUrl = m_settings.sReportHostUrl + "/MailTextV2.aspx?subject=" + UrlEncode(result.sSubject)
        + "&ip=" + UrlEncode(GetLocalIpAddressText()) + "&user=" + UrlEncode(GetCrashUserPart(""))
        + "&cp=" + UrlEncode(GetCrashComputerName())
        + "&time=" + UrlEncode(Platform::FormatLocalTime("%A, %B %d, %Y %H:%M:%S", std::time(nullptr)))
        + "&PV=" + UrlEncode(version.Format()) + "&MAJORV=" + std::to_string(record.iMajor)
        + "&MINORV=" + std::to_string(record.iMinor) + "&BUILDV=" + std::to_string(record.iBuild)
        + "&PRODUCT=" + UrlEncode(record.sProductName) + "&DOMAIN=" + UrlEncode(GetProductDomain());
    const std::string sBody = result.sReportText + "\r\n\r\nTrace:\r\n" + JoinLines(record.traceLines)
        + "\r\n\r\nLog:\r\n" + JoinLines(record.logLines);
    Platform::TWebResponse response;
    Platform::TWebError error;
    return Platform::WebPost(sUrl, sBody, WebOptions("Zeridarevo message"), response, error)
        && response.uiStatus >= 200 && response.uiStatus <= 299;
}

void CCrashReporter::Restart(const std::vector<std::string>& clientArguments, TCrashReportResult& result)
{
    const std::string sMarker = m_settings.sDumpFolder + "/" + kRestartMarkerName;
    const TCrashRecord& record = result.record;
    // Judged by the crash time in the record, not the present, so the time taken to answer the
    // consent question does not count. With a marker of 1000, a crash at 1100 after 59999 ms stops
    // the restart; after 60000 ms it does not.
    if (IsCrashRestartLoop(ReadRestartMarker(sMarker), record.iTime, record.iUptimeMs)) {
        result.sRestartError = "The application crashed again while starting; it is not restarted.";
        return;
    }
    const std::vector<std::string> arguments = BuildCrashRestartArguments(clientArguments, record.iPid);
    // Remains when StartProcess itself fails; the checks before it give a more exact code. F_OK is
    // tested before X_OK because a missing file fails both.
    uint32_t uiCode = Platform::ERROR_FUNCTION_FAILED;
    pid_t pid = 0;
    std::string sError;
    if (arguments.empty())
        uiCode = Platform::ERROR_INVALID_PARAMETER;
    else if (access(arguments[0].c_str(), F_OK) != 0)
        uiCode = Platform::ERROR_FILE_NOT_FOUND;
    else if (access(arguments[0].c_str(), X_OK) != 0)
        uiCode = Platform::ERROR_ACCESS_DENIED;
    else if (Platform::StartProcess(arguments, pid, sError))
        uiCode = Platform::NO_ERROR;

    if (uiCode == Platform::NO_ERROR) {
        result.bRestarted = true;
        // Written only after a successful start, for ReadRestartMarker to find at the next crash.
        // A failed save does not change the result: the client is running.
        Platform::SaveFileAtomically(sMarker, std::to_string(std::time(nullptr)), sError);
        return;
    }
    const char* pszName = Platform::GetWinErrorName(uiCode);
    // snprintf cuts a message too long for the buffer and still ends it with a zero.
    char szMessage[256];
    std::snprintf(szMessage, sizeof(szMessage),
        "Unable to restart the voip application due to error %s (%u)\r\nPlease restart it manually.",
        pszName ? pszName : "Unspecified error", uiCode);
    result.sRestartError = szMessage;
}

} // namespace Zeq::Ng

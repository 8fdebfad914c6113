#pragma once
// The framework's log and trace front: printf-style log and trace lines for
// every framework and application file. Lines are formatted on the calling
// thread and written to their files by the file writer's threads; a caller
// never waits for the disk. Any thread may call.
//
// CFallbackTrace writes lines straight into a trace file in the state folder
// when the framework itself cannot start.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfigurationStore.h"
#include "framework/core/Log.h"
#include "framework/core/PushService.h"
#include "framework/core/Trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng::LogTrace {

class CLogTrace
{
public:
    static CLogTrace& GetInstance();

    // Names the files after the application and instance and lets the
    // writers produce lines. Called by the framework's Init.
    void Init(const TApplicationInfo& application);
    // Reads the memory trace's settings and loads the trace switches once
    // (the entries below "storage\trace\activities\activity" and
    // "...\applicationpart" as the configuration holds them). Called by the
    // framework's Start under the framework lock.
    void Start(Configuration::IConfigurationStore& store,
        Configuration::IPushServiceRegistration& pushService, const std::vector<TTraceSwitch>& activities,
        const std::vector<TTraceSwitch>& applicationParts);
    // Ends the subscriptions and stops the trace writer; the log writer stays ready.
    void Exit();

    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void LogText(const std::string& sText) { Log("%s", sText.c_str()); }
    void Trace(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void TraceText(const std::string& sText) { Trace("%s", sText.c_str()); }

    CLog& GetLog() { return log; }
    CTrace& GetTrace() { return trace; }
    CTraceIndent& GetIndent() { return indent; }

private:
    CLogTrace();

    CLog& log;
    CTrace& trace;
    CTraceIndent& indent;
};

class CFallbackTrace
{
public:
    // The file becomes "<state folder>/<application>[<instance>].trc".
    void SetApplication(const std::string& sApplicationName, int32_t iInstance);

    // Appends "YYYY-mm-dd HH:MM:SS <text>" as one line; a file that cannot be
    // opened loses the line. Any thread, one at a time.
    void Write(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    std::string GetFilePath() const;

private:
    std::string sApplicationName = "Unknown";
    int32_t iInstance = 0;
    std::vector<char> buffer = std::vector<char>(1024);
};

// "Status", "FunStatus", "Log", "Trace"; "Unknown" for other values.
using Storage::GetStorageTypeName;

} // namespace Zeq::Ng::LogTrace

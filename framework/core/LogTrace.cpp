/*
 * Ties the log writer, the trace writer and the indentation together behind one process-wide
 * object, and adds a separate writer that appends to a file directly. Init must come before lines
 * can reach the storage, because it gives the writers their file names. The variadic methods only
 * unpack their arguments and pass them on, while the fallback writer formats, stamps and appends
 * each line itself.
 */
#include "framework/core/LogTrace.h"

#include "framework/core/MemTraceConfig.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/LocalTime.h"

#include <cstdio>
#include <ctime>

namespace Zeq::Ng::LogTrace {

CLogTrace& CLogTrace::GetInstance()
{
    static CLogTrace logTrace;
    return logTrace;
}

CLogTrace::CLogTrace()
    : log(CLog::GetInstance())
    , trace(CTrace::GetInstance())
    , indent(CTraceIndent::GetInstance())
{
}

void CLogTrace::Init(const TApplicationInfo& application)
{
    trace.Init(application.sName, application.iInstanceNumber);
    log.Init(application.sName, application.iInstanceNumber);
    indent.Clear();
}

void CLogTrace::Start(Configuration::IConfigurationStore& store,
    Configuration::IPushServiceRegistration& pushService, const std::vector<TTraceSwitch>& activities,
    const std::vector<TTraceSwitch>& applicationParts)
{
    MemTrace::Private::CConfig::GetInstance().Start(store, pushService);
    trace.Start(activities, applicationParts);
}

void CLogTrace::Exit()
{
    MemTrace::Private::CConfig::GetInstance().Exit();
    trace.Exit();
}

void CLogTrace::Log(const char* pszFormat, ...)
{
    if (!log.IsEnabled()) {
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    log.Write(pszFormat, args);
    va_end(args);
}

void CLogTrace::Trace(const char* pszFormat, ...)
{
    // Tested here because the line then goes out through WriteAlways, and a disabled trace skips
    // the argument handling.
    if (!trace.IsEnabled()) {
        return;
    }
    va_list args;
    va_start(args, pszFormat);
    trace.WriteAlways(pszFormat, args);
    va_end(args);
}

void CFallbackTrace::SetApplication(const std::string& sApplicationNameIn, int32_t iInstanceIn)
{
    sApplicationName = sApplicationNameIn;
    iInstance = iInstanceIn;
}

std::string CFallbackTrace::GetFilePath() const
{
    std::string sFolder;
    std::string sError;
    if (!Platform::GetFolder(Platform::EFolder::State, sFolder, sError)) {
        return {};
    }
    // With application "App" and instance 2 the name is "App[2].trc".
    return sFolder + "/" + sApplicationName + "[" + std::to_string(iInstance) + "].trc";
}

void CFallbackTrace::Write(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // A step of 1 grows the buffer to exactly what is needed: 1500 characters turn 1024 bytes into
    // 1501. The buffer is a member and keeps that size, so calls must not overlap.
    FormatIntoBuffer(buffer, 1, pszFormat, args);
    va_end(args);
    const std::string sPath = GetFilePath();
    if (sPath.empty()) {
        return;
    }
    std::string sLine = Platform::FormatLocalTime("%Y-%m-%d %H:%M:%S", std::time(nullptr));
    sLine += ' ';
    sLine += buffer.data();
    sLine += '\n';
    std::string sError;
    Platform::CFileDescriptor file = Platform::OpenFile(sPath, Platform::EOpenMode::CreateOrAppend, sError);
    if (file.IsOpen()) {
        Platform::WriteAll(file.Get(), sLine, sError);
    }
}

} // namespace Zeq::Ng::LogTrace

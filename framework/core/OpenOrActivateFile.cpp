/*
 * Hands a path to the desktop's opener only when it exactly equals a path the log writer, trace
 * writer or base object reports now.
 */
#include "framework/core/OpenOrActivateFile.h"

#include "framework/core/Log.h"
#include "framework/core/Trace.h"
#include "framework/core/ZeqBase.h"
#include "platform/Process.h"

namespace Zeq::Ng {

bool IsOwnLogOrTraceFile(const std::string& sPath)
{
    // The empty test comes first because front() is undefined on an empty string.
    if (sPath.empty() || sPath.front() != '/') {
        return false;
    }
    const CZeqBase& base = CZeqBase::GetInstance();
    return sPath == LogTrace::CLog::GetInstance().GetFilePath()
        || sPath == LogTrace::CTrace::GetInstance().GetFilePath() || sPath == base.GetLogFilePath()
        || sPath == base.GetTraceFilePath();
}

bool OpenOrActivateFile(const std::string& sPath)
{
    if (!IsOwnLogOrTraceFile(sPath)) {
        return false;
    }
    std::string sError;
    return Platform::OpenWithDesktop(sPath, sError);
}

} // namespace Zeq::Ng

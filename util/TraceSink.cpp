/*
 * Passes texts, scopes and the on/off switch to the process-wide log trace. The object holds no
 * state of its own, so suspending through it silences that trace for its other users too.
 */
#include "util/TraceSink.h"

#include "framework/core/LogTrace.h"

namespace Zeq::Ng {

using LogTrace::CLogTrace;

void CTraceInterfaceImplementer::WriteTrace(const std::string& sText)
{
    CLogTrace::GetInstance().TraceText(sText);
}

void CTraceInterfaceImplementer::EnterScope()
{
    CLogTrace::GetInstance().GetIndent().Push(2);
}

void CTraceInterfaceImplementer::LeaveScope()
{
    CLogTrace::GetInstance().GetIndent().Pop();
}

void CTraceInterfaceImplementer::ResumeTrace()
{
    CLogTrace::GetInstance().GetTrace().SetEnabled(true, true);
}

// Resuming switches on unconditionally, so a caller restoring the former state needs bWasOn.
void CTraceInterfaceImplementer::SuspendTrace(bool& bWasOn)
{
    LogTrace::CTrace& trace = CLogTrace::GetInstance().GetTrace();
    bWasOn = trace.IsEnabled();
    if (bWasOn)
        trace.SetEnabled(false, false);
}

CTraceInterfaceImplementer& GetTraceInterface()
{
    static CTraceInterfaceImplementer instance;
    return instance;
}

} // namespace Zeq::Ng

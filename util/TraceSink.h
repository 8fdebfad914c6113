#pragma once
// The trace interfaces of the VTP transport, the web-request code and the
// voice engine, and the one process-wide object that implements all three
// on the framework's trace writer and indentation. VTP texts reach the trace
// file while tracing is on; the texts of the other two are dropped. Every
// EnterScope indents the following lines by two units until its LeaveScope.
// Any thread may call; the indentation has a lock of its own.
#include <string>

namespace Zav {

class IVtpTrace
{
public:
    virtual void WriteTrace(const std::string& sText) = 0;
    virtual void EnterScope() = 0;
    virtual void LeaveScope() = 0;
    // Switches tracing on, also for the trace file's storage.
    virtual void ResumeTrace() = 0;
    // Tells whether tracing was on and switches it off (the storage stays).
    virtual void SuspendTrace(bool& bWasOn) = 0;
    virtual ~IVtpTrace() = default;
};

} // namespace Zav

namespace Zeq {

class IWebRequestLogTrace
{
public:
    virtual void WriteLog(const char* pszText) = 0;
    virtual void WriteTrace(const char* pszText) = 0;
    virtual void EnterScope() = 0;
    virtual void LeaveScope() = 0;

protected:
    ~IWebRequestLogTrace() = default;
};

} // namespace Zeq

namespace VoiceEngine::Trace {

class ITrace
{
public:
    virtual void EnterScope() = 0;
    virtual void LeaveScope() = 0;
    virtual void WriteLog(const char* pszText) = 0;
    virtual void WriteTrace(const char* pszText) = 0;

protected:
    ~ITrace() = default;
};

} // namespace VoiceEngine::Trace

namespace Zeq::Ng {

class CTraceInterfaceImplementer : public Zav::IVtpTrace,
                                   public IWebRequestLogTrace,
                                   public VoiceEngine::Trace::ITrace
{
public:
    void WriteTrace(const std::string& sText) override;
    void EnterScope() override;
    void LeaveScope() override;
    void ResumeTrace() override;
    void SuspendTrace(bool& bWasOn) override;
    // The web-request code's and the voice engine's texts.
    void WriteLog(const char*) override { }
    void WriteTrace(const char*) override { }
};

// Built at the first call, alive until the process ends.
CTraceInterfaceImplementer& GetTraceInterface();

} // namespace Zeq::Ng

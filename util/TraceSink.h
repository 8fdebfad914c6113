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

// One formatted line per Detail or Message call, without line end. Called
// from every thread of the engine.
class ITrace
{
public:
    virtual void Indent() = 0;
    virtual void Unindent() = 0;
    virtual void Detail(const std::string& sText) = 0;
    virtual int Message(const std::string& sText) = 0;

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
    // The web-request code's texts.
    void WriteLog(const char*) override { }
    void WriteTrace(const char*) override { }
    // The voice engine's: indented like the others, its texts dropped.
    void Indent() override { EnterScope(); }
    void Unindent() override { LeaveScope(); }
    void Detail(const std::string&) override { }
    int Message(const std::string&) override { return 0; }
};

// Built at the first call, alive until the process ends.
CTraceInterfaceImplementer& GetTraceInterface();

} // namespace Zeq::Ng

#pragma once
// The voice engine's trace: one process-wide sink, registered by the
// application at start, and the printf-style line functions every engine
// component writes through. A failure line reads "<Class>::<Method> - <text>".
// The engine writes no file itself; the sink decides where lines go.
//
// SetTrace and ClearTrace are called before any engine runs and after the
// last one stopped; the line functions may be called from any thread, each
// line is formatted in a text of its own.
#include "util/TraceSink.h"

namespace VoiceEngine {

void SetTrace(Trace::ITrace* pSink);
void ClearTrace();
// Called by the application at exit; the sink stays registered.
void Shutdown();

namespace Trace {

// 0 without a sink, otherwise the sink's answer.
int Message(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void Detail(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void Indent();
void Unindent();

class CIndentScope
{
public:
    CIndentScope() { Indent(); }
    ~CIndentScope() { Unindent(); }
    CIndentScope(const CIndentScope&) = delete;
    CIndentScope& operator=(const CIndentScope&) = delete;
};

} // namespace Trace
} // namespace VoiceEngine

#pragma once
// Switches the application base object's tracing off for a scope and back
// to what it was, so that frequent periodic work (keep-alive probing) does
// not fill the trace. Tracing is process-wide: other threads' lines within
// the scope are not written either.
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

class CTraceSuspender
{
public:
    explicit CTraceSuspender(CZeqBase& base = CZeqBase::GetInstance())
        : m_base(base)
        , m_bWasOn(base.IsTraceOn())
    {
        if (m_bWasOn)
            m_base.SetTrace(false);
    }
    ~CTraceSuspender()
    {
        if (m_bWasOn)
            m_base.SetTrace(true);
    }
    CTraceSuspender(const CTraceSuspender&) = delete;
    CTraceSuspender& operator=(const CTraceSuspender&) = delete;

private:
    CZeqBase& m_base;
    const bool m_bWasOn;
};

} // namespace Zeq::Ng

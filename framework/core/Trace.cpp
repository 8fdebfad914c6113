/*
 * Decides which trace lines are written and how far they are indented. CTrace sends a line to the
 * log storage when tracing is enabled and not suspended and, for activity lines, when a switch for
 * the part or the activity is on; switchMutex guards those switches, which Start loads and the
 * change handlers update. CTraceScope pushes and pops levels in the one CTraceIndent, which has
 * its own mutex. The count of written lines links the two: the outermost Push resets it, and the
 * last Pop reads it to decide on a separating line.
 */
#include "framework/core/Trace.h"

#include "framework/core/LogTrace.h"
#include "framework/core/MemTrace.h"
#include "framework/core/TraceSuspender.h"

#include <algorithm>
#include <iterator>

namespace Zeq::Ng::LogTrace {

CTraceIndent& CTraceIndent::GetInstance()
{
    static CTraceIndent indent;
    return indent;
}

void CTraceIndent::Push(int32_t iCount)
{
    std::lock_guard lock(mutex);
    if (lengths.empty()) {
        CTrace::GetInstance().ResetWrittenLines();
    }
    // Stores the length before the spaces are added, so Pop can cut back to it. Push(2) and
    // Push(3) give lengths 0 and 2 and five spaces; the first Pop leaves two. A negative count
    // adds no spaces but still adds a level, which keeps Push and Pop paired.
    lengths.push_back(sIndentation.size());
    sIndentation.append(static_cast<size_t>(std::max(iCount, 0)), ' ');
}

void CTraceIndent::Pop()
{
    {
        std::lock_guard lock(mutex);
        // With one level left, or none after Clear, everything is reset instead and the code goes
        // on to the separator.
        if (lengths.size() >= 2) {
            sIndentation.resize(lengths.back());
            lengths.pop_back();
            return;
        }
        sIndentation.clear();
        lengths.clear();
    }
    // The mutex is released by now, as GetLineTexts takes it too when a line's indentation is
    // fetched.
    CTrace& trace = CTrace::GetInstance();
    if (trace.GetWrittenLines() != 0 && trace.IsEnabled()) {
        CLogTrace::GetInstance().Trace(" "); // separates the outermost scope's lines
    }
}

void CTraceIndent::Clear()
{
    std::lock_guard lock(mutex);
    sIndentation.clear();
    lengths.clear();
}

void CTraceIndent::GetLineTexts(std::string& sStartOfLine, std::string& sEndOfLine)
{
    std::lock_guard lock(mutex);
    sStartOfLine = sIndentation;
    sEndOfLine.clear();
}

CTrace& CTrace::GetInstance()
{
    static CTrace trace;
    return trace;
}

CTrace::CTrace()
    : CLogTraceBase(Storage::IStorageInterface::eTrace)
{
}

void CTrace::WriteAlways(const char* pszFormat, va_list args)
{
    va_list argsCopy;
    // The memory trace uses up its argument list, so it gets a copy and args stays valid for the
    // second write.
    va_copy(argsCopy, args);
    MemTraceWrite(pszFormat, argsCopy);
    va_end(argsCopy);
    if (IsEnabled() && !CTraceSuspender::IsSuspended()) {
        iWrittenLines.fetch_add(1, std::memory_order_relaxed);
        CLogTraceBase::Write(pszFormat, args);
    }
}

void CTrace::TraceActivity(int32_t iApplicationPart, int32_t iActivity, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // The line goes one way or the other, so args is read once and needs no copy, unlike in
    // WriteAlways.
    if (IsEnabled() && !CTraceSuspender::IsSuspended() && IsTraced(iApplicationPart, iActivity)) {
        iWrittenLines.fetch_add(1, std::memory_order_relaxed);
        CLogTraceBase::Write(pszFormat, args);
    } else {
        MemTraceWrite(pszFormat, args);
    }
    va_end(args);
}

bool CTrace::IsActivityTraced(int32_t iApplicationPart, int32_t iActivity)
{
    return IsEnabled() && !CTraceSuspender::IsSuspended() && IsTraced(iApplicationPart, iActivity);
}

bool CTrace::IsTraced(int32_t iApplicationPart, int32_t iActivity)
{
    std::lock_guard lock(switchMutex);
    // Parts count from 1, so part 3 is slot 2. A part that is on covers all its activities;
    // otherwise, or for a part out of range, the single activity must be in the set.
    if (iApplicationPart >= 1 && iApplicationPart <= kApplicationParts
        && abApplicationParts[iApplicationPart - 1]) {
        return true;
    }
    return activities.count({iApplicationPart, iActivity}) != 0;
}

// Takes no lock itself: the callers here hold switchMutex. A part out of range is ignored.
void CTrace::SetApplicationPart(int32_t iApplicationPart, bool bOn)
{
    if (iApplicationPart >= 1 && iApplicationPart <= kApplicationParts) {
        abApplicationParts[iApplicationPart - 1] = bOn;
    }
}

void CTrace::Start(
    const std::vector<TTraceSwitch>& activitySwitches, const std::vector<TTraceSwitch>& partSwitches)
{
    // Only the first call loads the switches; later ones return at once until Exit clears the
    // flag.
    if (bStarted.exchange(true)) {
        return;
    }
    std::lock_guard lock(switchMutex);
    for (const TTraceSwitch& entry : activitySwitches) {
        if (entry.iEnable == 1) {
            activities.insert({entry.iApplicationPart, entry.iActivity});
        }
    }
    for (const TTraceSwitch& entry : partSwitches) {
        // Any value but 1 turns the part off, while a part without a row keeps its present state.
        SetApplicationPart(entry.iApplicationPart, entry.iEnable == 1);
    }
}

void CTrace::Exit()
{
    CLogTraceBase::Exit();
    // A framework started again in this process loads its switches anew.
    std::lock_guard lock(switchMutex);
    bStarted.store(false);
    std::fill(std::begin(abApplicationParts), std::end(abApplicationParts), true);
    activities.clear();
}

void CTrace::OnActivityChange(
    const std::string& sKey, const TTraceSwitch* pOld, const TTraceSwitch& newSwitch)
{
    CLogTrace::GetInstance().Trace(
        "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetChange - [CHANGE] Key=%s", sKey.c_str());
    std::lock_guard lock(switchMutex);
    // The old pair goes first because the row may now name another one: a change from (2, 5) to
    // (2, 6) must not leave (2, 5) traced. If the pair is the same, the insert below puts it back.
    if (pOld != nullptr) {
        activities.erase({pOld->iApplicationPart, pOld->iActivity});
    }
    if (newSwitch.iEnable == 1) {
        activities.insert({newSwitch.iApplicationPart, newSwitch.iActivity});
    }
}

void CTrace::OnActivityDelete(const std::string& sKey, const TTraceSwitch& deleted)
{
    CLogTrace::GetInstance().Trace(
        "CTrace::CPrivate::CActivities::CActivity::IPushServiceSetDelete - [DELETE] Key=%s", sKey.c_str());
    std::lock_guard lock(switchMutex);
    activities.erase({deleted.iApplicationPart, deleted.iActivity});
}

void CTrace::OnApplicationPartChange(
    const std::string& sKey, const TTraceSwitch* pOld, const TTraceSwitch& newSwitch)
{
    CLogTrace::GetInstance().Trace(
        "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetChange - [CHANGE] Key=%s",
        sKey.c_str());
    std::lock_guard lock(switchMutex);
    // The old part is switched off before the new value is set, so when both rows name the same
    // part the new value wins.
    if (pOld != nullptr) {
        SetApplicationPart(pOld->iApplicationPart, false);
    }
    SetApplicationPart(newSwitch.iApplicationPart, newSwitch.iEnable == 1);
}

void CTrace::OnApplicationPartDelete(const std::string& sKey, const TTraceSwitch& deleted)
{
    CLogTrace::GetInstance().Trace(
        "CTrace::CPrivate::CActivities::CApplicationPart::IPushServiceSetDelete - [DELETE] Key=%s",
        sKey.c_str());
    std::lock_guard lock(switchMutex);
    // Deleting the row turns its part on, the state that Exit gives to every part.
    SetApplicationPart(deleted.iApplicationPart, true);
}

CTraceScope::CTraceScope(int32_t iCount)
    : bActive(true)
{
    CTraceIndent::GetInstance().Push(iCount);
}

CTraceScope::CTraceScope(int32_t iApplicationPart, int32_t iActivity, bool bCondition, int32_t iCount)
    : bActive(bCondition && CTrace::GetInstance().IsActivityTraced(iApplicationPart, iActivity))
{
    if (bActive) {
        CTraceIndent::GetInstance().Push(iCount);
    }
}

CTraceScope::~CTraceScope()
{
    if (bActive) {
        CTraceIndent::GetInstance().Pop();
    }
}

} // namespace Zeq::Ng::LogTrace

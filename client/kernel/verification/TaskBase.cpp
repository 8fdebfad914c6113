/*
 * Keeps the process-wide list of living tasks: construction appends and destruction removes, which
 * gives the oldest-first order.
 */
#include "client/kernel/verification/TaskBase.h"

#include "platform/TickSource.h"

#include <algorithm>

namespace Zeq::Ng::Task {

namespace {

std::list<CTaskBase*>& Tasks()
{
    // Built on first use, so a task created during static initialization still finds a constructed
    // list.
    static std::list<CTaskBase*> tasks;
    return tasks;
}

} // namespace

CTaskBase::CTaskBase()
    : m_uiCreationTick(Platform::GetTickCount())
{
    Tasks().push_back(this);
}

CTaskBase::~CTaskBase()
{
    Tasks().remove(this);
}

const std::list<CTaskBase*>& GetTaskList()
{
    return Tasks();
}

} // namespace Zeq::Ng::Task

#pragma once
// Background tasks: each joins the process-wide task list when it is made
// and leaves it when it ends. Callers hold the framework lock.
#include <cstdint>
#include <list>

namespace Zeq::Ng::Task {

class CTaskBase
{
public:
    CTaskBase();
    virtual ~CTaskBase();
    CTaskBase(const CTaskBase&) = delete;
    CTaskBase& operator=(const CTaskBase&) = delete;

    uint32_t GetCreationTick() const { return m_uiCreationTick; }

private:
    const uint32_t m_uiCreationTick;
};

// The tasks that have not ended yet, oldest first.
const std::list<CTaskBase*>& GetTaskList();

} // namespace Zeq::Ng::Task

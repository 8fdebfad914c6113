#pragma once
// The kernel's side of the peer-to-peer sessions: what a session needs of
// the kernel and the engine, and the factory of sessions that peers set up,
// registered with the kernel while the host lives. The process-wide host
// is made once the kernel has started (StartKernelSessions).
#include <cstdint>
#include <string>

#include "client/calls/P2PSession.h"
#include "client/calls/P2PSessionFactory.h"

namespace Zeq::Ng {

class CKernel;

class CKernelSessionHost final : public IP2PSessionHost
{
public:
    CKernelSessionHost(CKernel& kernel, P2PEngine& engine, CTimerService& timers);
    ~CKernelSessionHost();
    CKernelSessionHost(const CKernelSessionHost&) = delete;
    CKernelSessionHost& operator=(const CKernelSessionHost&) = delete;

    CP2PSessionFactory& GetFactory() { return m_factory; }

    P2PEngine& GetEngine() override { return m_engine; }
    // The engine forgets the id; the kernel hears that a session ended (a
    // log-off waiting for the last one goes on).
    void ReleaseCallId(int32_t iCallId) override;
    int32_t GetSessionValue() override;
    std::string GetOwnUserName() override;
    std::string GetOwnDisplayText() override;
    std::string LookupDisplayName(const std::string& sUser) override;
    std::string GetLocalAddress() override;
    bool GetProductVersion(int32_t& iMajor, int32_t& iMinor, int32_t& iBuild) override;

private:
    CKernel& m_kernel;
    P2PEngine& m_engine;
    CP2PSessionFactory m_factory;
};

// The process-wide host over GetKernel(), the process-wide engine and the
// application timer service; the first call makes it and registers its
// factory with the kernel. Called on the UI thread after CKernel::Init.
CKernelSessionHost& StartKernelSessions();

} // namespace Zeq::Ng

#pragma once
// What the connection control reports to its owner (the SSL transport
// front), where it writes its "event not handled" lines, and the UDP tests
// it drives: their result listeners and the test contexts themselves, which
// the control uses only through these operations. All calls are made under
// the framework lock.
#include <string>

namespace Zav {

class ISslConnectionControl
{
public:
    virtual ~ISslConnectionControl() = default;
    virtual void ProxyOperational(int iMeasuredProxyDelayMs) = 0;
    virtual void ConnectFailed(int iReasonCode, const std::string& sReason) = 0;
    virtual void ConnectionLost(int iReasonCode, const std::string& sReason) = 0;
    virtual void PreferredWan(int iWan) = 0;
    virtual void ProxyWantsToStop() = 0;
    virtual void ReportText(const std::string&) { }
};

class ISslConnectionControlLog
{
public:
    virtual ~ISslConnectionControlLog() = default;
    virtual void Log(const std::string&) { }
};

class IUdpPortTest
{
public:
    virtual ~IUdpPortTest() = default;
    virtual void UdpPortTestFailed(const std::string& sReason) = 0;
    virtual void UdpPortTestSuccess(int iPort) = 0;
};

class IUdpRateTest
{
public:
    virtual ~IUdpRateTest() = default;
    virtual void UdpRateTestFailed(const std::string& sReason) = 0;
    virtual void UdpRateTestSuccess(int iPacketsSent, int iPacketsLost, int iPacketsOutOfSequence, int iAvgRttMs) = 0;
};

// The UDP port test as the control drives it.
class IUdpPortTestContext
{
public:
    virtual ~IUdpPortTestContext() = default;
    virtual void SetListener(IUdpPortTest* pListener) = 0;
    // A first attempt resets the attempt counter.
    virtual void Start(const std::string& sAddress, bool bFirstAttempt) = 0;
    virtual void Stop() = 0;
    virtual int GetAttempts() const = 0;
    // The port whose datagram came back; 0 until then.
    virtual int GetResultPort() const = 0;
};

// The UDP rate test as the control drives it.
class IUdpRateTestContext
{
public:
    virtual ~IUdpRateTestContext() = default;
    virtual void SetListener(IUdpRateTest* pListener) = 0;
    // False when the test cannot run (then it counts as failed).
    virtual bool Start(const std::string& sAddress, int iPort) = 0;
    virtual void Stop() = 0;
    virtual int GetPort() const = 0;
};

} // namespace Zav

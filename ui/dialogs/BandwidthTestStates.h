/*
 * Gives the bandwidth test one class per state, with the base class holding a default for every
 * operation but GetName. A derived class declares the events that matter in its state, and what it
 * leaves out is traced and ignored, or tidied up where a connection is involved. As nested
 * classes, the states may use the test's private members, which is how they keep all progress in
 * the test itself.
 */
#pragma once
// The states of the bandwidth test. A state holds no data: each class has
// one shared instance, and every operation gets the test. Called with the
// framework lock held.
#include "ui/dialogs/BandwidthTest.h"

namespace Zeq::Ng {

class CBandwidthTest::CState
{
public:
    virtual ~CState() = default;
    virtual void Start(CBandwidthTest& test, const std::string& sHost, int32_t iPort);
    virtual void Stop(CBandwidthTest& test);
    virtual void OnResolveFailed(CBandwidthTest& test);
    virtual void OnAddressesResolved(CBandwidthTest& test, const DnsOld::CStringList& addresses);
    // A connection no state waits for is closed at once.
    virtual void OnConnected(CBandwidthTest& test, HConnection hConnection);
    virtual void OnMessage(CBandwidthTest& test, const std::string& sText);
    // Forgets the connection without changing the state; Null and WaitingForAddresses rely on this
    // default.
    virtual void OnClosed(CBandwidthTest& test, HConnection hConnection);
    // Goes into the trace of ignored events, so each state needs its own text.
    virtual const char* GetName() const = 0;

protected:
    void TraceIgnored(const char* pszEvent) const;
};

// The one instance of a state class, built on first use.
template<class TState> TState& SharedState()
{
    // Built once even if threads race for the first call, and alive until the program ends, so a
    // reference to it stays valid.
    static TState s_state;
    return s_state;
}

// Idle: the one state that accepts Start.
class CBandwidthTest::CStateNull final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Null"; }
    void Start(CBandwidthTest& test, const std::string& sHost, int32_t iPort) override;
};

class CBandwidthTest::CStateWaitingForAddresses final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "WaitingForAddresses"; }
    void Stop(CBandwidthTest& test) override;
    void OnResolveFailed(CBandwidthTest& test) override;
    void OnAddressesResolved(CBandwidthTest& test, const DnsOld::CStringList& addresses) override;
};

// A close here means a failed attempt, not a lost connection, and leads to the next address.
class CBandwidthTest::CStateConnecting final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Connecting"; }
    void Stop(CBandwidthTest& test) override;
    void OnConnected(CBandwidthTest& test, HConnection hConnection) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

// Expects a text on the one open connection; a further connection would be closed by the base
// class.
class CBandwidthTest::CStateWaitingForConfig final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "WaitingForConfig"; }
    void Stop(CBandwidthTest& test) override;
    void OnMessage(CBandwidthTest& test, const std::string& sText) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

// Leaves OnMessage to the base class, so texts that come before all connections are up are
// ignored.
class CBandwidthTest::CStateStartingAdditionalConnections final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "StartingAdditionalConnections"; }
    void Stop(CBandwidthTest& test) override;
    void OnConnected(CBandwidthTest& test, HConnection hConnection) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

// The mirror of CStateDownloading: they differ in the text they count and the error they report
// for a lost connection.
class CBandwidthTest::CStateUploading final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Uploading"; }
    void Stop(CBandwidthTest& test) override;
    void OnMessage(CBandwidthTest& test, const std::string& sText) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

class CBandwidthTest::CStateDownloading final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Downloading"; }
    void Stop(CBandwidthTest& test) override;
    void OnMessage(CBandwidthTest& test, const std::string& sText) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

// Texts that still arrive after the last block are ignored; only closes count now.
class CBandwidthTest::CStateDisconnecting final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Disconnecting"; }
    void Stop(CBandwidthTest& test) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

// Handles both resolution results and closes, since a Stop may have to wait for either. A
// connection that comes up late is closed by the base class, and its close then arrives here.
class CBandwidthTest::CStateStopping final : public CBandwidthTest::CState
{
public:
    const char* GetName() const override { return "Stopping"; }
    void Stop(CBandwidthTest& test) override;
    void OnResolveFailed(CBandwidthTest& test) override;
    void OnAddressesResolved(CBandwidthTest& test, const DnsOld::CStringList& addresses) override;
    void OnClosed(CBandwidthTest& test, HConnection hConnection) override;
};

} // namespace Zeq::Ng

/*
 * Carries out the transitions of the bandwidth test. The base class answers each event with a
 * fallback, and the derived states override the ones they can act on, changing the test's members
 * and then setting its next state. Addresses lead to connecting, the first connection to waiting
 * for the configuration, and the last additional connection to the upload. A lost connection ends
 * in Null when nothing else is open, and otherwise goes through Stopping until the rest have
 * closed.
 */
#include "ui/dialogs/BandwidthTestStates.h"

#include <cstdlib>
#include <strings.h>

#include "framework/core/ZeqBase.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

// --- every state ---

void CBandwidthTest::CState::TraceIgnored(const char* pszEvent) const
{
    CZeqBase::GetInstance().Trace("CBandwidthTest: %s ignores %s", GetName(), pszEvent);
}

// Null alone overrides this, so a Start during a running test is traced and dropped.
void CBandwidthTest::CState::Start(CBandwidthTest&, const std::string&, int32_t)
{
    TraceIgnored("Start");
}

// Reached just from Null, the one state without its own Stop: stopping an idle test reports
// nothing.
void CBandwidthTest::CState::Stop(CBandwidthTest&)
{
    TraceIgnored("Stop");
}

void CBandwidthTest::CState::OnResolveFailed(CBandwidthTest&)
{
    TraceIgnored("OnResolveFailed");
}

void CBandwidthTest::CState::OnAddressesResolved(CBandwidthTest&, const DnsOld::CStringList&)
{
    TraceIgnored("OnAddressesResolved");
}

void CBandwidthTest::CState::OnConnected(CBandwidthTest& test, HConnection hConnection)
{
    // A late connection stays listed until its close arrives.
    TraceIgnored("OnConnected: the connection is closed");
    // Being listed also makes Disconnecting wait for this connection, since it finishes on an
    // empty list.
    test.m_connections.push_back(hConnection);
    test.m_pEngine->CloseConnection(hConnection);
}

void CBandwidthTest::CState::OnMessage(CBandwidthTest&, const std::string&)
{
    TraceIgnored("OnMessage");
}

void CBandwidthTest::CState::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    test.Remove(hConnection);
}

// --- Null ---

void CBandwidthTest::CStateNull::Start(CBandwidthTest& test, const std::string& sHost, int32_t iPort)
{
    if (!test.m_bInitialised) {
        test.Report(NotInited);
        return;
    }
    test.BeginTest(sHost, iPort);
}

// --- WaitingForAddresses ---

void CBandwidthTest::CStateWaitingForAddresses::Stop(CBandwidthTest& test)
{
    // The resolution runs on; Stopping ends when it does.
    test.EnterStopping();
}

void CBandwidthTest::CStateWaitingForAddresses::OnResolveFailed(CBandwidthTest& test)
{
    test.Report(DnsError);
    // The report and the change to Null share one hold of the framework lock, so a thread that
    // sees the report and then takes the lock finds Null.
    test.SetState(SharedState<CStateNull>());
}

void CBandwidthTest::CStateWaitingForAddresses::OnAddressesResolved(
    CBandwidthTest& test, const DnsOld::CStringList& addresses)
{
    // Draws without replacement to put the addresses in random order. With A, B, C and draws 7, 4,
    // 9: 7 % 3 takes B, 4 % 2 takes A, and C is left.
    DnsOld::CStringList remaining = addresses;
    while (!remaining.empty()) {
        const size_t uiPick = static_cast<size_t>(std::rand()) % remaining.size();
        test.m_addresses.push_back(std::move(remaining[uiPick]));
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(uiPick));
    }
    // Set before Connect, because a request refused at once is handled as a close with no later
    // event, and that close must find Connecting.
    test.SetState(SharedState<CStateConnecting>());
    test.Connect();
}

// --- Connecting ---

void CBandwidthTest::CStateConnecting::Stop(CBandwidthTest& test)
{
    test.CloseAll();
    test.EnterStopping();
}

void CBandwidthTest::CStateConnecting::OnConnected(CBandwidthTest& test, HConnection hConnection)
{
    test.m_connections.push_back(hConnection);
    std::string sAddress;
    test.m_pEngine->GetRemoteAddressText(hConnection, sAddress);
    // Zeroed first, because copy() writes no terminator; a shorter address then ends at the zeros
    // behind it.
    TResult result {};
    sAddress.copy(result.szText, kAddressTextLength);
    test.Report(Connected, result);
    // The client id is the first text on each connection; the version follows on this first one
    // only.
    test.SendClientId(hConnection);
    test.SendText(hConnection, "VERSION=2");
    test.SetState(SharedState<CStateWaitingForConfig>());
}

void CBandwidthTest::CStateConnecting::OnClosed(CBandwidthTest& test, HConnection)
{
    // The failed attempt was never listed, so there is nothing to remove. With two addresses, a
    // failure at index 0 silently tries index 1; a failure there makes the index 2 and reports
    // ConnectError.
    if (static_cast<size_t>(++test.m_iAddressIndex) < test.m_addresses.size()) {
        test.Connect();
        return;
    }
    test.Report(ConnectError);
    test.SetState(SharedState<CStateNull>());
}

// --- WaitingForConfig ---

void CBandwidthTest::CStateWaitingForConfig::Stop(CBandwidthTest& test)
{
    test.CloseAll();
    test.EnterStopping();
}

void CBandwidthTest::CStateWaitingForConfig::OnMessage(CBandwidthTest& test, const std::string& sText)
{
    test.ApplyConfig(sText);
}

void CBandwidthTest::CStateWaitingForConfig::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    // This was the test's one connection, so it can return to Null directly without passing
    // through Stopping.
    test.Remove(hConnection);
    test.Report(ConnectError);
    test.SetState(SharedState<CStateNull>());
}

// --- StartingAdditionalConnections ---

void CBandwidthTest::CStateStartingAdditionalConnections::Stop(CBandwidthTest& test)
{
    test.CloseAll();
    test.EnterStopping();
}

void CBandwidthTest::CStateStartingAdditionalConnections::OnConnected(
    CBandwidthTest& test, HConnection hConnection)
{
    test.m_connections.push_back(hConnection);
    test.SendClientId(hConnection);
    // Connections are opened one after another: with a count of 3, the second makes the size 2 and
    // requests the third, which then starts the upload.
    if (test.m_connections.size() < static_cast<size_t>(test.m_config.iConnectionCount)) {
        test.Connect();
        return;
    }
    // Taken after the last connection is up, so that setting up connections does not count as
    // upload time.
    test.m_uiPhaseStart = Platform::GetTickCount();
    test.SetState(SharedState<CStateUploading>());
    test.SendBurst();
}

void CBandwidthTest::CStateStartingAdditionalConnections::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    // Removed first, so that CloseAll is left with the connections that are still open.
    test.Remove(hConnection);
    test.Report(ConnectError);
    test.CloseAll();
    test.EnterStopping();
}

// --- Uploading and Downloading ---

void CBandwidthTest::CStateUploading::Stop(CBandwidthTest& test)
{
    test.m_uiPhaseEnd = Platform::GetTickCount();
    test.CloseAll();
    test.EnterStopping();
}

void CBandwidthTest::CStateUploading::OnMessage(CBandwidthTest& test, const std::string& sText)
{
    // The whole text must match, in any case: "AcK" counts, "acks" does not. Other texts are
    // dropped without a trace.
    if (strcasecmp(sText.c_str(), "ack") == 0)
        test.OnAck();
}

void CBandwidthTest::CStateUploading::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    test.LosePhaseConnection(hConnection, UploadError);
}

void CBandwidthTest::CStateDownloading::Stop(CBandwidthTest& test)
{
    test.m_uiPhaseEnd = Platform::GetTickCount();
    test.CloseAll();
    test.EnterStopping();
}

void CBandwidthTest::CStateDownloading::OnMessage(CBandwidthTest& test, const std::string& sText)
{
    // The comparison ends at the first zero byte, so the zeros that pad a block behind "data" do
    // not matter.
    if (strcasecmp(sText.c_str(), "data") == 0)
        test.OnData();
}

void CBandwidthTest::CStateDownloading::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    test.LosePhaseConnection(hConnection, DownloadError);
}

// --- Disconnecting and Stopping ---

void CBandwidthTest::CStateDisconnecting::Stop(CBandwidthTest& test)
{
    test.EndAll();
}

void CBandwidthTest::CStateDisconnecting::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    test.Remove(hConnection);
    // Finished waits for the last close, not for the last block.
    if (test.m_connections.empty()) {
        test.Report(Finished);
        test.SetState(SharedState<CStateNull>());
    }
}

void CBandwidthTest::CStateStopping::Stop(CBandwidthTest& test)
{
    test.EndAll();
}

void CBandwidthTest::CStateStopping::OnResolveFailed(CBandwidthTest& test)
{
    test.EnterStopping();
}

void CBandwidthTest::CStateStopping::OnAddressesResolved(CBandwidthTest& test, const DnsOld::CStringList&)
{
    // The addresses are dropped, so no connection is attempted after a Stop.
    test.EnterStopping();
}

void CBandwidthTest::CStateStopping::OnClosed(CBandwidthTest& test, HConnection hConnection)
{
    test.Remove(hConnection);
    test.EnterStopping();
}

} // namespace Zeq::Ng

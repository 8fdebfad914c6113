/*
 * Keeps one host and port for the whole process under a mutex. An empty host is resolved at each
 * read, and clearing the host does not bring back the default port.
 */
#include "util/BandwidthTestServer.h"

#include <mutex>

#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

constexpr int kDefaultPort = 443;

std::mutex g_lock;
// Empty: the label's own host.
std::string g_sHost;
int g_iPort = kDefaultPort;

} // namespace

void SetBandwidthTestServer(const std::string& sHost, int iPort)
{
    std::lock_guard lock(g_lock);
    g_sHost = sHost;
    g_iPort = iPort;
}

void GetBandwidthTestServer(std::string& sHost, int& iPort)
{
    std::lock_guard lock(g_lock);
    sHost = g_sHost.empty() ? "bandwidth." + GetProductDomain() : g_sHost;
    iPort = g_iPort;
}

} // namespace Zeq::Ng

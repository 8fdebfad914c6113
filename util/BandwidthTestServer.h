#pragma once
// Where the service's bandwidth-test server is: "bandwidth.<product domain>"
// on port 443 until another host and port are set (the loopback service's).
// Any thread.
#include <string>

namespace Zeq::Ng {

void SetBandwidthTestServer(const std::string& sHost, int iPort);
void GetBandwidthTestServer(std::string& sHost, int& iPort);

} // namespace Zeq::Ng

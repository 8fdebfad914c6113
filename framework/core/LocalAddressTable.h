#pragma once
// The machine's local IPv4 addresses and the test/production decision the
// framework's start makes from them.
#include <cstdint>
#include <vector>

namespace Zeq::Ng {

// One address of an interface; addresses and masks in network byte order.
struct TIpAddressRow
{
    uint32_t uiAddress = 0;
    uint32_t uiIndex = 0;
    uint32_t uiMask = 0;
    uint32_t uiBroadcast = 0;
};

using TIpAddressTable = std::vector<TIpAddressRow>;

// Reads the addresses of the interfaces, unsorted, without 0.0.0.0 and
// 127.0.0.1; false when the system cannot list them.
bool ReadLocalIpAddressTable(TIpAddressTable& table);

// True when an address lies in the test network 10.101.1.0 up to
// 10.101.10.254; no table counts as production.
bool IsTestEnvironment(const TIpAddressTable* pTable);

} // namespace Zeq::Ng

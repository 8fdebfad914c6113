#pragma once
// The hardware address of the first usable network adapter, which the
// client sends as its machine identity. Usable: a physical Ethernet or Wi-Fi
// device (not a virtual one such as a bridge, tunnel or container link) with
// a six-byte unicast address. The first one that is up wins, else the first
// one found, in interface index order. A found address is kept until Reset.
// Any thread may call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace Zeq::Ng {

class CMacAddress
{
public:
    static CMacAddress& GetInstance();

    // The sysfs root; tests give a fixture tree.
    explicit CMacAddress(std::string sSysRoot = "/sys");

    // Copies up to uiLength bytes of the address; false with the buffer
    // zeroed when no adapter qualifies.
    bool Get(uint8_t* pBuffer, size_t uiLength);
    // Upper-case hexadecimal pairs with the separator between them (none
    // for 0): 12 or 17 characters; empty when no adapter qualifies.
    std::string Format(char cSeparator);
    // The next Get scans again.
    void Reset();

private:
    bool Scan(std::array<uint8_t, 6>& address) const;

    const std::string m_sSysRoot;
    std::mutex m_mutex;
    bool m_bKnown = false;
    std::array<uint8_t, 6> m_address {};
};

} // namespace Zeq::Ng

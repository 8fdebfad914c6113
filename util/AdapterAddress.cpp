/*
 * Picks a network adapter from the sysfs tree and hands out its address as bytes or text. Format
 * goes through Get, and Get calls Scan only while no address is known. The mutex guards the kept
 * address and its flag, and is held during the scan, so callers arriving together wait for one
 * result. A scan that finds nothing is not remembered: the next Get tries again.
 */
#include "util/AdapterAddress.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace Zeq::Ng {

namespace {

constexpr const char* kEthernetType = "1"; // ARPHRD_ETHER, which Wi-Fi devices report too

// Sysfs values end with a line feed, which is cut here. An unreadable file gives an empty text,
// which fails the type and address tests and counts as not up.
std::string ReadLine(const std::string& sPath)
{
    std::string sContent;
    std::string sError;
    if (!Platform::ReadWholeFile(sPath, sContent, sError))
        return {};
    const size_t uiEnd = sContent.find_first_of("\r\n");
    return uiEnd == std::string::npos ? sContent : sContent.substr(0, uiEnd);
}

bool ParseAddress(const std::string& sText, std::array<uint8_t, 6>& address)
{
    // Six pairs and five colons make 17 characters; pair i starts at i * 3, so pair 2 is at 6 and
    // 7 with its colon at 5.
    if (sText.size() != 17)
        return false;
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0 && sText[i * 3 - 1] != ':')
            return false;
        unsigned uiByte = 0;
        // Both digits are tested first because sscanf alone would also take a leading space or
        // sign.
        if (!std::isxdigit(static_cast<unsigned char>(sText[i * 3]))
            || !std::isxdigit(static_cast<unsigned char>(sText[i * 3 + 1]))
            || std::sscanf(sText.c_str() + i * 3, "%2x", &uiByte) != 1)
            return false;
        address[i] = static_cast<uint8_t>(uiByte);
    }
    return true;
}

struct TAdapter
{
    long lIndex;
    bool bUp;
    std::array<uint8_t, 6> address;
};

} // namespace

CMacAddress& CMacAddress::GetInstance()
{
    static CMacAddress instance;
    return instance;
}

CMacAddress::CMacAddress(std::string sSysRoot)
    : m_sSysRoot(std::move(sSysRoot))
{
}

bool CMacAddress::Scan(std::array<uint8_t, 6>& address) const
{
    const std::string sNet = m_sSysRoot + "/class/net";
    DIR* pDir = opendir(sNet.c_str());
    if (pDir == nullptr)
        return false;
    std::vector<TAdapter> adapters;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string sName = pEntry->d_name;
        if (sName == "." || sName == "..")
            continue;
        const std::string sDevice = sNet + "/" + sName;
        struct stat info
        {
        };
        // Besides the tests for device, type and form, an all-zero address is passed over, and so
        // is one with the lowest bit of its first byte set, which marks multicast: 01 is refused,
        // 02 is kept.
        TAdapter adapter {};
        // Only physical devices have a "device" link to their bus.
        if (stat((sDevice + "/device").c_str(), &info) != 0 || ReadLine(sDevice + "/type") != kEthernetType
            || !ParseAddress(ReadLine(sDevice + "/address"), adapter.address)
            || std::all_of(adapter.address.begin(), adapter.address.end(), [](uint8_t b) { return b == 0; })
            || (adapter.address[0] & 0x01) != 0)
            continue;
        adapter.lIndex = std::atol(ReadLine(sDevice + "/ifindex").c_str());
        adapter.bUp = ReadLine(sDevice + "/operstate") == "up";
        adapters.push_back(adapter);
    }
    closedir(pDir);
    // readdir gives no fixed order, so the index decides. With index 2 down and index 3 up, 3 is
    // chosen; with both down, 2.
    std::sort(adapters.begin(), adapters.end(),
        [](const TAdapter& a, const TAdapter& b) { return a.lIndex < b.lIndex; });
    if (adapters.empty())
        return false;
    const auto itUp = std::find_if(adapters.begin(), adapters.end(), [](const TAdapter& a) { return a.bUp; });
    address = (itUp != adapters.end() ? *itUp : adapters.front()).address;
    return true;
}

bool CMacAddress::Get(uint8_t* pBuffer, size_t uiLength)
{
    std::lock_guard lock(m_mutex);
    if (!m_bKnown) {
        std::array<uint8_t, 6> address {};
        if (Scan(address)) {
            m_address = address;
            m_bKnown = true;
        }
    }
    // A null buffer only asks whether an address is known. A longer buffer keeps zeros after the
    // sixth byte, a shorter one gets the leading bytes.
    if (pBuffer != nullptr && uiLength > 0) {
        std::memset(pBuffer, 0, uiLength);
        if (m_bKnown)
            std::memcpy(pBuffer, m_address.data(), std::min(uiLength, m_address.size()));
    }
    return m_bKnown;
}

std::string CMacAddress::Format(char cSeparator)
{
    uint8_t address[6];
    if (!Get(address, sizeof(address)))
        return {};
    std::string sText;
    for (size_t i = 0; i < sizeof(address); ++i) {
        char szPair[3];
        std::snprintf(szPair, sizeof(szPair), "%02X", address[i]);
        if (i > 0 && cSeparator != 0)
            sText += cSeparator;
        sText += szPair;
    }
    return sText;
}

void CMacAddress::Reset()
{
    std::lock_guard lock(m_mutex);
    // The old bytes stay in m_address, but Get does not copy them until a new scan succeeds.
    m_bKnown = false;
}

} // namespace Zeq::Ng

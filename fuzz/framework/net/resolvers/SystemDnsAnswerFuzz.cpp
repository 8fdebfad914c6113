// Answers of the system's DNS servers, as the library reads them, into both
// resolvers that ask it: the worker resolver's queries (address, text,
// reverse, at a named server) and the application resolver's address list
// in every port mode. The input is a flag byte, then answers, each a 2-byte
// big-endian length and its bytes, handed out one per query in turn. The web
// DNS fallback points at a closed loopback port.
#include "framework/net/DnsQuery.h"
#include "framework/net/DnsQueryLibrary.h"
#include "framework/net/DnsResolver.h"
#include "framework/net/WebDns.h"
#include "fuzz/FuzzCheck.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace Zeq::Ng::DnsApi;
using Zeq::Ng::DnsOld::CDnsQuery;

class CAnswers : public IDnsQueryLibrary
{
public:
    CAnswers(const uint8_t* pData, size_t uiSize)
    {
        for (size_t uiAt = 0; uiAt + 2 <= uiSize;) {
            const size_t uiLength = static_cast<size_t>(pData[uiAt] << 8 | pData[uiAt + 1]);
            uiAt += 2;
            const size_t uiTake = uiLength < uiSize - uiAt ? uiLength : uiSize - uiAt;
            answers.emplace_back(pData + uiAt, pData + uiAt + uiTake);
            uiAt += uiTake;
        }
    }
    uint32_t Query(const std::string&, uint16_t, uint32_t, const std::vector<uint32_t>*,
        CDnsRecordList& records) override
    {
        if (answers.empty())
            return DNS_INFO_NO_RECORDS;
        // Its own copy, so a read past the answer is caught.
        const std::vector<uint8_t> answer = answers[uiNext++ % answers.size()];
        const uint32_t uiStatus = ReadDnsAnswer(answer.data(), answer.size(), records);
        FuzzCheck(uiStatus != 0 || !records.empty());
        FuzzCheck(uiStatus == 0 || records.empty());
        return uiStatus;
    }
    bool LookupAddress(const std::string&, uint32_t&) override { return false; }

    std::vector<std::vector<uint8_t>> answers;
    size_t uiNext = 0;
};

void CheckDotted(const Zeq::Ng::DnsOld::CStringList& addresses)
{
    for (const std::string& sAddress : addresses) {
        in_addr address;
        FuzzCheck(inet_pton(AF_INET, sAddress.c_str(), &address) == 1);
    }
}

void RunQuery(const std::string& sName, const std::string& sServer, uint32_t uiType)
{
    CDnsQuery::TDnsQuery query;
    query.sName = sName;
    query.sServer = sServer;
    query.uiType = uiType;
    Zeq::Ng::DnsOld::CStringList addresses, names, texts;
    std::string sError;
    uint32_t uiError = 0;
    if (CDnsQuery::RunQuery(query, &addresses, &names, &texts, sError, uiError))
        FuzzCheck(!addresses.empty() || !names.empty() || !texts.empty());
    else
        FuzzCheck(!sError.empty());
    CheckDotted(addresses);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const bool bOnce = [] {
        Zeq::Ng::WebDns::SetWebDnsBaseOverride("http://127.0.0.1:9/dns");
        return true;
    }();
    (void)bOnce;
    if (uiSize < 1)
        return 0;
    const uint8_t uiFlags = pData[0];
    CAnswers library(pData + 1, uiSize - 1);
    SetDnsQueryLibrary(&library);

    RunQuery("proxy.example.net", (uiFlags & 1) ? "ns.example.net" : "", CDnsQuery::kTypeAddress);
    RunQuery("proxy.example.net", "", CDnsQuery::kTypeText);
    RunQuery("192.0.2.7", "", CDnsQuery::kTypeAddress);

    CDnsResolver resolver;
    resolver.Start("example.net", nullptr, nullptr);
    std::vector<sockaddr_in> addresses;
    const uint32_t uiMode = (uiFlags >> 1) % 3;
    // An alias whose port list reads as none leaves the list empty; the
    // caller takes that as no answer.
    resolver.QueryAddresses(
        "proxy.example.net", "proxy", uiMode, 5060, (uiFlags & 8) != 0, (uiFlags & 16) != 0, addresses);
    for (const sockaddr_in& address : addresses)
        FuzzCheck(address.sin_family == AF_INET);
    resolver.Stop();
    SetDnsQueryLibrary(nullptr);
    return 0;
}

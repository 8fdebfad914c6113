// The service's stand-ins as one program, for the integration tests and for
// trying the client without the service; --help prints its options and
// typed commands (kUsage below).
// The connection server listens on UDP and TCP of one port; the DNS
// responder answers A queries for "*connectionserver*" with the connection
// server's address, "vstun.*" with the V-Stun stand-in's, "bandwidth*" with
// the bandwidth-test server's, the quality servers' names "<wan>-<server>.
// quality.*" with the quality server's and the --dns-name table; TXT queries
// for "wantest.<domain>" (the WAN test's host) name the one quality server
// "1-1.quality.<domain>", others get nothing. The quality server echoes
// every datagram, as the WAN test's probes need; the web host answers "/config.aspx" with the --config-line texts
// and "/dnsserver.aspx" (the web DNS) with the responder's addresses, and serves the live update
// under "/update/" (its signing key's file printed as "updatekey FILE"). The transport's proxy stand-in (with a test CA
// made in the folder, its UDP echo ports and the PAS answer) serves the
// connection server's and the web gateway's sessions from the same roles.
// The media relay joins the media of the calls the connection server
// routes to the --number table's accounts, or echoes a number of nobody;
// the proxy's voice channels reach it at the ports they name;
// the P2P proxy beside it (same address) joins direct calls that ask for it
// and prints each keep-alive it passes ("proxy PAIR leg N keep-alive MS
// media COUNT"). --codecs puts the service's list in place of a caller's
// codec offer.
// It prints one line per role ("connection ADDRESS:PORT", "ca FILE", ...)
// and "ready", then every line of the connection server's log, DNS query and
// web request.
// Loopback addresses only.
#include <arpa/inet.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "framework/net/DnsClientTestServer.h"
#include "platform/Thread.h"
#include "platform/tls/TestCertificates.h"
#include "testing/service/BandwidthTestServer.h"
#include "testing/service/FakeConnectionListener.h"
#include "testing/service/FakeMediaRelay.h"
#include "testing/service/FakeP2PProxy.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVStunServer.h"
#include "testing/service/FakeVtpProxy.h"
#include "testing/service/FakeWebGateway.h"
#include "testing/service/fake_service/UpdateSite.h"
#include "util/ToolArguments.h"
#include "vtp/PASClientMessage.h"

namespace {

// Printed by --help and read by nothing else. A new option also needs its name in the set in
// ParseOptions and a branch there, and a new command needs a branch in main's input loop.
constexpr const char* kUsage = R"(usage: fake_service [OPTION VALUE]...
The service's stand-ins on loopback addresses: connection server, V-Stun
server, web host, DNS responder, the transport's proxy, media relay, P2P
proxy, bandwidth-test server and the WAN test's quality server. Options
(defaults in brackets):
  --connection ADDRESS     connection server, UDP and TCP [127.0.0.10]
  --port N                 its port [11113]
  --vstun ADDRESS|none     V-Stun server [127.0.0.11]
  --web ADDRESS:PORT       web host [127.0.0.13:80; 8080 without root]
  --dns ADDRESS:PORT       DNS responder [127.0.0.14:53; 5353 without root]
  --proxy ADDRESS:PORT|none  the transport's proxy [127.0.0.2:443; 8443 without
                           root], its UDP echo ports 995, 443, 143, 110, 389,
                           201, 636, 52, 37, 22 (10000 higher without root)
  --service-name NAME      the proxy's certificate name [proxy.zeridarevo.test]
  --relay ADDRESS|none     media relay and P2P proxy [127.0.0.12]
  --bandwidth ADDRESS:PORT|none  bandwidth-test server [127.0.0.15:443; 8888
                           without root]
  --quality ADDRESS:PORT|none  the WAN test's quality server, a UDP echo
                           [127.0.0.16:80; 10080 without root]
  --folder DIR             the test CA and keys [a new folder in /tmp]
  --heartbeat MS           heartbeat interval of log-ons [500]
  --account USER:PASSWORD:DISPLAY[:CONTACT,...[:NUMBER=GROUP,...]]  (repeatable)
  --number NUMBER=USER     a phone number routed to an account (repeatable)
  --balance USER=AMOUNT:CURRENCY  the balance told after the user's log-on, in
                           hundred-thousandths, negative while in credit
                           (repeatable)
  --mobile USER=NUMBER     a mobile number of the account's profile (repeatable)
  --verified-number USER   the account's number is its own verified mobile
                           number, in its log-on answer (repeatable)
  --codecs N,N,...         the service's codec list in place of the caller's
                           (1 G.711, 18 iLBC, ...)
  --config-line TEXT       a line of /config.aspx (repeatable)
  --dns-name NAME=ADDRESS  an A record of the DNS responder (repeatable)
  --help                   this text
Commands on standard input, one a line:
  script normal|silent|113|201|7|16|missing|silent-registration
                                              how the server answers next
  heartbeat MS                                the interval of later log-ons
  sms ok|refused|silent                       how SMS requests are answered [ok: sent, then delivered]
  mail ok|fail|silent                         how invitation mails are answered [ok]
  search hold|answer                          user searches' answers wait, or go (those waiting first) [answer]
  verified NUMBER,...|none|fail|silent        the verified numbers the verification server lists
  phonenumbers ok|fail|silent                 how adding and deleting profile numbers is answered [ok]
                                              [none]; the code 1234 verifies a number
  registration ok|CODE [TEXT]                 registrations succeed (taken names get 2) or get CODE [ok]
  password ok|silent|CODE REASON [TEXT]      password changes succeed when the old password is right
                                              (else result 9 reason 1), are left unanswered, or get
                                              that result [ok]
  late-media on|off                           incoming calls get their media after the answer
  break-direct USER on|off                    USER's direct set-ups advertise a silent port
  forward USER [relay] [parallel] [TARGET]... direct set-ups to USER are forwarded
  forward USER off
  proxy-report                                each pair of the P2P proxy and its media
  request FROM TO [TEXT]                      FROM asks TO to add him, as his client would
  impair LOSS% JITTER-MS SEED                 the relay loses and holds back packets at random
  c2c-end a|b                                 the A or B phone of each connected phone-to-phone
                                              call hangs up (they stay up until then)
  new-version on|off                          version checks find a newer version, which the live
                                              update fetches from /update/ with its signed list [off]
  old-version on|off                          log-ons are refused as from an outdated client
                                              (result 15) [off]
  quit
)";

using Zeq::Testing::CFakeConnectionListener;
using Zeq::Testing::CFakeConnectionServer;
using Zeq::Testing::TFakeAccount;

// Set by the signal handler and by the quit command, and tested by main's loop once a pass.
// volatile sig_atomic_t is the type that a signal handler may write.
volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    // Nothing more is done here because stdio and locks must not be used in a signal handler; the
    // orderly stop runs in main after its loop ends.
    g_bStop = 1;
}

// Lines of every role reach standard output whole.
std::mutex g_printLock;
void Print(const std::string& sLine)
{
    // The web and DNS handlers print as well as main. The flush lets a test that reads the output
    // through a pipe see each line at once, where stdout would otherwise keep it in its buffer.
    std::lock_guard lock(g_printLock);
    std::fputs((sLine + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Takes dotted IPv4 text only: inet_pton turns down host names such as "localhost". The first
// octet is tested after ntohl, so the whole 127 network passes, which lets each role have an
// address of its own.
bool IsLoopback(const std::string& sAddress)
{
    in_addr address {};
    return inet_pton(AF_INET, sAddress.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// "ADDRESS:PORT" with a loopback address.
bool SplitEndpoint(const std::string& sText, std::string& sAddress, uint16_t& uiPort)
{
    // The last colon splits the text. The port must be read up to the end of the text, so "80x"
    // fails at *pEnd, while an empty port reads as 0.
    const size_t uiColon = sText.rfind(':');
    if (uiColon == std::string::npos)
        return false;
    char* pEnd = nullptr;
    const unsigned long ulPort = std::strtoul(sText.c_str() + uiColon + 1, &pEnd, 10);
    sAddress = sText.substr(0, uiColon);
    // Both results are written before the check, so after a false return they hold unchecked
    // values: a port of 70000 would stand here as 4464.
    uiPort = static_cast<uint16_t>(ulPort);
    return *pEnd == 0 && ulPort <= 65535 && IsLoopback(sAddress);
}

// Keeps empty parts and always returns at least one: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. The command loop relies on that when it reads words[0] without a size
// check.
std::vector<std::string> Split(const std::string& sText, char cSeparator)
{
    std::vector<std::string> parts;
    size_t uiStart = 0;
    for (;;) {
        const size_t uiEnd = sText.find(cSeparator, uiStart);
        // With no separator left uiEnd is npos and the count is huge; substr cuts it at the end of
        // the text, so the last part needs no case of its own.
        parts.push_back(sText.substr(uiStart, uiEnd - uiStart));
        if (uiEnd == std::string::npos)
            return parts;
        uiStart = uiEnd + 1;
    }
}

// "USER:PASSWORD:DISPLAY[:CONTACT,...[:NUMBER=GROUP,...]]".
bool ParseAccount(const std::string& sText, TFakeAccount& account)
{
    // A colon can't be part of a name or password, as it would make another part. The contacts may
    // be empty so that groups can follow: "anna:pw:Anna::5=Work" has five parts, no contacts and
    // one group.
    const std::vector<std::string> parts = Split(sText, ':');
    if (parts.size() < 3 || parts.size() > 5 || parts[0].empty())
        return false;
    account.sUserName = parts[0];
    account.sPassword = parts[1];
    account.sDisplayName = parts[2];
    if (parts.size() >= 4 && !parts[3].empty())
        account.contacts = Split(parts[3], ',');
    if (parts.size() == 5 && !parts[4].empty()) {
        for (const std::string& sGroup : Split(parts[4], ',')) {
            const size_t uiEqual = sGroup.find('=');
            if (uiEqual == std::string::npos)
                return false;
            // atoi stops at the equal sign, so "5=Work" gives the number 5 and the name "Work".
            account.groups.emplace_back(static_cast<uint16_t>(std::atoi(sGroup.c_str())), sGroup.substr(uiEqual + 1));
        }
    }
    return true;
}

// Looks the word up in a table built once, on first use. An unknown word leaves eScript untouched
// and returns false, which sends main's command chain on to its "unknown command" line.
bool ParseScript(const std::string& sName, CFakeConnectionServer::EScript& eScript)
{
    using EScript = CFakeConnectionServer::EScript;
    static const std::map<std::string, EScript> scripts = {{"normal", EScript::Normal}, {"silent", EScript::Silent},
        {"113", EScript::LoggedOnElsewhere}, {"201", EScript::MissingElementError}, {"7", EScript::ResultSeven},
        {"16", EScript::ServerDisabled}, {"missing", EScript::MissingElement},
        {"silent-registration", EScript::SilentRegistration}};
    const auto it = scripts.find(sName);
    if (it == scripts.end())
        return false;
    eScript = it->second;
    return true;
}

// The question's name and type of a DNS query; false when it has none.
bool ReadQuestion(const std::vector<uint8_t>& query, std::string& sName, uint16_t& uiType)
{
    // The question follows the 12-byte DNS header as labels, each a length byte and its text, up
    // to a zero byte. For "a.b" the lengths stand at 12 and 14 and the zero at 16, so the type is
    // read from 17 and 18.
    size_t i = 12;
    while (i < query.size() && query[i] != 0) {
        const size_t uiLabel = query[i];
        // A plain label has at most 63 bytes; the larger values include compression pointers,
        // which are not followed here. The second test keeps the label inside the datagram before
        // it is copied.
        if (uiLabel > 63 || i + 1 + uiLabel > query.size())
            return false;
        if (!sName.empty())
            sName += '.';
        sName.append(reinterpret_cast<const char*>(query.data() + i + 1), uiLabel);
        i += 1 + uiLabel;
    }
    // Also catches a name that ran to the end of the data without its zero byte. Bytes up to i + 3
    // must exist, which takes in the first byte of the class field.
    if (i + 3 >= query.size())
        return false;
    // High byte first, as DNS sends it: the bytes 0 and 16 give type 16.
    uiType = static_cast<uint16_t>(query[i + 1] << 8 | query[i + 2]);
    return true;
}

// What the command line can set. ParseOptions fills it, ChooseDefaultPorts completes the endpoints
// left empty, and main puts in a new folder when none was given; after that it is only read.
// "none" in an address field turns that role off.
struct TOptions
{
    std::string sConnection = "127.0.0.10";
    uint16_t uiPort = 11113;
    std::string sVStun = "127.0.0.11";
    // Empty until chosen: the defaults depend on the right to bind low ports.
    std::string sWeb;
    std::string sDns;
    std::string sProxy;
    // Added to each port of the proxy's UDP echo: 0, or 10000 without the right to low ports, so
    // that 443 becomes 10443.
    uint16_t uiUdpEchoOffset = 0;
    std::string sServiceName = "proxy.zeridarevo.test";
    std::string sRelay = "127.0.0.12";
    // Empty until ChooseDefaultPorts, like the three endpoints above. "none" is not empty, so no
    // default replaces it.
    std::string sBandwidth;
    std::string sQuality;
    // User to number, the reverse of how --number is written, because main looks numbers up by
    // account. A second number for the same user replaces the first.
    std::map<std::string, std::string> numbers;
    // (user, mobile number) of the accounts' profiles.
    std::vector<std::pair<std::string, std::string>> mobiles;
    // Holds user names, not numbers: the accounts whose own number counts as verified.
    std::set<std::string> verifiedNumbers;
    // While empty, main makes a new folder and stores its name here.
    std::string sFolder;
    int32_t iHeartbeatMs = 1000;
    std::vector<TFakeAccount> accounts;
    std::vector<std::string> configLines;
    // User to amount and currency code. The amount is in hundred-thousandths, so 250000 is 2.5
    // units of the currency.
    std::map<std::string, std::pair<int64_t, std::string>> balances;
    // Name to address, from --dns-name. AddressOf looks here before it tries its own rules.
    std::map<std::string, std::string> names;
    // Codec ids in the order given; empty when --codecs is absent.
    std::vector<int32_t> codecs;
};

// "N,N,..." of codec ids 1 to 255.
bool ParseCodecs(const std::string& sText, std::vector<int32_t>& codecs)
{
    for (const std::string& sCodec : Split(sText, ',')) {
        char* pEnd = nullptr;
        const unsigned long ulCodec = std::strtoul(sCodec.c_str(), &pEnd, 10);
        // The empty check is needed for "1,,18", where *pEnd is 0 as well. strtoul turns "-1" into
        // a huge value, which the upper limit then refuses.
        if (sCodec.empty() || *pEnd != 0 || ulCodec == 0 || ulCodec > 255)
            return false;
        // When a later id is bad, the ids before it are already in the list. ParseOptions
        // therefore passes a local list and copies it only on success.
        codecs.push_back(static_cast<int32_t>(ulCodec));
    }
    return true;
}

// "USER=AMOUNT:CURRENCY" with a whole amount and a currency code of 1 to 3
// letters.
bool ParseBalance(const std::string& sText, std::map<std::string, std::pair<int64_t, std::string>>& balances)
{
    const size_t uiEqual = sText.find('=');
    // The colon is searched from the equal sign on, so one inside the user name does no harm.
    // "anna=-250000:EUR" has its marks at 4 and 12, which gives the 7 characters "-250000" as the
    // amount and "EUR" as the currency.
    const size_t uiColon = sText.find(':', uiEqual == std::string::npos ? 0 : uiEqual);
    if (uiEqual == 0 || uiEqual == std::string::npos || uiColon == std::string::npos)
        return false;
    const std::string sAmount = sText.substr(uiEqual + 1, uiColon - uiEqual - 1);
    const std::string sCurrency = sText.substr(uiColon + 1);
    char* pEnd = nullptr;
    // strtoll reports overflow through errno but doesn't clear it on success, so an ERANGE left
    // from earlier would refuse a good amount.
    errno = 0;
    const long long llAmount = std::strtoll(sAmount.c_str(), &pEnd, 10);
    if (sAmount.empty() || *pEnd != '\0' || errno == ERANGE || sCurrency.empty() || sCurrency.size() > 3
        || !std::all_of(sCurrency.begin(), sCurrency.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return false;
    // Written only after all checks, so a refused value leaves the table as it was. A repeated
    // user keeps the last balance.
    balances[sText.substr(0, uiEqual)] = {int64_t(llAmount), sCurrency};
    return true;
}

// Returns false so that a check in ParseOptions can report and fail in one statement. The message
// goes to standard error, which keeps standard output for the roles' lines.
bool BadArgument(const std::string& sText)
{
    std::fprintf(stderr, "fake_service: %s (--help lists the options)\n", sText.c_str());
    return false;
}

// "ADDRESS:PORT" with a loopback address, or "none" where allowed.
bool IsEndpointValue(const std::string& sValue, bool bNoneAllowed)
{
    // Only a check: the parts are dropped here, and each role's start splits the stored text
    // again. Port 0 passes, unlike with --port.
    std::string sAddress;
    uint16_t uiPort = 0;
    return (bNoneAllowed && sValue == "none") || SplitEndpoint(sValue, sAddress, uiPort);
}

// Stops at the first bad option and may then leave options half filled, which is why main ends at
// once on false. An option that holds one value keeps the last one when it is repeated; the
// repeatable ones collect.
bool ParseOptions(int argc, char** argv, TOptions& options)
{
    // Each name here except --dns-name has a branch of its own below, and the final else handles
    // that one. A name added here without a branch would be read as NAME=ADDRESS.
    static const std::set<std::string> known = {"--connection", "--port", "--vstun", "--web", "--dns", "--proxy",
        "--service-name", "--bandwidth", "--quality", "--relay", "--mobile", "--number", "--balance",
        "--verified-number", "--codecs", "--folder", "--heartbeat", "--account", "--config-line", "--dns-name"};
    for (int i = 1; i < argc; ++i) {
        std::string sOption;
        std::string sValue;
        if (std::string sError; !Zeq::Ng::TakeOptionValue(argc, argv, i, known, sOption, sValue, sError))
            return BadArgument(sError);
        // Starts the message with the option as typed, so "--port 0" is reported as "--port 0: not
        // a port (1 to 65535)".
        const std::string sBad = sOption + " " + sValue + ": ";
        // New for each option, so the contacts and groups of one account can't run into the next.
        TFakeAccount account;
        std::vector<int32_t> codecs;
        uint64_t uiNumber = 0;
        if (sOption == "--connection") {
            if (!IsLoopback(sValue))
                return BadArgument(sBad + "not a loopback address");
            options.sConnection = sValue;
        } else if (sOption == "--port") {
            // Port 0 is refused here, so the connection server's port is one the caller chose and
            // knows beforehand.
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 1, 65535, uiNumber))
                return BadArgument(sBad + "not a port (1 to 65535)");
            options.uiPort = static_cast<uint16_t>(uiNumber);
        } else if (sOption == "--vstun" || sOption == "--relay") {
            if (sValue != "none" && !IsLoopback(sValue))
                return BadArgument(sBad + "not a loopback address or none");
            (sOption == "--vstun" ? options.sVStun : options.sRelay) = sValue;
        } else if (sOption == "--web" || sOption == "--dns" || sOption == "--proxy" || sOption == "--bandwidth"
            || sOption == "--quality") {
            // The web host and the DNS responder can't be turned off: main starts both in every
            // run.
            const bool bNoneAllowed = sOption != "--web" && sOption != "--dns";
            if (!IsEndpointValue(sValue, bNoneAllowed))
                return BadArgument(sBad + "not a loopback ADDRESS:PORT" + (bNoneAllowed ? " or none" : ""));
            (sOption == "--web"     ? options.sWeb
                    : sOption == "--dns"   ? options.sDns
                    : sOption == "--proxy" ? options.sProxy
                    : sOption == "--bandwidth" ? options.sBandwidth
                                               : options.sQuality)
                = sValue;
        } else if (sOption == "--service-name") {
            options.sServiceName = sValue;
        } else if (sOption == "--mobile" || sOption == "--number") {
            // Both forms need text before the equal sign; nothing is asked of the text after it.
            const size_t uiEqual = sValue.find('=');
            if (uiEqual == std::string::npos || uiEqual == 0)
                return BadArgument(sBad + (sOption == "--mobile" ? "not USER=NUMBER" : "not NUMBER=USER"));
            // Mobile numbers go into a list, as one user may have several. For numbers the parts
            // change places: "--number 5551234=anna" is stored under "anna" with the value
            // "5551234".
            if (sOption == "--mobile")
                options.mobiles.emplace_back(sValue.substr(0, uiEqual), sValue.substr(uiEqual + 1));
            else
                options.numbers[sValue.substr(uiEqual + 1)] = sValue.substr(0, uiEqual);
        } else if (sOption == "--balance") {
            if (!ParseBalance(sValue, options.balances))
                return BadArgument(sBad + "not USER=AMOUNT:CURRENCY");
        } else if (sOption == "--verified-number") {
            // The value is a user name; main compares it with the accounts once all options are
            // read.
            options.verifiedNumbers.insert(sValue);
        } else if (sOption == "--codecs") {
            if (!ParseCodecs(sValue, codecs))
                return BadArgument(sBad + "not codec numbers 1 to 255 separated by commas");
            options.codecs = codecs;
        } else if (sOption == "--folder") {
            options.sFolder = sValue;
        } else if (sOption == "--heartbeat") {
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 1, 3600000, uiNumber))
                return BadArgument(sBad + "not milliseconds from 1 to 3600000");
            options.iHeartbeatMs = static_cast<int32_t>(uiNumber);
        } else if (sOption == "--account") {
            if (!ParseAccount(sValue, account))
                return BadArgument(sBad + "not USER:PASSWORD:DISPLAY[:CONTACTS[:NUMBER=GROUP,...]]");
            options.accounts.push_back(account);
        } else if (sOption == "--config-line") {
            options.configLines.push_back(sValue);
        } else {
            const size_t uiEqual = sValue.find('=');
            // Without an equal sign the first test decides alone. Otherwise uiEqual + 1 would wrap
            // to 0 and the whole text would be tested as an address.
            if (uiEqual == std::string::npos || !IsLoopback(sValue.substr(uiEqual + 1)))
                return BadArgument(sBad + "not NAME=ADDRESS with a loopback address");
            options.names[sValue.substr(0, uiEqual)] = sValue.substr(uiEqual + 1);
        }
    }
    return true;
}

// Ports below 1024 need root unless the system lets everyone bind them.
bool MayBindLowPorts()
{
    // One of the UDP echo ports is the lowest that the roles use by default. The right is judged
    // for all roles together: on a system that frees ports from 80 on the result is still false,
    // although 80 and 443 could be bound.
    constexpr int kLowestDefaultPort = 22;
    if (::geteuid() == 0)
        return true;
    // The usual Linux limit, which stays when the file can't be opened or holds no number. A
    // system that has 0 there lets everyone bind any port, and 0 <= 22 gives true.
    int iFirstFree = 1024;
    if (FILE* pFile = std::fopen("/proc/sys/net/ipv4/ip_unprivileged_port_start", "r")) {
        if (std::fscanf(pFile, "%d", &iFirstFree) != 1)
            iFirstFree = 1024;
        std::fclose(pFile);
    }
    return iFirstFree <= kLowestDefaultPort;
}

// The roles' ports not given: the service's own, or ports above 1024.
void ChooseDefaultPorts(TOptions& options)
{
    const bool bLowPorts = MayBindLowPorts();
    // The notice comes only when at least one of the five endpoints is left to its default; a
    // caller who gave them all has no need of it.
    if (!bLowPorts
        && (options.sWeb.empty() || options.sDns.empty() || options.sProxy.empty() || options.sBandwidth.empty()
            || options.sQuality.empty()))
        Print("no right to bind ports below 1024: the web host, DNS, proxy, bandwidth-test and quality server default "
              "to ports 8080, 5353, 8443, 8888 and 10080, the UDP echo ports are 10000 higher");
    if (options.sWeb.empty())
        options.sWeb = bLowPorts ? "127.0.0.13:80" : "127.0.0.13:8080";
    if (options.sDns.empty())
        options.sDns = bLowPorts ? "127.0.0.14:53" : "127.0.0.14:5353";
    if (options.sProxy.empty())
        options.sProxy = bLowPorts ? "127.0.0.2:443" : "127.0.0.2:8443";
    if (options.sBandwidth.empty())
        options.sBandwidth = bLowPorts ? "127.0.0.15:443" : "127.0.0.15:8888";
    if (options.sQuality.empty())
        options.sQuality = bLowPorts ? "127.0.0.16:80" : "127.0.0.16:10080";
    // Depends on the right alone and not on --proxy: without it port 22 becomes 10022, even when
    // the proxy's own endpoint was given.
    options.uiUdpEchoOffset = bLowPorts ? 0 : 10000;
}

// The address the service's DNS gives a name, or "" for none.
std::string AddressOf(const TOptions& options, const std::string& sName)
{
    // The table comes first, so a --dns-name entry overrides each rule below and can also name an
    // address for a role that is "none".
    if (const auto it = options.names.find(sName); it != options.names.end())
        return it->second;
    // Matches anywhere in the name, while the next two rules look only at its start. A name such
    // as "vstun.connectionserver" therefore gets the connection server's address. The comparison
    // is case-sensitive.
    if (sName.find("connectionserver") != std::string::npos)
        return options.sConnection;
    if (sName.rfind("vstun.", 0) == 0 && options.sVStun != "none")
        return options.sVStun;
    // rfind with position 0 can match only at the start of the name. The stored endpoint is cut at
    // its last colon, because the answer is an address without a port.
    if (sName.rfind("bandwidth", 0) == 0 && options.sBandwidth != "none")
        return options.sBandwidth.substr(0, options.sBandwidth.rfind(':'));
    // Serves the names that TextsOf hands out: "1-1.quality.example" has a dash and ".quality.",
    // so it gets the quality server's address. Neither the numbers nor the domain are looked at.
    const size_t uiDash = sName.find('-');
    if (uiDash != std::string::npos && sName.find(".quality.") != std::string::npos && options.sQuality != "none")
        return options.sQuality.substr(0, options.sQuality.rfind(':'));
    return "";
}

// The text records of the WAN test's host "wantest.<domain>": its one
// quality server; none for other names.
std::vector<std::string> TextsOf(const TOptions& options, const std::string& sName)
{
    constexpr std::string_view kHost = "wantest.";
    // The size test refuses a bare "wantest." without a domain, for which no server name could be
    // built.
    if (options.sQuality == "none" || sName.rfind(kHost, 0) != 0 || sName.size() == kHost.size())
        return {};
    // "wantest.example" gives "1-1.quality.example", a name that AddressOf then resolves to the
    // quality server.
    return {"1-1.quality." + sName.substr(kHost.size())};
}

// Returns the running responder, which the caller owns, or null when the endpoint can't be split
// or bound. sEndpoint is set only on success and holds the port the responder reports, not the one
// asked for.
std::unique_ptr<Zeq::Ng::Testing::CDnsTestServer> StartDns(const TOptions& options, std::string& sEndpoint)
{
    std::string sAddress;
    uint16_t uiPort = 0;
    if (!SplitEndpoint(options.sDns, sAddress, uiPort))
        return nullptr;
    auto pServer = std::make_unique<Zeq::Ng::Testing::CDnsTestServer>(
        sAddress.c_str(),
        [options](const std::vector<uint8_t>& query) {
            using namespace Zeq::Ng::Testing;
            // Runs for each query and works on the copy of options that the lambda took, so it
            // needs nothing of main's object.
            std::string sName;
            uint16_t uiType = 0;
            if (!ReadQuestion(query, sName, uiType))
                return CBytes();
            // Type 16 is TXT and goes by TextsOf instead of AddressOf. A name without texts still
            // gets an answer, built with no records, and is logged with "-".
            if (uiType == 16) {
                std::vector<TTestRecord> records;
                for (const std::string& sText : TextsOf(options, sName))
                    records.push_back(TxtRecord({sText}));
                Print("dns 16 " + sName + " " + (records.empty() ? "-" : TextsOf(options, sName).front()));
                return BuildTestAnswer(query, records);
            }
            const std::string sAnswer = AddressOf(options, sName);
            Print("dns " + std::to_string(uiType) + " " + sName + " " + (sAnswer.empty() ? "-" : sAnswer));
            // Only type 1, an IPv4 address, has data here. A query of another type for a known
            // name is logged with that name's address but answered without a record.
            if (uiType != 1 || sAnswer.empty())
                return BuildTestAnswer(query, {}, 3);
            return BuildTestAnswer(query, {ARecord(sAnswer.c_str())});
        },
        true, uiPort);
    if (!pServer->IsBound())
        return nullptr;
    sEndpoint = sAddress + ":" + std::to_string(pServer->GetPort());
    return pServer;
}

// The PAS answer names the proxy and the servers behind it.
void AddServer(Zeq::Ng::Connections::Zav::CPASClientMessage& response, const char* pszName, const std::string& sAddress,
    int iPort)
{
    // The index is the present count, so each call fills the next entry instead of changing an
    // earlier one.
    auto& server = response.dnsResponse.GetElement(response.dnsResponse.GetCount());
    server.sName.Set(pszName);
    server.addresses.GetElement(0u).sIpAddress.Set(sAddress);
    server.addresses.GetElement(0u).iPort.Set(iPort);
}

} // namespace

// Starts the roles one after another, runs the command loop, then stops them. The proxy comes
// after the connection server and the web host because its PAS answer names the ports they really
// have. Returns 2 for bad options, 1 when a role can't start and 0 after a normal stop.
int main(int argc, char** argv)
{
    // Looked for before the options are parsed, since it takes no value. It is found anywhere on
    // the line, even in the place of another option's value.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    TOptions options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    // The program stands in for the network and servers far away: on a busy
    // machine its threads (all started from this one, which they take it
    // from) run in the real-time class below the client's sound threads, so
    // that a call test measures the client's pace and not this program's.
    // Without the right it runs on as it is.
    sched_param param {};
    param.sched_priority = Zeq::Platform::kAudioThreadPriority - 5;
    sched_setscheduler(0, SCHED_FIFO, &param);
    ChooseDefaultPorts(options);
    if (options.sFolder.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal. The folder is left in place when the program ends.
        char szTemplate[] = "/tmp/fake_service.XXXXXX";
        if (mkdtemp(szTemplate) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        options.sFolder = szTemplate;
    }
    // The server's key container lives in the config folder.
    setenv("XDG_CONFIG_HOME", options.sFolder.c_str(), 1);

    CFakeConnectionListener connection;
    std::string sError;
    // Comes up before the other roles: the accounts go into its server below, and both the proxy's
    // PAS answer and its session table need its port.
    if (!connection.Start(options.sConnection, options.uiPort, "fake service", sError)) {
        std::fprintf(stderr, "connection server on %s:%u: %s\n", options.sConnection.c_str(), options.uiPort,
            sError.c_str());
        return 1;
    }
    Zeq::Testing::CFakeMediaRelay relay;
    if (options.sRelay != "none") {
        // The port passed is 0, so no fixed number is asked for; the line printed below is how a
        // test learns the real one.
        if (!relay.Start(options.sRelay, 0, sError)) {
            std::fprintf(stderr, "relay: %s\n", sError.c_str());
            return 1;
        }
        Print("relay " + options.sRelay + ":" + std::to_string(relay.GetPort()));
    }
    Zeq::Testing::CFakeP2PProxy p2pProxy;
    // Set before the P2P proxy starts, so that no keep-alive can pass unreported.
    p2pProxy.SetKeepAliveSeen([](uint32_t uiPair, int iLeg, uint64_t uiMs, uint32_t uiMedia) {
        Print("proxy " + std::to_string(uiPair) + " leg " + std::to_string(iLeg) + " keep-alive "
            + std::to_string(uiMs) + " media " + std::to_string(uiMedia));
    });
    if (options.sRelay != "none") {
        if (!p2pProxy.Start(options.sRelay, sError)) {
            std::fprintf(stderr, "P2P proxy: %s\n", sError.c_str());
            return 1;
        }
        Print("p2p proxy " + options.sRelay + ":" + std::to_string(p2pProxy.GetPort()) + " silent "
            + std::to_string(p2pProxy.GetSilentPort()));
    }
    // The accounts are put together here, after all options are read, so --number, --balance,
    // --mobile and --verified-number may stand before or after their --account. One that names a
    // user without an account has no effect.
    connection.WithServer([&](CFakeConnectionServer& server) {
        server.SetHeartbeatInterval(options.iHeartbeatMs);
        // A copy on purpose: the values from the other tables are filled into it, and options
        // stays as it was parsed.
        for (TFakeAccount account : options.accounts) {
            if (const auto it = options.numbers.find(account.sUserName); it != options.numbers.end())
                account.sNumber = it->second;
            if (const auto it = options.balances.find(account.sUserName); it != options.balances.end())
                std::tie(account.i64Balance, account.sCurrency) = it->second;
            // Goes through the whole list without a break, so each mobile number of the user is
            // added, in command-line order.
            for (const auto& [sUser, sMobile] : options.mobiles)
                if (sUser == account.sUserName)
                    account.mobiles.push_back(sMobile);
            account.bNumberVerified = options.verifiedNumbers.count(account.sUserName) != 0;
            server.AddAccount(account);
        }
        // The server gets pointers to both objects, so they have to live for as long as it may
        // route calls to them. With "none" it gets neither, as neither was started.
        if (options.sRelay != "none") {
            server.SetMediaRelay(&relay);
            server.SetP2PProxy(&p2pProxy);
        }
        server.SetCodecs(options.codecs);
    });
    Print("connection " + options.sConnection + ":" + std::to_string(connection.GetPort()));

    Zeq::Testing::CFakeVStunServer vstun;
    if (options.sVStun != "none") {
        // Both ports are constants and have no option; only the address can be chosen.
        if (!vstun.Start(options.sVStun, Zeq::Testing::CFakeVStunServer::kDefaultBasePort,
                Zeq::Testing::CFakeVStunServer::kDefaultSipPort, sError)) {
            std::fprintf(stderr, "V-Stun: %s\n", sError.c_str());
            return 1;
        }
        Print("vstun " + options.sVStun + ":" + std::to_string(Zeq::Testing::CFakeVStunServer::kDefaultBasePort));
    }

    std::string sDnsEndpoint;
    // Owns the responder until main returns, since no stop call for it follows at the end.
    const auto pDns = StartDns(options, sDnsEndpoint);
    if (!pDns) {
        std::fprintf(stderr, "DNS responder: cannot listen on %s\n", options.sDns.c_str());
        return 1;
    }
    Print("dns " + sDnsEndpoint);

    std::string sWebAddress;
    uint16_t uiWebPort = 0;
    httplib::Server web;
    // ParseOptions has checked a given value and the defaults are well formed, so this call mainly
    // serves to fill the address and the port.
    if (!SplitEndpoint(options.sWeb, sWebAddress, uiWebPort)) {
        std::fprintf(stderr, "web host: %s is not a loopback address and port\n", options.sWeb.c_str());
        return 1;
    }
    // Built once and then only read, so the web handler can use it by reference without a lock.
    // Each line gets a CRLF, the last one too; without --config-line the reply is empty.
    std::string sConfig;
    for (const std::string& sLine : options.configLines)
        sConfig += sLine + "\r\n";
    web.Get("/config.aspx", [&sConfig](const httplib::Request& request, httplib::Response& response) {
        Print("web GET " + request.target);
        response.set_content(sConfig, "text/plain");
    });
    // A file the client's folder lacks is a newer version; no line is an
    // up-to-date client.
    std::atomic<bool> bNewVersion {false};
    Zeq::Testing::CUpdateSite updateSite;
    // Writes the public key's file, so it has to come after the folder is chosen or made above.
    if (!updateSite.Init(options.sFolder, sError)) {
        std::fprintf(stderr, "web host: %s\n", sError.c_str());
        return 1;
    }
    // Reads bNewVersion on a web thread while the new-version command writes it on main's, hence
    // the atomic. The first check after the command already gets the new reply.
    web.Get("/latestversion.aspx", [&](const httplib::Request& request, httplib::Response& response) {
        Print("web GET " + request.target);
        response.set_content(bNewVersion ? updateSite.GetVersionReply() : "", "text/plain");
    });
    updateSite.Serve(web, Print);
    web.Get("/dnsserver.aspx", [&options](const httplib::Request& request, httplib::Response& response) {
        Print("web GET " + request.target);
        // A request without the parameter gives an empty name, which matches none of AddressOf's
        // built-in rules, so the error reply goes out.
        const std::string sName = request.get_param_value("dnsrequest");
        // The same lookup as the DNS responder's, so a client gets the same address whichever way
        // it asks.
        const std::string sAddress = AddressOf(options, sName);
        response.set_content(sAddress.empty() ? "ERRORCODE=9003\r\nERRORMESSAGE=No such name\r\n"
                                              : "ADDRESS=" + sAddress + "\r\nNAME=" + sName + "\r\n",
            "text/plain");
    });
    // httplib calls this for answers with an error status, among them those to requests that no
    // handler above matches.
    web.set_error_handler([](const httplib::Request& request, httplib::Response&) {
        Print("web GET " + request.target + " not found");
    });
    // Only binds; requests are accepted later, in webThread. The port is needed before that, for
    // the PAS answer and the gateway's URL. Port 0 takes any free one; otherwise the result is the
    // given port, or -1 when it can't be bound.
    const int iWebPort = uiWebPort == 0 ? web.bind_to_any_port(sWebAddress) : web.bind_to_port(sWebAddress, uiWebPort)
            ? uiWebPort
            : -1;
    if (iWebPort <= 0) {
        std::fprintf(stderr, "web host: cannot listen on %s\n", options.sWeb.c_str());
        return 1;
    }
    Print("web " + sWebAddress + ":" + std::to_string(iWebPort));
    Print("updatekey " + updateSite.GetKeyFile());

    // The transport's proxy: connection server and web gateway behind it.
    Zeq::Testing::CFakeVtpProxy proxy;
    Zeq::Testing::CFakeWebGateway gateway;
    Zeq::Testing::CFakeUdpEcho udpEcho;
    std::unique_ptr<Zeq::Platform::Tls::Test::CTestAuthority> pAuthority;
    Zeq::Ng::Connections::Zav::CPASClientMessage pasAnswer;
    // With "none" there is no test CA and no UDP echo either, and the "proxy" and "ca" lines are
    // missing from the output.
    if (options.sProxy != "none") {
        Zeq::Testing::CFakeVtpProxy::TSettings settings;
        if (!SplitEndpoint(options.sProxy, settings.sAddress, settings.uiPort)) {
            std::fprintf(stderr, "proxy: %s is not a loopback address and port\n", options.sProxy.c_str());
            return 1;
        }
        // The certificate is issued before the proxy starts, because settings passes its files by
        // path. It is made for the --service-name, the same name that the PAS answer gives the
        // client below.
        pAuthority = std::make_unique<Zeq::Platform::Tls::Test::CTestAuthority>(options.sFolder, "ZeriDarevo test CA");
        pAuthority->Issue("proxy", options.sServiceName);
        settings.sCertificateFile = pAuthority->Path("proxy.crt");
        settings.sKeyFile = pAuthority->Path("proxy.key");
        pasAnswer.SetMessageType(Zeq::Ng::Connections::Zav::CPASClientMessage::CMessageType::PasInfoResponse);
        pasAnswer.proxyConnectInfo.GetElement(0u).sAddress.Set(settings.sAddress);
        pasAnswer.proxyConnectInfo.GetElement(0u).sServiceName.Set(options.sServiceName);
        // Names the ports really bound and not those of the options, so both roles must be up by
        // now.
        AddServer(pasAnswer, "ConnectionServer", options.sConnection, connection.GetPort());
        AddServer(pasAnswer, "ZovIriDirezuv", sWebAddress, iWebPort);
        Zeq::Testing::CFakeWebGateway::TAnswer config;
        // The same lines as the web host's /config.aspx, but each goes out as a message of its own
        // instead of one text with CRLF line ends.
        config.lines = options.configLines;
        // The URL is built from the web host's bound address and port, so the same URL works
        // directly and through the proxy.
        gateway.SetAnswer("http://" + sWebAddress + ":" + std::to_string(iWebPort) + "/config.aspx", config);
        if (!proxy.Start(settings, sError)) {
            std::fprintf(stderr, "proxy on %s: %s\n", options.sProxy.c_str(), sError.c_str());
            return 1;
        }
        // The proxy is given the address of pasAnswer, which is declared outside this block so
        // that it doesn't end with it.
        proxy.SetPasAnswer(Zeq::Testing::CFakeVtpProxy::EPasAnswer::Response, &pasAnswer);
        // The destination is built from the same address and port as the server's entry in the PAS
        // answer. The two must agree, or a client that follows the answer would ask for a
        // destination the proxy has no server for.
        connection.ServeThrough(proxy, options.sConnection + ":" + std::to_string(connection.GetPort()));
        // Calls' voice channels go to the relay ports they name.
        proxy.SetVoiceToDestination(true);
        // From here on the proxy calls into the gateway, so proxy.Stop has to run before the
        // gateway goes out of scope.
        proxy.SetSessionServer(sWebAddress + ":" + std::to_string(iWebPort), gateway.AsSessionServer());
        std::vector<uint16_t> udpPorts;
        // Each port is moved by the same offset: with 10000 the port 995 becomes 10995, and with 0
        // the defaults stay.
        for (const uint16_t uiPort : Zeq::Testing::CFakeUdpEcho::GetDefaultPorts())
            udpPorts.push_back(static_cast<uint16_t>(uiPort + options.uiUdpEchoOffset));
        // The only role whose failed start doesn't end the program: the message goes to standard
        // error and the proxy runs on without its echo ports.
        if (!udpEcho.Start(settings.sAddress, udpPorts, sError))
            std::fprintf(stderr, "proxy: no UDP echo: %s\n", sError.c_str());
        Print("proxy " + settings.sAddress + ":" + std::to_string(proxy.GetPort()) + " " + options.sServiceName);
        Print("ca " + pAuthority->CaFile());
    }
    Zeq::Testing::CBandwidthTestServer bandwidth;
    if (options.sBandwidth != "none") {
        Zeq::Testing::CBandwidthTestServer::TSettings settings;
        if (!SplitEndpoint(options.sBandwidth, settings.sAddress, settings.uiPort)) {
            std::fprintf(stderr, "bandwidth-test server: %s is not a loopback address and port\n",
                options.sBandwidth.c_str());
            return 1;
        }
        if (!bandwidth.Start(settings, sError)) {
            std::fprintf(stderr, "bandwidth-test server: %s\n", sError.c_str());
            return 1;
        }
        // Prints the port the server reports and not the option's text, so a test can use the line
        // as it stands.
        Print("bandwidth " + settings.sAddress + ":" + std::to_string(bandwidth.GetPort()));
    }
    // A second object of the class that also serves the proxy's UDP echo ports, here with a single
    // port at an address of its own.
    Zeq::Testing::CFakeUdpEcho quality;
    if (options.sQuality != "none") {
        std::string sAddress;
        uint16_t uiPort = 0;
        if (!SplitEndpoint(options.sQuality, sAddress, uiPort)) {
            std::fprintf(stderr, "quality server: %s is not a loopback address and port\n", options.sQuality.c_str());
            return 1;
        }
        // One port goes in, so the front() below is that port's entry.
        if (!quality.Start(sAddress, {uiPort}, sError)) {
            std::fprintf(stderr, "quality server: %s\n", sError.c_str());
            return 1;
        }
        Print("quality " + sAddress + ":" + std::to_string(quality.GetPorts().front()));
    }
    // Serving starts once every role is up: a failed start above returns
    // with no thread to join.
    std::atomic<bool> bWebEnded {false};
    std::thread webThread([&web, &bWebEnded] {
        web.listen_after_bind();
        // Set when listening ends for whatever reason. The wait at the shutdown tests it beside
        // is_running; a listen that failed at once would otherwise keep the program waiting for
        // ever.
        bWebEnded = true;
    });
    // The last of the start lines: a test that waits for it has already been given the address of
    // each role that runs.
    Print("ready");

    // From here on both signals end the loop as quit does, so the roles are stopped in order
    // instead of the process being killed.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Holds bytes read from standard input whose line has no newline yet.
    std::string sInput;
    // The count last printed, by which the loop tells new refusals from old ones.
    uint64_t uiRelayRefused = 0;
    while (!g_bStop) {
        pollfd input {STDIN_FILENO, POLLIN, 0};
        // The 50 ms limit paces the loop: without input it still comes round to the tick, the log
        // and the stop flag about 20 times a second. A signal makes poll return early with -1,
        // which skips the read.
        if (::poll(&input, 1, 50) > 0) {
            char buffer[256];
            const ssize_t iRead = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // End of input stops the program as quit does. Whoever starts it has to hold its
            // standard input open; with an empty input it ends right after "ready".
            if (iRead <= 0)
                break;
            sInput.append(buffer, static_cast<size_t>(iRead));
        }
        // Works off all whole lines at hand. If a read brings "sms ok", a newline and "ma", the
        // sms command runs and "ma" waits in sInput until a later read completes it.
        for (size_t uiEnd = sInput.find('\n'); uiEnd != std::string::npos; uiEnd = sInput.find('\n')) {
            // One space separates two words, so two spaces in a row make an empty word between
            // them: "sms  ok" counts three words and is not recognised.
            const std::vector<std::string> words = Split(sInput.substr(0, uiEnd), ' ');
            sInput.erase(0, uiEnd + 1);
            CFakeConnectionServer::EScript eScript = CFakeConnectionServer::EScript::Normal;
            // The branches test the word count and often the values too, so a known command with
            // wrong arguments falls through the chain and is reported as unknown.
            if (words[0] == "quit") {
                // Only sets the flag: lines already read after it still run, and the pass ends
                // with a last tick and log before the loop stops.
                g_bStop = 1;
            } else if (words[0] == "script" && words.size() == 2 && ParseScript(words[1], eScript)) {
                // This command and heartbeat print no line of their own, unlike the others that
                // change the server, so a test has no confirmation to wait for.
                connection.WithServer([eScript](CFakeConnectionServer& server) { server.SetScript(eScript); });
            } else if (words[0] == "sms" && words.size() == 2
                && (words[1] == "ok" || words[1] == "refused" || words[1] == "silent")) {
                // The condition lets in only three words, so what is left for the last case is
                // "silent". The mail and phonenumbers branches work the same way.
                const auto eAnswer = words[1] == "ok" ? CFakeConnectionServer::ESmsAnswer::Ok
                    : words[1] == "refused"           ? CFakeConnectionServer::ESmsAnswer::Refused
                                                      : CFakeConnectionServer::ESmsAnswer::Silent;
                connection.WithServer([eAnswer](CFakeConnectionServer& server) { server.SetSmsAnswer(eAnswer); });
                Print("sms " + words[1]);
            } else if (words[0] == "mail" && words.size() == 2
                && (words[1] == "ok" || words[1] == "fail" || words[1] == "silent")) {
                const auto eAnswer = words[1] == "ok" ? CFakeConnectionServer::EMailAnswer::Ok
                    : words[1] == "fail"              ? CFakeConnectionServer::EMailAnswer::Failure
                                                      : CFakeConnectionServer::EMailAnswer::Silent;
                connection.WithServer([eAnswer](CFakeConnectionServer& server) { server.SetMailAnswer(eAnswer); });
                Print("mail " + words[1]);
            } else if (words[0] == "search" && words.size() == 2 && (words[1] == "hold" || words[1] == "answer")) {
                const bool bHold = words[1] == "hold";
                connection.WithServer([bHold](CFakeConnectionServer& server) { server.HoldSearchAnswers(bHold); });
                Print("search " + words[1]);
            } else if (words[0] == "phonenumbers" && words.size() == 2
                && (words[1] == "ok" || words[1] == "fail" || words[1] == "silent")) {
                const auto eAnswer = words[1] == "ok" ? CFakeConnectionServer::EPhoneNumberAnswer::Ok
                    : words[1] == "fail"              ? CFakeConnectionServer::EPhoneNumberAnswer::Failure
                                                      : CFakeConnectionServer::EPhoneNumberAnswer::Silent;
                connection.WithServer(
                    [eAnswer](CFakeConnectionServer& server) { server.SetPhoneNumberAnswer(eAnswer); });
                Print("phonenumbers " + words[1]);
            } else if (words[0] == "verified" && words.size() == 2) {
                // Starts as a list without numbers, which is what "none" leaves. "fail" and
                // "silent" pass the empty list too, so numbers set earlier are gone and have to be
                // given again.
                auto eAnswer = CFakeConnectionServer::EVerifiedAnswer::List;
                std::vector<std::string> numbers;
                if (words[1] == "fail")
                    eAnswer = CFakeConnectionServer::EVerifiedAnswer::Failure;
                else if (words[1] == "silent")
                    eAnswer = CFakeConnectionServer::EVerifiedAnswer::Silent;
                else if (words[1] != "none")
                    numbers = Split(words[1], ',');
                connection.WithServer([eAnswer, &numbers](CFakeConnectionServer& server) {
                    server.SetVerifiedAnswer(eAnswer);
                    server.SetVerifiedNumbers(numbers);
                });
                Print("verified " + words[1]);
            } else if (words[0] == "registration" && words.size() >= 2
                && (words[1] == "ok" || std::atoi(words[1].c_str()) > 0)) {
                // Code 0 stands for success, so "ok" clears an earlier refusal. The condition
                // keeps out other words, for which atoi gives 0 as well.
                const auto uiCode = static_cast<uint16_t>(words[1] == "ok" ? 0 : std::atoi(words[1].c_str()));
                std::string sText;
                // Puts the text together again from the third word on, with a space before each
                // word but the first: "registration 2 Name taken" gives code 2 and "Name taken".
                // Double spaces survive, as Split keeps the empty words.
                for (size_t w = 2; w < words.size(); ++w)
                    sText += (w > 2 ? " " : "") + words[w];
                connection.WithServer(
                    [uiCode, sText](CFakeConnectionServer& server) { server.SetRegistrationRefusal(uiCode, sText); });
                Print("registration " + words[1]);
            } else if (words[0] == "password" && words.size() == 2 && (words[1] == "ok" || words[1] == "silent")) {
                // A new object replaces the last answer as a whole, so no code, reason or text
                // from an earlier password command stays behind.
                CFakeConnectionServer::TPasswordAnswer answer;
                answer.bSilent = words[1] == "silent";
                connection.WithServer([&answer](CFakeConnectionServer& server) { server.SetPasswordAnswer(answer); });
                Print("password " + words[1]);
            } else if (words[0] == "password" && words.size() >= 3 && std::atoi(words[1].c_str()) > 0) {
                CFakeConnectionServer::TPasswordAnswer answer;
                // "password 9 1 Wrong word" gives code 9, reason 1 and the text "Wrong word". The
                // reason must be there but isn't checked: a word that is no number counts as 0.
                answer.uiCode = static_cast<uint16_t>(std::atoi(words[1].c_str()));
                answer.uiReason = static_cast<uint32_t>(std::strtoul(words[2].c_str(), nullptr, 10));
                for (size_t w = 3; w < words.size(); ++w)
                    answer.sText += (w > 3 ? " " : "") + words[w];
                connection.WithServer([&answer](CFakeConnectionServer& server) { server.SetPasswordAnswer(answer); });
                Print("password " + words[1] + " " + words[2]);
            } else if (words[0] == "heartbeat" && words.size() == 2) {
                const int32_t iMs = std::atoi(words[1].c_str());
                connection.WithServer([iMs](CFakeConnectionServer& server) { server.SetHeartbeatInterval(iMs); });
            } else if (words[0] == "late-media" && words.size() == 2) {
                // Any word but "on" means off, here and in break-direct; the line printed tells
                // which was taken.
                const bool bLate = words[1] == "on";
                connection.WithServer([bLate](CFakeConnectionServer& server) { server.SetLateMedia(bLate); });
                Print(std::string("late media ") + (bLate ? "on" : "off"));
            } else if (words[0] == "break-direct" && words.size() == 3) {
                const bool bBroken = words[2] == "on";
                connection.WithServer(
                    [&words, bBroken](CFakeConnectionServer& server) { server.BreakDirectPath(words[1], bBroken); });
                Print("direct path of " + words[1] + (bBroken ? " broken" : " mended"));
            } else if (words[0] == "request" && words.size() >= 3) {
                std::string sText;
                for (size_t w = 3; w < words.size(); ++w)
                    sText += (w > 3 ? " " : "") + words[w];
                // Set inside the lambda and read right after the call, so this relies on
                // WithServer running the lambda before it returns.
                bool bQueued = false;
                connection.WithServer([&](CFakeConnectionServer& server) {
                    bQueued = server.RequestContact(words[1], words[2], sText);
                });
                Print("request " + words[1] + " to " + words[2] + (bQueued ? " waits" : " refused"));
            } else if (words[0] == "proxy-report" && words.size() == 1) {
                // Prints one line for each pair, however many there are. The closing line tells a
                // reader that the report is complete, even when there are no pairs.
                for (const uint32_t uiPair : p2pProxy.GetPairs())
                    Print("proxy pair " + std::to_string(uiPair) + ": " + p2pProxy.ReportText(uiPair));
                Print("proxy report done");
            } else if (words[0] == "forward" && words.size() == 3 && words[2] == "off") {
                // Tested before the general forward branch, which would otherwise take "off" as
                // the name of a target.
                connection.WithServer([&words](CFakeConnectionServer& server) { server.ClearForwarding(words[1]); });
                Print("forwarding of " + words[1] + " off");
            } else if (words[0] == "forward" && words.size() >= 2) {
                CFakeConnectionServer::TForwarding forwarding;
                // The two option words may stand anywhere after the user: "forward anna relay bob
                // carl" sets bRelay and the targets bob and carl, in that order. A user named
                // "relay" or "parallel" can't be a target.
                for (size_t i = 2; i < words.size(); ++i) {
                    if (words[i] == "relay")
                        forwarding.bRelay = true;
                    else if (words[i] == "parallel")
                        forwarding.bParallel = true;
                    else
                        forwarding.targets.push_back(words[i]);
                }
                connection.WithServer(
                    [&words, &forwarding](CFakeConnectionServer& server) { server.SetForwarding(words[1], forwarding); });
                Print("forwarding of " + words[1] + " on");
            } else if (words[0] == "old-version" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
                const bool bRefused = words[1] == "on";
                connection.WithServer([bRefused](CFakeConnectionServer& server) { server.SetVersionRefused(bRefused); });
                Print("old version " + words[1]);
            } else if (words[0] == "new-version" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
                // Changes the web host's reply and not the connection server, so it goes through
                // the atomic and not through WithServer.
                bNewVersion = words[1] == "on";
                Print("new version " + words[1]);
            } else if (words[0] == "c2c-end" && words.size() == 2 && (words[1] == "a" || words[1] == "b")) {
                // The server is asked by location number, 6 for the A phone and 7 for the B phone.
                const uint32_t uiLocation = words[1] == "a" ? 6 : 7;
                size_t uiEnded = 0;
                connection.WithServer(
                    [&](CFakeConnectionServer& server) { uiEnded = server.EndClick2Calls(uiLocation); });
                Print("c2c ended " + std::to_string(uiEnded));
            } else if (words[0] == "impair" && words.size() == 4) {
                // The relay takes a share and not a percentage: "impair 5 40 7" passes 0.05, 40 ms
                // and the seed 7. atof stops at a percent sign, so "5%" gives the same.
                const double dLossPercent = std::atof(words[1].c_str());
                const int iJitterMs = std::atoi(words[2].c_str());
                relay.SetImpairment(dLossPercent / 100.0, iJitterMs,
                    static_cast<uint32_t>(std::strtoul(words[3].c_str(), nullptr, 10)));
                Print("impair " + words[1] + " " + words[2]);
            } else if (!words[0].empty()) {
                // A blank line makes one empty word and passes without a message, so only lines
                // that start with a word get here.
                Print("unknown command " + words[0]);
            }
        }
        // The steady clock doesn't jump when the system's time is set. Its zero point is
        // arbitrary, so only differences between two ticks mean anything.
        const uint64_t uiNowMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
                                                           .count());
        // Comes after the pass's commands, so their settings are in place when the server gets the
        // new time. With no input, ticks are about 50 ms apart, and work that waits for one can be
        // late by that much.
        connection.WithServer([uiNowMs](CFakeConnectionServer& server) { server.Tick(uiNowMs); });
        // Taken after the tick, so what the tick logged is printed in the same pass.
        for (const std::string& sLine : connection.TakeLog())
            Print("cs " + sLine);
        // Prints the total and not the increase: a count that goes from 3 to 5 between two passes
        // gives one line with 5.
        if (const uint64_t uiRefused = relay.GetRefused(); uiRefused != uiRelayRefused) {
            uiRelayRefused = uiRefused;
            Print("relay refused " + std::to_string(uiRefused));
        }
    }
    // The proxy stops before the connection server and the gateway, whose sessions it serves.
    // These calls are made for roles set to "none" as well, so Stop has to put up with an object
    // that was never started.
    udpEcho.Stop();
    quality.Stop();
    proxy.Stop();
    bandwidth.Stop();
    // A stop before the web host listens is lost, and it would accept for
    // ever: a quit right after the start waits for it.
    while (!web.is_running() && !bWebEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Makes listen_after_bind return in webThread; without it the join below would never end.
    web.stop();
    // The handlers refer to sConfig, updateSite and options, so the thread has to end before these
    // go out of scope. A std::thread destroyed while still joinable would also end the program
    // through std::terminate.
    webThread.join();
    vstun.Stop();
    // Stops before the P2P proxy and the relay, because its server was given pointers to both.
    connection.Stop();
    p2pProxy.Stop();
    relay.Stop();
    return 0;
}

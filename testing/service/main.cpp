// The transport's proxy stand-in as a program for the demo and manual tests:
//   fake_vtp_proxy [--address 127.0.0.2] [--port 443] [--folder DIR] [--service-name NAME]
//                  [--udp-base N] [--tcp-proxy ADDRESS:PORT]
//                  [--voice-relay ADDRESS:PORT] [--voice-sequence N,N,...] [--help]
// It makes a test CA and a certificate for its service name in the folder
// (a temporary one by default), prints the CA file and the port, and runs
// until it is interrupted. It also echoes UDP test datagrams on the proxy's
// ten test ports, each moved up by the --udp-base offset (0 needs the right to
// bind below 1024). Sessions to the --tcp-proxy destination act as the
// service's TCP proxy and relay real connections to loopback targets.
// Voice goes to the --voice-relay UDP port (looped back without it), and
// the sequence numbers in front of voice frames to the client follow the
// --voice-sequence list in turn.
// Loopback addresses only.
#include "platform/tls/TestCertificates.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVtpProxy.h"
#include "util/ToolArguments.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: fake_vtp_proxy [OPTION VALUE]...
The transport's proxy stand-in on a loopback address: makes a test CA and a
certificate for its service name, prints the CA file and the port, and runs
until interrupted. Options (defaults in brackets):
  --address ADDRESS          its loopback address [127.0.0.2]
  --port N                   its TCP port, 0 for any [443]
  --folder DIR               where the CA and certificate go [a new /tmp folder]
  --service-name NAME        the certificate's name [proxy.zeridarevo.test]
  --udp-base N               added to each of the ten UDP echo ports [0]
  --tcp-proxy ADDRESS:PORT   sessions to it relay real connections
  --voice-relay ADDRESS:PORT where voice goes [looped back]
  --voice-sequence N,N,...   sequence numbers in front of voice frames, 0 to 255
  --help                     this text
)";

volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    g_bStop = 1;
}

int BadArgument(const std::string& sText)
{
    std::fprintf(stderr, "fake_vtp_proxy: %s (--help lists the options)\n", sText.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Zeq::Testing::CFakeVtpProxy::TSettings settings;
    settings.uiPort = 443;
    std::string sFolder;
    std::string sServiceName = "proxy.zeridarevo.test";
    unsigned long ulUdpBase = 0;
    std::string sTcpProxy;
    std::string sVoiceRelay;
    std::vector<uint8_t> voiceSequence;
    const std::set<std::string> options = {"--address", "--port", "--folder", "--tcp-proxy", "--voice-relay",
        "--voice-sequence", "--udp-base", "--service-name"};
    for (int i = 1; i < argc; ++i) {
        std::string sOption = argv[i];
        if (sOption == "--help" || sOption == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string sValue;
        if (std::string sError; !Zeq::Ng::TakeOptionValue(argc, argv, i, options, sOption, sValue, sError))
            return BadArgument(sError);
        uint64_t uiNumber = 0;
        if (sOption == "--address") {
            settings.sAddress = sValue;
        } else if (sOption == "--port") {
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 0, 65535, uiNumber))
                return BadArgument("--port " + sValue + ": not a port (0 to 65535)");
            settings.uiPort = static_cast<uint16_t>(uiNumber);
        } else if (sOption == "--folder") {
            sFolder = sValue;
        } else if (sOption == "--tcp-proxy") {
            sTcpProxy = sValue;
        } else if (sOption == "--voice-relay") {
            sVoiceRelay = sValue;
        } else if (sOption == "--voice-sequence") {
            for (const char* p = sValue.c_str(); *p != 0;) {
                const char* pEnd = p;
                while (*pEnd != 0 && *pEnd != ',')
                    ++pEnd;
                if (!Zeq::Ng::ParseDecimalArgument(std::string_view(p, size_t(pEnd - p)), 0, 255, uiNumber))
                    return BadArgument("--voice-sequence " + sValue + ": numbers 0 to 255 separated by commas");
                voiceSequence.push_back(static_cast<uint8_t>(uiNumber));
                p = *pEnd == ',' ? pEnd + 1 : pEnd;
            }
        } else if (sOption == "--udp-base") {
            const auto defaults = Zeq::Testing::CFakeUdpEcho::GetDefaultPorts();
            const uint16_t uiHighest = *std::max_element(defaults.begin(), defaults.end());
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 0, 65535 - uiHighest, uiNumber))
                return BadArgument("--udp-base " + sValue + ": not an offset from 0 to "
                    + std::to_string(65535 - uiHighest));
            ulUdpBase = static_cast<unsigned long>(uiNumber);
        } else if (sOption == "--service-name") {
            sServiceName = sValue;
        }
    }
    if (sFolder.empty()) {
        char szTemplate[] = "/tmp/fake_vtp_proxy.XXXXXX";
        if (mkdtemp(szTemplate) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        sFolder = szTemplate;
    }
    Zeq::Platform::Tls::Test::CTestAuthority authority(sFolder, "ZeriDarevo test CA");
    authority.Issue("proxy", sServiceName);
    settings.sCertificateFile = authority.Path("proxy.crt");
    settings.sKeyFile = authority.Path("proxy.key");

    Zeq::Testing::CFakeVtpProxy proxy;
    std::string sError;
    if (!proxy.Start(settings, sError)) {
        std::fprintf(stderr, "cannot start: %s\n", sError.c_str());
        return 1;
    }
    if (!sTcpProxy.empty()) {
        proxy.SetTcpProxy(sTcpProxy);
        proxy.SetTcpProxyRelay(true);
    }
    proxy.SetVoiceSequence(voiceSequence);
    if (!sVoiceRelay.empty()) {
        const size_t uiColon = sVoiceRelay.rfind(':');
        uint64_t uiPort = 0;
        if (uiColon == std::string::npos
            || !Zeq::Ng::ParseDecimalArgument(std::string_view(sVoiceRelay).substr(uiColon + 1), 1, 65535, uiPort))
            return BadArgument("--voice-relay " + sVoiceRelay + ": not ADDRESS:PORT");
        if (!proxy.SetVoiceRelay(sVoiceRelay.substr(0, uiColon), static_cast<uint16_t>(uiPort), sError))
            return BadArgument("--voice-relay " + sVoiceRelay + ": " + sError);
    }
    std::vector<uint16_t> udpPorts;
    for (const uint16_t uiPort : Zeq::Testing::CFakeUdpEcho::GetDefaultPorts()) {
        udpPorts.push_back(static_cast<uint16_t>(uiPort + ulUdpBase));
    }
    Zeq::Testing::CFakeUdpEcho udpEcho;
    if (!udpEcho.Start(settings.sAddress, udpPorts, sError)) {
        std::fprintf(stderr, "no UDP echo: %s\n", sError.c_str());
    }
    std::printf("CA %s\nservice name %s\nlistening on %s:%u\n", authority.CaFile().c_str(), sServiceName.c_str(),
        settings.sAddress.c_str(), proxy.GetPort());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_bStop) {
        pause();
    }
    udpEcho.Stop();
    proxy.Stop();
    return 0;
}

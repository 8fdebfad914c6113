// The transport's proxy stand-in as a program for the demo and manual tests:
//   fake_vtp_proxy [--address 127.0.0.2] [--port 443] [--folder DIR] [--service-name NAME]
//                  [--udp-base N] [--tcp-proxy ADDRESS:PORT]
//                  [--voice-relay ADDRESS:PORT] [--voice-sequence N,N,...]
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

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    g_bStop = 1;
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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string sOption = argv[i];
        if (sOption == "--address") {
            settings.sAddress = argv[i + 1];
        } else if (sOption == "--port") {
            settings.uiPort = static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (sOption == "--folder") {
            sFolder = argv[i + 1];
        } else if (sOption == "--tcp-proxy") {
            sTcpProxy = argv[i + 1];
        } else if (sOption == "--voice-relay") {
            sVoiceRelay = argv[i + 1];
        } else if (sOption == "--voice-sequence") {
            for (const char* p = argv[i + 1]; *p != 0;) {
                char* pEnd = nullptr;
                const unsigned long ulNumber = std::strtoul(p, &pEnd, 10);
                if (pEnd == p || ulNumber > 255 || (*pEnd != ',' && *pEnd != 0)) {
                    std::fprintf(stderr, "--voice-sequence takes numbers 0 to 255 separated by commas\n");
                    return 2;
                }
                voiceSequence.push_back(static_cast<uint8_t>(ulNumber));
                p = *pEnd == ',' ? pEnd + 1 : pEnd;
            }
        } else if (sOption == "--udp-base") {
            ulUdpBase = std::strtoul(argv[i + 1], nullptr, 10);
        } else if (sOption == "--service-name") {
            sServiceName = argv[i + 1];
        } else {
            std::fprintf(stderr, "unknown option %s\n", sOption.c_str());
            return 2;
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
        const unsigned long ulPort
            = uiColon == std::string::npos ? 0 : std::strtoul(sVoiceRelay.c_str() + uiColon + 1, nullptr, 10);
        if (ulPort > 65535
            || !proxy.SetVoiceRelay(sVoiceRelay.substr(0, uiColon), static_cast<uint16_t>(ulPort), sError)) {
            std::fprintf(stderr, "--voice-relay %s: %s\n", sVoiceRelay.c_str(),
                ulPort > 65535 ? "no such port" : sError.c_str());
            return 2;
        }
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

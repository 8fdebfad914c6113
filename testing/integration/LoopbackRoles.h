#pragma once
// Tests and benchmarks: the command lines of the loopback service program
// and of headless peers on this process's own loopback block, with the
// roles' usual last numbers and ports and the web host on 8080.
#include <string>
#include <vector>

#include "testing/integration/LoopbackBlock.h"

namespace Zeq::Testing {

inline std::string LoopbackConnection()
{
    return LoopbackAddress(10);
}

inline std::string LoopbackWeb()
{
    return LoopbackAddress(13) + ":8080";
}

// The service's folder and the addresses of its roles.
inline std::vector<std::string> ServiceArguments(const std::string& sFolder)
{
    return {"--folder", sFolder, "--connection", LoopbackConnection(), "--port", "11113", "--vstun",
        LoopbackAddress(11), "--web", LoopbackWeb(), "--dns", LoopbackAddress(14) + ":53", "--proxy",
        LoopbackAddress(2) + ":443", "--relay", LoopbackAddress(12), "--bandwidth", LoopbackAddress(15) + ":443",
        "--quality", LoopbackAddress(16) + ":80"};
}

// A peer of the user on sBind with its data in sFolder, trusting the
// service's CA file.
inline std::vector<std::string> PeerArguments(const std::string& sUser, const std::string& sPassword,
    const std::string& sBind, const std::string& sFolder, const std::string& sCa)
{
    return {"-user:" + sUser, "-password:" + sPassword, "-bind:" + sBind, "-data:" + sFolder, "-web:" + LoopbackWeb(),
        "-server:" + LoopbackConnection(), "-port:11113", "-dns:" + LoopbackAddress(14) + ":53",
        "-proxy:" + LoopbackAddress(2) + ":443", "-ca:" + sCa, "-bandwidth:" + LoopbackAddress(15) + ":443",
        "-qualityport:80"};
}

} // namespace Zeq::Testing

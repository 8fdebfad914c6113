#pragma once
// Cuts a body that arrives in pieces into lines: each line without its LF
// and without one CR before it; a last line without an ending comes out at
// Finish. The sink returns false to stop; nothing more comes out then.
#include <functional>
#include <string>
#include <string_view>

namespace Zeq::Platform {

class CLineSplitter
{
public:
    using TLineSink = std::function<bool(std::string_view sLine)>;

    // False when the sink stopped.
    bool Feed(std::string_view sBytes, const TLineSink& sink);
    bool Finish(const TLineSink& sink);

private:
    bool Emit(std::string_view sLine, const TLineSink& sink);

    std::string m_sPartial;
    bool m_bStopped = false;
};

} // namespace Zeq::Platform

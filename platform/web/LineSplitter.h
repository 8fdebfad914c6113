#pragma once
// Cuts a body that arrives in pieces into lines: each line without its LF
// and without one CR before it; a last line without an ending comes out at
// Finish. The sink returns false to stop; nothing more comes out then. A
// line or a whole body longer than its cap stops it too: whoever sends no
// line feed cannot make it grow without end.
#include <functional>
#include <string>
#include <string_view>

namespace Zeq::Platform {

// The caps of a text answer: one line (its CR counted), and the whole body.
inline constexpr size_t kMaxTextLineBytes = 1024 * 1024;
inline constexpr size_t kMaxTextBodyBytes = 8 * 1024 * 1024;

class CLineSplitter
{
public:
    using TLineSink = std::function<bool(std::string_view sLine)>;
    enum class ELimit { None, Line, Body };

    explicit CLineSplitter(size_t uiMaxLineBytes = kMaxTextLineBytes, size_t uiMaxBodyBytes = kMaxTextBodyBytes);

    // False when the sink stopped or a cap was passed.
    bool Feed(std::string_view sBytes, const TLineSink& sink);
    bool Finish(const TLineSink& sink);
    // The cap that stopped the splitter, if one did.
    ELimit GetLimitPassed() const { return m_eLimitPassed; }

private:
    bool Emit(std::string_view sLine, const TLineSink& sink);
    bool Stop(ELimit eLimit);

    const size_t m_uiMaxLineBytes;
    const size_t m_uiMaxBodyBytes;
    size_t m_uiBodyBytes = 0;
    std::string m_sPartial;
    bool m_bStopped = false;
    ELimit m_eLimitPassed = ELimit::None;
};

} // namespace Zeq::Platform

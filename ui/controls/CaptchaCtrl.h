#pragma once
// A picture of a short random code for the user to type ("ZeqCaptchaCtrl"),
// telling a person from a program: each letter in its own face, size, angle
// and reddish colour between two grids of random lines, stretched to the
// control. Once drawn, only the MD5 digest of the lower-cased code is kept,
// so the check ignores case. The random choices come from a generator of
// the control's own, seeded from the system's secure source. GUI thread.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "ui/controls/ControlBase.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

class CCaptchaCtrl : public CCustomCtrl
{
public:
    static constexpr std::string_view kClassName = "ZeqCaptchaCtrl";
    static constexpr int kLineCount = 10;

    struct TFont
    {
        Platform::LOGFONT logFont;
        Platform::COLORREF colour = 0;
    };

    CCaptchaCtrl();
    ~CCaptchaCtrl() override;

    // Drops the code; the next paint draws a new one of this length.
    void SetLength(int iLength);
    // Lower-cases sTyped in place; true when a code is drawn and sTyped is
    // it, in any case.
    bool Check(std::string& sTyped) const;

    // Restarts the generator, so the same seed draws the same pictures.
    void Seed(uint32_t uiSeed) { m_random.seed(uiSeed); }
    const std::vector<TFont>& GetFonts() const { return m_fonts; }
    const std::string& GetAnswer() const { return m_sAnswer; }

    // A new code when one is due, then the picture stretched over the
    // client rectangle with a sunken border; what the paint draws.
    void Draw(Platform::CDC& dc, const Platform::RECT& client);

protected:
    void OnPaint();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // 0 to kRandomMax, as the letters and every choice expect.
    int Rand();
    void MakeFonts();
    void DrawPicture(Platform::CDC& dc);
    // Each character's rectangle at its place, in its font.
    void PlaceCharacter(Platform::CDC& dc, size_t i, int x, Platform::RECT& rect, Platform::CFont& font);
    void DrawLines(Platform::CDC& dc, const Platform::RECT& area, bool bHorizontal);

    std::vector<TFont> m_fonts;
    int m_iLength = 6;
    // Empty, the code while it is drawn, then its digest.
    std::string m_sAnswer;
    CGdiImage m_picture;
    std::mt19937 m_random;
};

} // namespace Zeq::Ng

#pragma once
// For tests: a compositor whose window alphas the test reads. It makes no
// pictures, so a closing pop-up gets no fading copy.
#include <vector>

#include "ui/controls/LayeredWindows.h"

namespace Zeq::Ng {

class CAlphaModel : public ILayeredWindows
{
public:
    CAlphaModel() { SetLayeredWindows(this); }
    ~CAlphaModel() override { SetLayeredWindows(nullptr); }
    CAlphaModel(const CAlphaModel&) = delete;
    CAlphaModel& operator=(const CAlphaModel&) = delete;

    bool HasCompositor() const override { return m_bCompositor; }
    bool Snapshot(const Platform::CWnd&, Platform::CBitmap*) override { return false; }
    bool SetAlpha(Platform::CWnd&, Platform::BYTE alpha) override
    {
        m_alphas.push_back(alpha);
        return true;
    }

    bool m_bCompositor = true;
    std::vector<int> m_alphas;
};

} // namespace Zeq::Ng

#pragma once
// The list of option pages on the left of the options sheet: one owner-drawn
// row per page with its picture and name, rows of a fixed height, the
// selection painted across the whole width. Rows, image indexes and the
// selection are set with the ordinary list operations. GUI thread.
#include <map>

#include "platform/ui/CommonControls.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

class COptionsListCtrl : public Platform::CListCtrl
{
public:
    static constexpr int kDefaultItemHeight = 100;

    // Keeps copies of pImages[0], [1], ... under their indexes, up to
    // iCount of them, stopping at the first one that holds no picture.
    void SetImages(const CGdiImage* pImages, int iCount);
    // -1 means 32 pixels.
    void SetItemHeight(int iHeight);
    int GetItemHeight() const { return m_iItemHeight; }
    // How many pictures SetImages kept.
    size_t GetImageCount() const { return m_images.size(); }

    void DrawItem(Platform::LPDRAWITEMSTRUCT pDraw) override;
    void MeasureItem(Platform::LPMEASUREITEMSTRUCT pMeasure) override;

protected:
    void PreSubclassWindow() override;
    Platform::LRESULT OnEraseBkgnd(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    Platform::CFont m_font;
    int m_iItemHeight = kDefaultItemHeight;
    std::map<int, CGdiImage> m_images;
};

} // namespace Zeq::Ng

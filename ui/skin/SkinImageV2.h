#pragma once
// The pictures a view's layout places with "image" elements: each reads its
// picture name, six edge values in its own position syntax and its anchors,
// and places itself in its window at drawing time, following the growth of
// the window since the element was read; magenta is transparent. The main
// window and the panes keep lists of them. GUI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class SkinDocument;

// An edge value of an image element ("B-125", "R-30", "W", "435",
// "centerx+10") against the layout rectangle; see the table in the source.
int ParseSkinImagePosition(std::string_view sValue, const Platform::RECT& layout);

class CSkinImageV2
{
public:
    enum EEdge
    {
        EdgeLeft = 0,
        EdgeTop,
        EdgeRight,
        EdgeBottom,
        EdgeWidth,
        EdgeHeight,
        EdgeCount
    };

    CSkinImageV2();
    ~CSkinImageV2();
    CSkinImageV2(const CSkinImageV2&) = delete;
    CSkinImageV2& operator=(const CSkinImageV2&) = delete;

    // Reads path[@id='id'] against pWnd's client rectangle (less the status
    // bar for the main view, "skin/view/image") and loads its picture. False
    // when the element names no picture.
    bool Parse(SkinDocument* pDocument, Platform::CWnd* pWnd, const std::string& sPath, const std::string& sId);
    // Places the picture in pWnd as it is now and draws it, when it loaded.
    void Draw(Platform::CDC* pDC, Platform::CWnd* pWnd) const;
    // Where Draw puts the picture in pWnd's client area.
    Platform::RECT GetPlacement(Platform::CWnd* pWnd) const;

    // The picture's natural size; 0 when it did not load.
    int GetImageWidth() const { return m_iNaturalWidth; }
    int GetImageHeight() const { return m_iNaturalHeight; }

    const std::string& GetImageName() const { return m_sName; }
    const Platform::RECT& GetLayoutRect() const { return m_rcLayout; }
    int GetStatusBarHeight() const { return m_iStatusBarHeight; }
    // -1 when not given.
    int GetPosition(EEdge edge) const { return m_positions[edge]; }
    bool HasAnchor(EEdge edge) const { return m_anchors[edge]; }

private:
    std::string m_sName;
    Platform::HBITMAP m_hBitmap = nullptr;
    int m_iNaturalWidth = 0;
    int m_iNaturalHeight = 0;
    Platform::RECT m_rcLayout;
    int m_iStatusBarHeight = 0;
    int m_positions[EdgeCount] = {-1, -1, -1, -1, -1, -1};
    bool m_anchors[EdgeCount] = {};
};

// A list owns its elements.
using CSkinImageList = std::vector<std::unique_ptr<CSkinImageV2>>;

// Frees the list, then appends an element for every "image" child of
// viewPath[@id='viewId'] that reads, in document order; ids beginning with
// "#" are switched off. True when any was appended.
bool LoadSkinImages(CSkinImageList& list, SkinDocument* pDocument, Platform::CWnd* pWnd, const std::string& sViewPath,
    const std::string& sViewId);
// In list order.
void DrawSkinImages(const CSkinImageList& list, Platform::CDC* pDC, Platform::CWnd* pWnd);
void FreeSkinImages(CSkinImageList& list);

} // namespace Zeq::Ng

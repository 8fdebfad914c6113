#pragma once
// A picture the skinned dialog draws on itself for an `Image` element: the
// skin image's name, its natural size and where it was drawn last. The
// dialog places and draws it; this object only remembers. GUI thread.
#include <string>

#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class SkinDocument;

class CSkinImage
{
public:
    explicit CSkinImage(SkinDocument* pDocument);
    virtual ~CSkinImage();
    CSkinImage(const CSkinImage&) = delete;
    CSkinImage& operator=(const CSkinImage&) = delete;

    // Keeps the name and reads the picture's natural size from the skin
    // (0 x 0 when it does not load).
    void SetImageName(const std::string& sName);
    // A non-null bitmap empties the name; the bitmap is not kept.
    void SetBitmap(Platform::HBITMAP hBitmap);
    void Clear();

    const std::string& GetImageName() const { return m_sName; }
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    // -1 on every side until the dialog first drew the picture.
    Platform::RECT m_rcLastDrawn {-1, -1, -1, -1};

private:
    std::string m_sName;
    int m_iWidth = 0;
    int m_iHeight = 0;
    SkinDocument* m_pDocument;
};

} // namespace Zeq::Ng

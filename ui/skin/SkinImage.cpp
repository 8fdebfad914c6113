/*
 * Measures a named skin picture through the document; the bitmap is loaded only for its size and
 * deleted at once.
 */
#include "ui/skin/SkinImage.h"

#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

CSkinImage::CSkinImage(SkinDocument* pDocument)
    : m_pDocument(pDocument)
{
}

CSkinImage::~CSkinImage()
{
    Clear();
}

void CSkinImage::SetImageName(const std::string& sName)
{
    m_sName = sName;
    // Zeroed before loading, so a picture that fails to load does not keep the size of the
    // previous one.
    m_iWidth = 0;
    m_iHeight = 0;
    HBITMAP hBitmap = nullptr;
    if (m_pDocument == nullptr || !m_pDocument->LoadSkinImage(sName, &hBitmap))
        return;
    BITMAP info;
    if (GetObject(hBitmap, sizeof(info), &info) != 0) {
        m_iWidth = info.bmWidth;
        m_iHeight = info.bmHeight;
    }
    DeleteObject(hBitmap);
}

void CSkinImage::SetBitmap(HBITMAP hBitmap)
{
    if (hBitmap != nullptr)
        m_sName.clear();
}

void CSkinImage::Clear()
{
    m_sName.clear();
}

} // namespace Zeq::Ng

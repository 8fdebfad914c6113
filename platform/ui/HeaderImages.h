#pragma once
// The images beside a report list's column titles, such as sort arrows: the
// header window keeps an image list's handle and shows one of its images
// per column. GUI thread.
#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"

namespace Zeq::Platform {

// The header keeps the handle, not the object.
void SetHeaderImageList(CWnd& header, CImageList* pImageList);
bool HasHeaderImageList(const CWnd& header);
// Image iImage of the list beside the item's title; -1 shows none. False
// outside the header.
bool SetHeaderItemImage(CWnd& header, int iItem, int iImage);
// -1 when the item shows no image or lies outside the header.
int GetHeaderItemImage(const CWnd& header, int iItem);

} // namespace Zeq::Platform

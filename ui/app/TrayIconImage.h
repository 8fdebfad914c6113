#pragma once
// The tray icon's picture: the base picture with a status image and an
// overlay image of the strip drawn over it.
#include <QImage>

namespace Zeq::Ng {

// The strip's image of an own status (2 to 7); -1 for other values.
int TrayStatusImage(int iStatus);
// The in-call overlay's image in the strip.
inline constexpr int kTrayOverlayImage = 10;

// base with the strip's images iStatusImage and iOverlayImage (-1: none)
// drawn over it; the strip's magenta pixels are transparent.
QImage ComposeTrayImage(const QImage& base, const QImage& strip, int iStatusImage, int iOverlayImage);
// The program's base picture and strip; false when one is missing.
bool LoadTrayPictures(QImage& base, QImage& strip);

} // namespace Zeq::Ng

/*
 * Keeps tray icons in one map keyed by window and id, and posts clicks on them as window messages.
 * AddTrayIcon creates or updates an entry, RemoveTrayIcon erases it, and the default object behind
 * GetTrayIcons looks it up. SetTrayIcons replaces only that query object; adding and removing
 * still use the map.
 */
#include "platform/ui/TrayIcon.h"

#include <map>
#include <memory>
#include <utility>

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/ui/GdiData.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Platform {
namespace {

using TIconKey = std::pair<HWND, UINT>;

std::map<TIconKey, std::unique_ptr<QSystemTrayIcon>>& QtIcons()
{
    static std::map<TIconKey, std::unique_ptr<QSystemTrayIcon>> icons;
    return icons;
}

class CQtTrayIcons : public ITrayIcons
{
public:
    bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    bool GetIconRect(HWND hWnd, UINT uiId, RECT* pRect) const override
    {
        const auto it = QtIcons().find({hWnd, uiId});
        if (it == QtIcons().end())
            return false;
        // An empty geometry counts as not found and leaves *pRect alone. The far edges are left
        // plus width and top plus height, because QRect::right() is one less.
        const QRect geometry = it->second->geometry();
        if (geometry.isEmpty())
            return false;
        *pRect = RECT {geometry.left(), geometry.top(), geometry.left() + geometry.width(),
            geometry.top() + geometry.height()};
        return true;
    }
};

// Not owned here; null selects the built-in qtIcons.
ITrayIcons* g_pIcons = nullptr;

} // namespace

ITrayIcons& GetTrayIcons()
{
    static CQtTrayIcons qtIcons;
    return g_pIcons != nullptr ? *g_pIcons : qtIcons;
}

void SetTrayIcons(ITrayIcons* pIcons)
{
    g_pIcons = pIcons;
}

// 0 stands for a click that posts no message.
LPARAM TrayClickMessage(int iReason)
{
    switch (iReason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONUP;
    default:
        return 0;
    }
}

bool AddTrayIcon(HWND hWnd, UINT uiId, HICON hIcon, std::string_view sTip, UINT uiCallbackMsg)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    // A new key gets a null entry. The callback is connected only then, so adding the same key
    // again changes icon and tip but keeps the first message number.
    std::unique_ptr<QSystemTrayIcon>& pIcon = QtIcons()[{hWnd, uiId}];
    if (!pIcon) {
        pIcon = std::make_unique<QSystemTrayIcon>();
        if (uiCallbackMsg != 0)
            QObject::connect(pIcon.get(), &QSystemTrayIcon::activated, pIcon.get(),
                [hWnd, uiId, uiCallbackMsg](QSystemTrayIcon::ActivationReason reason) {
                    if (const LPARAM lMessage = TrayClickMessage(reason); lMessage != 0)
                        PostMessage(hWnd, uiCallbackMsg, uiId, lMessage);
                });
    }
    // If no icon data is found, the picture stays as it was.
    if (const auto pData = FindGdiObject<TIconData>(hIcon); pData != nullptr)
        pIcon->setIcon(QIcon(QPixmap::fromImage(pData->image)));
    pIcon->setToolTip(QString::fromUtf8(sTip.data(), static_cast<qsizetype>(sTip.size())));
    pIcon->show();
    return true;
}

bool RemoveTrayIcon(HWND hWnd, UINT uiId)
{
    // Erasing destroys the QSystemTrayIcon, which takes it off the tray and ends its connection.
    return QtIcons().erase({hWnd, uiId}) != 0;
}

} // namespace Zeq::Platform

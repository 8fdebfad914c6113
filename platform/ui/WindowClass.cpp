/*
 * Keeps a process-wide, mutex-guarded map of window classes and applies an entry to a window's
 * widget. Lookups hand out a copy of the entry, so its brush and cursor are resolved after the
 * lock is released. A window whose class is not registered keeps its click and background settings
 * and shows its own cursor.
 */
#include "platform/ui/WindowClass.h"

#include <strings.h>

#include <map>
#include <mutex>

#include <QCursor>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/GdiData.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Names of which neither sorts before the other are one key to the map, so "MyList" and "mylist"
// meet in the same entry.
struct TNoCase
{
    bool operator()(const std::string& sLeft, const std::string& sRight) const
    {
        return strcasecmp(sLeft.c_str(), sRight.c_str()) < 0;
    }
};

struct TRegistry
{
    std::mutex mutex;
    std::map<std::string, WNDCLASS, TNoCase> classes;
};

TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

bool RegisterClass(const WNDCLASS& windowClass)
{
    if (windowClass.lpszClassName.empty() || IsStandardControlClass(windowClass.lpszClassName))
        return false;
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    // emplace leaves an existing entry untouched and reports false, so the first registration
    // stands until it is removed.
    return registry.classes.emplace(windowClass.lpszClassName, windowClass).second;
}

bool GetClassInfo(std::string_view sClassName, WNDCLASS* pClass)
{
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.classes.find(std::string(sClassName));
    if (it == registry.classes.end())
        return false;
    // A null pClass just asks whether the class exists.
    if (pClass != nullptr)
        *pClass = it->second;
    return true;
}

bool UnregisterClass(std::string_view sClassName)
{
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.mutex);
    return registry.classes.erase(std::string(sClassName)) == 1;
}

void ApplyWindowClass(CWindowRecord& record)
{
    WNDCLASS windowClass;
    if (!GetClassInfo(record.m_sClassName, &windowClass))
        return;
    record.m_bDoubleClicks = (windowClass.style & CS_DBLCLKS) != 0;
    if (const auto pBrush = FindGdiObject<TBrushData>(windowClass.hbrBackground);
        pBrush != nullptr && pBrush->uiStyle == BS_SOLID) {
        QPalette palette = record.m_pWidget->palette();
        palette.setColor(QPalette::Window, ToQColor(pBrush->colour));
        record.m_pWidget->setPalette(palette);
        // Makes Qt fill the widget with that colour before its paint event; a child widget is
        // otherwise left unfilled.
        record.m_pWidget->setAutoFillBackground(true);
    }
    ShowClassCursor(record);
}

void ShowClassCursor(CWindowRecord& record)
{
    WNDCLASS windowClass;
    const auto pCursor = GetClassInfo(record.m_sClassName, &windowClass)
        ? FindGdiObject<TIconData>(windowClass.hCursor)
        : nullptr;
    // Reached for an unregistered class as well as for a handle that names no cursor; further
    // down, a negative iShape means a picture with a hot spot.
    if (pCursor == nullptr)
        ShowOwnCursor(record);
    else if (pCursor->iShape >= 0)
        CursorWidget(record)->setCursor(QCursor(static_cast<Qt::CursorShape>(pCursor->iShape)));
    else
        CursorWidget(record)->setCursor(
            QCursor(QPixmap::fromImage(pCursor->image), pCursor->hotSpot.x, pCursor->hotSpot.y));
}

} // namespace Zeq::Platform

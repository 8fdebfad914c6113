/*
 * Runs registered callbacks on key presses seen by one event filter on the application object.
 * Adding the first watch installs the filter and removing the last takes it off, so the map being
 * empty and the filter being absent go together.
 */
#include "platform/ui/KeyPressWatch.h"

#include <map>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace Zeq::Platform {
namespace {

class CKeyPressFilter : public QObject
{
public:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::KeyPress) {
            // A watcher may add or remove watches.
            std::vector<std::function<void()>> watchers;
            // Calls go through copies, so a callback that removes its own watch does not destroy
            // the function being run. A watch removed during the pass still gets this key press,
            // and one added waits for the next.
            for (const auto& [hWatch, onKeyPress] : m_watches)
                watchers.push_back(onKeyPress);
            for (const auto& onKeyPress : watchers)
                onKeyPress();
        }
        return QObject::eventFilter(pObject, pEvent);
    }

    std::map<HKEYWATCH, std::function<void()>> m_watches;
    // Starts at 1 because 0 is the failure value of AddKeyPressWatch.
    HKEYWATCH m_hNext = 1;
};

// Outlives every watch, so removing the last one from a watcher is safe.
CKeyPressFilter& Filter()
{
    static CKeyPressFilter filter;
    return filter;
}

} // namespace

HKEYWATCH AddKeyPressWatch(std::function<void()> onKeyPress)
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr || !onKeyPress)
        return 0;
    CKeyPressFilter& filter = Filter();
    // Must be tested before the new watch goes into the map.
    if (filter.m_watches.empty())
        pApp->installEventFilter(&filter);
    const HKEYWATCH hWatch = filter.m_hNext++;
    filter.m_watches.emplace(hWatch, std::move(onKeyPress));
    return hWatch;
}

bool RemoveKeyPressWatch(HKEYWATCH hWatch)
{
    CKeyPressFilter& filter = Filter();
    if (filter.m_watches.erase(hWatch) == 0)
        return false;
    if (filter.m_watches.empty()) {
        // The application may already be gone when a late watch is removed.
        if (QCoreApplication* pApp = QCoreApplication::instance())
            pApp->removeEventFilter(&filter);
    }
    return true;
}

size_t GetKeyPressWatchCount()
{
    return Filter().m_watches.size();
}

} // namespace Zeq::Platform

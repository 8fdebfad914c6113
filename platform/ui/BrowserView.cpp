#include "platform/ui/BrowserView.h"

#include <QObject>
#include <QTimer>

#ifdef ZD_WEBENGINE
#include "platform/ui/webengine/WebEngineView.h"
#endif

namespace Zeq::Platform {
namespace {

// No web engine: every load fails, reported from the event loop as a real
// engine reports it.
class CNullBrowserView : public IBrowserView
{
public:
    bool Create(CWnd&, IBrowserEvents& events) override
    {
        m_pEvents = &events;
        return true;
    }
    void SetSilent(bool) override { }
    void Navigate(const std::string& sUrl) override
    {
        if (m_pEvents == nullptr)
            return;
        // Bound to m_context, so a view destroyed first hears nothing.
        QTimer::singleShot(0, &m_context, [this, sUrl] {
            m_pEvents->OnNavigateError(sUrl, kNavigateRefused);
            m_pEvents->OnNavigateComplete2(sUrl);
        });
    }
    void Show(bool) override { }

private:
    IBrowserEvents* m_pEvents = nullptr;
    QObject m_context;
};

TBrowserViewFactory& Factory()
{
    static TBrowserViewFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IBrowserView> CreateBrowserView()
{
    if (Factory())
        return Factory()();
#ifdef ZD_WEBENGINE
    return CreateWebEngineView();
#else
    return std::make_unique<CNullBrowserView>();
#endif
}

void SetBrowserViewFactory(TBrowserViewFactory factory)
{
    Factory() = std::move(factory);
}

} // namespace Zeq::Platform

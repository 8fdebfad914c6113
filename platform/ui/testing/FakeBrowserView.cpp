/*
 * Stands in for the web view while a CFakeBrowserScript lives. The views made by its factory write
 * into that script by reference, so it must outlive them.
 */
#include "platform/ui/testing/FakeBrowserView.h"

#include <memory>

#include <QObject>
#include <QTimer>

namespace Zeq::Platform {
namespace {

class CFakeBrowserView : public IBrowserView
{
public:
    explicit CFakeBrowserView(CFakeBrowserScript& script)
        : m_script(script)
    {
    }
    bool Create(CWnd&, IBrowserEvents& events) override
    {
        m_pEvents = &events;
        return true;
    }
    void SetSilent(bool bSilent) override { m_script.m_bSilent = bSilent; }
    void Navigate(const std::string& sUrl) override
    {
        m_script.m_navigations.push_back(sUrl);
        const bool bLoads = !m_script.m_loads || m_script.m_loads(sUrl);
        // The verdict is taken now but delivered from the event loop. With m_context as receiver,
        // Qt drops the call if the view is destroyed first.
        QTimer::singleShot(0, &m_context, [this, sUrl, bLoads] {
            if (!bLoads)
                m_pEvents->OnNavigateError(sUrl, 404);
            // Sent after a failed load too, so a failure gives the error first and then the
            // completion.
            m_pEvents->OnNavigateComplete2(sUrl);
        });
    }
    void Show(bool bShow) override { m_script.m_bPageShown = bShow; }

private:
    CFakeBrowserScript& m_script;
    IBrowserEvents* m_pEvents = nullptr;
    QObject m_context;
};

} // namespace

CFakeBrowserScript::CFakeBrowserScript()
{
    SetBrowserViewFactory([this] { return std::make_unique<CFakeBrowserView>(*this); });
}

CFakeBrowserScript::~CFakeBrowserScript()
{
    SetBrowserViewFactory({});
}

} // namespace Zeq::Platform

/*
 * Shows a QtWebEngine page inside a window of the layer and reports its loads to an
 * IBrowserEvents. Create builds profile, page and view in that order and hooks the host's events;
 * until it has succeeded, SetSilent, Navigate and Show do nothing. Load results come back through
 * OnLoading, and the silent flag on the page governs both script dialogs and downloads.
 */
#include "platform/ui/webengine/WebEngineView.h"

#include <QEvent>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == "http" || url.scheme() == "https";
}

// Silent: no script dialogs and no new windows; only web pages in the
// main frame.
class CSilentPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    bool m_bSilent = false;

protected:
    void javaScriptAlert(const QUrl& origin, const QString& sText) override
    {
        if (!m_bSilent)
            QWebEnginePage::javaScriptAlert(origin, sText);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& sText) override
    {
        // A silent page answers false without asking, which the script sees as a cancelled dialog.
        return !m_bSilent && QWebEnginePage::javaScriptConfirm(origin, sText);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& sText, const QString& sDefault, QString* pResult) override
    {
        return !m_bSilent && QWebEnginePage::javaScriptPrompt(origin, sText, sDefault, pResult);
    }
    // Null refuses the new window whatever m_bSilent says.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Frames inside the page may load other schemes; a main frame sent to a file: address stays
    // where it is.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool bMainFrame) override
    {
        return !bMainFrame || IsWebScheme(url);
    }
};

class CWebEngineView : public IBrowserView, private QObject
{
public:
    // m_pView is null when the host's widget has already deleted the view, and deleting null does
    // nothing. Qt itself removes this object from the host's event filters.
    ~CWebEngineView() override
    {
        // The view before its page, the page before its profile.
        delete m_pView.data();
        delete m_pPage;
        delete m_pProfile;
    }

    // Returns false, with no member changed, when the host has no window record. The events object
    // is kept by pointer and not owned, so it must outlive the loads reported to it.
    bool Create(CWnd& host, IBrowserEvents& events) override
    {
        CWindowRecord* pRecord = CWindowRecord::Find(host.GetSafeHwnd());
        if (pRecord == nullptr)
            return false;
        m_pEvents = &events;
        m_pHost = pRecord->m_pWidget;
        // Off the record: no history, cookies or cache on disk.
        m_pProfile = new QWebEngineProfile();
        // The flag is read when a download is requested, so a later SetSilent still takes effect.
        QObject::connect(m_pProfile, &QWebEngineProfile::downloadRequested, m_pProfile,
            [this](QWebEngineDownloadRequest* pDownload) {
                if (m_pPage->m_bSilent)
                    pDownload->cancel();
            });
        m_pPage = new CSilentPage(m_pProfile);
        m_pView = new QWebEngineView(m_pHost);
        m_pView->setPage(m_pPage);
        m_pView->setGeometry(m_pHost->rect());
        m_pView->show();
        m_pHost->installEventFilter(this);
        QObject::connect(m_pPage, &QWebEnginePage::loadingChanged, m_pPage,
            [this](const QWebEngineLoadingInfo& info) { OnLoading(info); });
        return true;
    }
    void SetSilent(bool bSilent) override
    {
        if (m_pPage != nullptr)
            m_pPage->m_bSilent = bSilent;
    }
    void Navigate(const std::string& sUrl) override
    {
        if (m_pPage != nullptr)
            m_pPage->load(QUrl(QString::fromStdString(sUrl)));
    }
    void Show(bool bShow) override
    {
        if (m_pView != nullptr)
            m_pView->setVisible(bShow);
    }

private:
    // Keeps the view as large as the host. False lets the host handle the event too.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pHost && pEvent->type() == QEvent::Resize && m_pView != nullptr)
            m_pView->setGeometry(m_pHost->rect());
        return false;
    }
    // A stopped or failed load reports its error first and then completion as well, so a listener
    // gets OnNavigateComplete2 after each load that ends.
    void OnLoading(const QWebEngineLoadingInfo& info)
    {
        const std::string sUrl = info.url().toString().toStdString();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_pEvents->OnNavigateError(sUrl, kNavigateRefused);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            m_pEvents->OnNavigateError(sUrl, info.errorCode());
            break;
        }
        // Drops the entries gathered so far, so the page cannot go back to an earlier one.
        m_pPage->history()->clear();
        m_pEvents->OnNavigateComplete2(sUrl);
    }

    IBrowserEvents* m_pEvents = nullptr;
    QWidget* m_pHost = nullptr;
    QWebEngineProfile* m_pProfile = nullptr;
    CSilentPage* m_pPage = nullptr;
    // The host's widget owns it and may delete it first.
    QPointer<QWebEngineView> m_pView;
};

} // namespace

std::unique_ptr<IBrowserView> CreateWebEngineView()
{
    return std::make_unique<CWebEngineView>();
}

} // namespace Zeq::Platform

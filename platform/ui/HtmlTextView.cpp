/*
 * Lays a QTextBrowser over a host window's widget and keeps it fitted by filtering the host's
 * resize events. Until Create succeeds, SetHtml does nothing and GetPlainText is empty; the link
 * handler may be set before or after, as it is looked up at each click. Browser and host are held
 * by QPointer, so either may go first.
 */
#include "platform/ui/HtmlTextView.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QTextBrowser>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Resources the HTML names (images, style sheets) are never fetched. Each
// gets an empty answer, images a blank dot: on no answer or no picture the
// document would read local files itself.
class CClosedTextBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

protected:
    QVariant loadResource(int iType, const QUrl&) override
    {
        if (iType != QTextDocument::ImageResource)
            return QVariant(QByteArray());
        QImage dot(1, 1, QImage::Format_ARGB32);
        dot.fill(Qt::transparent);
        return dot;
    }
};

} // namespace

// Being a QObject, it serves as event filter and connection context; Qt drops both when it is
// destroyed.
class CHtmlTextView::CImpl : public QObject
{
public:
    // The browser is the host's child. If the host went first, the pointer is already null and the
    // delete does nothing.
    ~CImpl() override { delete m_pBrowser.data(); }

    bool Create(CWnd& host)
    {
        CWindowRecord* pRecord = CWindowRecord::Find(host.GetSafeHwnd());
        if (pRecord == nullptr || pRecord->m_pWidget == nullptr || m_pBrowser != nullptr)
            return false;
        m_pHost = pRecord->m_pWidget;
        m_pBrowser = new CClosedTextBrowser(m_pHost);
        m_pBrowser->setReadOnly(true);
        m_pBrowser->setUndoRedoEnabled(false);
        // Clicks still emit anchorClicked, but the browser does not navigate.
        m_pBrowser->setOpenLinks(false);
        m_pBrowser->setOpenExternalLinks(false);
        m_pBrowser->setContextMenuPolicy(Qt::NoContextMenu);
        m_pBrowser->setGeometry(m_pHost->rect());
        // A child added to a visible parent stays hidden until shown.
        m_pBrowser->show();
        QObject::connect(m_pBrowser.data(), &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            if (m_onLink)
                m_onLink(url.toString().toStdString());
        });
        m_pHost->installEventFilter(this);
        return true;
    }

    QPointer<QTextBrowser> m_pBrowser;
    QPointer<QWidget> m_pHost;
    std::function<void(const std::string&)> m_onLink;

private:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pWatched == m_pHost && pEvent->type() == QEvent::Resize && m_pBrowser != nullptr)
            m_pBrowser->setGeometry(m_pHost->rect());
        // The host must still handle its own resize.
        return false;
    }
};

CHtmlTextView::CHtmlTextView()
    : m_pImpl(std::make_unique<CImpl>())
{
}

// Defined here because unique_ptr needs the complete CImpl to delete it.
CHtmlTextView::~CHtmlTextView() = default;

bool CHtmlTextView::Create(CWnd& host)
{
    return m_pImpl->Create(host);
}

void CHtmlTextView::SetHtml(const std::string& sHtml)
{
    if (m_pImpl->m_pBrowser != nullptr)
        m_pImpl->m_pBrowser->setHtml(QString::fromStdString(sHtml));
}

std::string CHtmlTextView::GetPlainText() const
{
    return m_pImpl->m_pBrowser != nullptr ? m_pImpl->m_pBrowser->toPlainText().toStdString() : std::string();
}

void CHtmlTextView::SetLinkHandler(std::function<void(const std::string& sUrl)> onLink)
{
    m_pImpl->m_onLink = std::move(onLink);
}

} // namespace Zeq::Platform

/*
 * Carries drags of one data format between windows on top of Qt's drag and drop. On the receiving
 * side, RegisterDropTarget puts an event filter on the window's widget, which turns Qt's drag
 * events into IDropTarget calls in client coordinates. On the sending side, DoDragDrop packs the
 * bytes under the format's name and blocks until the drag ends, unless a runner set by
 * SetDragRunner takes its place.
 */
#include "platform/ui/DragDrop.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

#include "platform/ui/GdiData.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Constructed on first use. An empty runner means real drags.
TDragRunner& Runner()
{
    static TDragRunner runner;
    return runner;
}

// Turns the widget's drag events into the target's calls.
class CDropFilter : public QObject
{
public:
    // The widget is the parent and so deletes the filter with itself.
    CDropFilter(QWidget& widget, std::string_view sFormat, IDropTarget& target)
        : QObject(&widget)
        , m_sFormat(ToQt(sFormat))
        , m_target(&target)
    {
        setObjectName("zdDropFilter");
        widget.setAcceptDrops(true);
        widget.installEventFilter(this);
    }

    static CDropFilter* Of(QWidget& widget)
    {
        // The class has no meta-object of its own, so the name tells it from the widget's other
        // children. Searching direct children only keeps a nested widget's filter from being found
        // instead.
        return widget.findChild<CDropFilter*>("zdDropFilter", Qt::FindDirectChildrenOnly);
    }

    void Retarget(std::string_view sFormat, IDropTarget* pTarget)
    {
        m_sFormat = ToQt(sFormat);
        m_target = pTarget;
    }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Drag events answered with true stop here; the widget's own handlers do not see them.
        switch (pEvent->type()) {
        case QEvent::DragEnter:
            // A move follows at once and tells whether a drop may go here.
            if (Carries(static_cast<QDragEnterEvent*>(pEvent)->mimeData()))
                static_cast<QDragEnterEvent*>(pEvent)->acceptProposedAction();
            else
                pEvent->ignore();
            return true;
        case QEvent::DragMove: {
            auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
            // Carries comes first because it also makes sure that m_target is not null.
            if (Carries(pDrag->mimeData())
                && m_target->OnDragOver(ClientPoint(pWatched, pDrag->position().toPoint()), Bytes(pDrag->mimeData())))
                pDrag->acceptProposedAction();
            else
                pDrag->ignore();
            return true;
        }
        case QEvent::DragLeave:
            // The target may have been withdrawn while a drag was over the window.
            if (m_target != nullptr)
                m_target->OnDragLeave();
            return true;
        case QEvent::Drop: {
            auto* pDrop = static_cast<QDropEvent*>(pEvent);
            const bool bTaken = Carries(pDrop->mimeData())
                && m_target->OnDrop(ClientPoint(pWatched, pDrop->position().toPoint()), Bytes(pDrop->mimeData()));
            // The accepted action travels back to the source, where it becomes the result of
            // exec().
            if (bTaken)
                pDrop->acceptProposedAction();
            else
                pDrop->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool Carries(const QMimeData* pData) const
    {
        return m_target != nullptr && pData != nullptr && pData->hasFormat(m_sFormat);
    }
    std::string Bytes(const QMimeData* pData) const
    {
        const QByteArray bytes = pData->data(m_sFormat);
        // The length is passed along, so zero bytes inside the data survive.
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    static POINT ClientPoint(QObject* pWatched, QPoint point)
    {
        const CWindowRecord* pRecord = CWindowRecord::FromWidget(static_cast<QWidget*>(pWatched));
        // Qt counts from the widget's corner, the target from the client area's: with the client
        // origin at (0, 20), point (30, 50) becomes (30, 30).
        const QPoint client = pRecord != nullptr ? point - pRecord->ClientOrigin() : point;
        return {client.x(), client.y()};
    }

    QString m_sFormat;
    // Not owned: it must live until it is replaced, withdrawn or the widget is gone.
    IDropTarget* m_target;
};

} // namespace

// A window has one target and one format; registering again replaces both. A null target withdraws
// it but leaves the filter in place for later use.
bool RegisterDropTarget(CWnd& wnd, std::string_view sFormat, IDropTarget* pTarget)
{
    CWindowRecord* pRecord = CWindowRecord::Find(wnd.GetSafeHwnd());
    if (pRecord == nullptr)
        return false;
    QWidget& widget = *pRecord->m_pWidget;
    if (CDropFilter* pFilter = CDropFilter::Of(widget)) {
        pFilter->Retarget(sFormat, pTarget);
        widget.setAcceptDrops(pTarget != nullptr);
        return true;
    }
    if (pTarget != nullptr)
        new CDropFilter(widget, sFormat, *pTarget);
    return true;
}

bool DoDragDrop(CWnd& source, std::string_view sFormat, const std::string& sBytes, HCURSOR hCursor)
{
    CWindowRecord* pRecord = CWindowRecord::Find(source.GetSafeHwnd());
    if (pRecord == nullptr)
        return false;
    if (Runner())
        return Runner()(source, std::string(sFormat), sBytes);
    auto* pData = new QMimeData;
    pData->setData(ToQt(sFormat), QByteArray(sBytes.data(), static_cast<qsizetype>(sBytes.size())));
    // The source may go while the drag runs its own loop.
    QPointer<QDrag> pDrag = new QDrag(pRecord->m_pWidget);
    // The drag takes ownership of the data.
    pDrag->setMimeData(pData);
    // Without a usable image Qt's own drag cursor stays.
    if (const auto pCursor = FindGdiObject<TIconData>(hCursor); pCursor != nullptr && !pCursor->image.isNull()) {
        pDrag->setDragCursor(QPixmap::fromImage(pCursor->image), Qt::MoveAction);
        pDrag->setHotSpot(QPoint(pCursor->hotSpot.x, pCursor->hotSpot.y));
    }
    // Move is the only action offered, so any other result means that nobody took the drop.
    const bool bTaken = pDrag->exec(Qt::MoveAction) == Qt::MoveAction;
    // Null if the source widget went during the drag and took its child with it.
    if (pDrag != nullptr)
        pDrag->deleteLater();
    return bTaken;
}

void SetDragRunner(TDragRunner runner)
{
    Runner() = std::move(runner);
}

} // namespace Zeq::Platform

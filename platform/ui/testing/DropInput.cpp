/*
 * Builds Qt drag events by hand and sends them straight to the widget behind a window, so the
 * handlers run before the call returns. A drag follows Qt's order: an enter, then moves, then a
 * drop or a leave. A window without a record gets no events, and the functions with a result
 * return false.
 */
#include "platform/ui/testing/DropInput.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Callers give client coordinates while the widget's own start at its corner, so the client origin
// is added: with an origin of (0, 20), the point (5, 5) becomes (5, 25).
QPoint WidgetPoint(const CWindowRecord& record, POINT point)
{
    return QPoint(point.x, point.y) + record.ClientOrigin();
}

std::unique_ptr<QMimeData> MimeData(const std::string& sFormat, const std::string& sBytes)
{
    auto pData = std::make_unique<QMimeData>();
    pData->setData(QString::fromStdString(sFormat), QByteArray(sBytes.data(), static_cast<qsizetype>(sBytes.size())));
    return pData;
}

bool Move(QWidget* pWidget, QPoint at, const QMimeData& data)
{
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &move);
    return move.isAccepted();
}

} // namespace

bool DragOver(CWnd& target, const std::vector<POINT>& points, const std::string& sFormat, const std::string& sBytes)
{
    CWindowRecord* pRecord = CWindowRecord::Find(target.GetSafeHwnd());
    if (pRecord == nullptr || points.empty())
        return false;
    // The events hold a bare pointer to the data, so it has to outlive them.
    const std::unique_ptr<QMimeData> pData = MimeData(sFormat, sBytes);
    QDragEnterEvent enter(WidgetPoint(*pRecord, points.front()), Qt::MoveAction, pData.get(), Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(pRecord->m_pWidget, &enter);
    // Qt sends moves only to a widget that accepted the enter, so a refusal ends the drag here.
    if (!enter.isAccepted())
        return false;
    bool bAccepted = false;
    // Each move overwrites the last answer, so a window that refuses an earlier point can still
    // end up accepting.
    for (const POINT& point : points)
        bAccepted = Move(pRecord->m_pWidget, WidgetPoint(*pRecord, point), *pData);
    return bAccepted;
}

bool DragAndDrop(CWnd& target, POINT point, const std::string& sFormat, const std::string& sBytes)
{
    CWindowRecord* pRecord = CWindowRecord::Find(target.GetSafeHwnd());
    if (pRecord == nullptr)
        return false;
    DragOver(target, {point}, sFormat, sBytes);
    const std::unique_ptr<QMimeData> pData = MimeData(sFormat, sBytes);
    QDropEvent drop(WidgetPoint(*pRecord, point), Qt::MoveAction, pData.get(), Qt::LeftButton, Qt::NoModifier);
    // Starts from a refusal, so a true result has to come from the window's handler.
    drop.setAccepted(false);
    QApplication::sendEvent(pRecord->m_pWidget, &drop);
    return drop.isAccepted();
}

void DragLeave(CWnd& target)
{
    if (CWindowRecord* pRecord = CWindowRecord::Find(target.GetSafeHwnd())) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(pRecord->m_pWidget, &leave);
    }
}

} // namespace Zeq::Platform

/*
 * Shows image-list pictures beside header titles by writing them into the header's Qt model. The
 * window's record keeps the list's handle, and each item stores both the icon Qt draws and, under
 * a separate role, the index that is read back later. Set the list first: an item's icon is made
 * from it during the call and does not follow a later change of list.
 */
#include "platform/ui/HeaderImages.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>

#include "platform/ui/GdiData.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

namespace {

// The image's index beside the icon Qt draws.
constexpr int kImageRole = Qt::UserRole + 1;

// Also the bounds check for both item functions: nullptr covers a wrong widget, a missing model
// and an index outside the header.
QHeaderView* ViewOf(const CWnd& header, int iItem)
{
    auto* pView = WidgetAs<QHeaderView>(header);
    if (pView == nullptr || pView->model() == nullptr || iItem < 0 || iItem >= pView->count())
        return nullptr;
    return pView;
}

} // namespace

void SetHeaderImageList(CWnd& header, CImageList* pImageList)
{
    if (CWindowRecord* pRecord = CWindowRecord::Find(header.GetSafeHwnd()))
        pRecord->m_imageLists[0] = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
}

bool HasHeaderImageList(const CWnd& header)
{
    const CWindowRecord* pRecord = CWindowRecord::Find(header.GetSafeHwnd());
    return pRecord != nullptr && pRecord->m_imageLists[0] != nullptr;
}

bool SetHeaderItemImage(CWnd& header, int iItem, int iImage)
{
    QHeaderView* pView = ViewOf(header, iItem);
    const CWindowRecord* pRecord = CWindowRecord::Find(header.GetSafeHwnd());
    if (pView == nullptr || pRecord == nullptr)
        return false;
    // A negative index or one outside the list gives a null image, which clears the icon and
    // stores -1.
    const QImage image = iImage >= 0 ? ImageListImage(pRecord->m_imageLists[0], iImage) : QImage();
    QAbstractItemModel* pModel = pView->model();
    const QVariant icon = image.isNull() ? QVariant() : QVariant(QIcon(QPixmap::fromImage(image)));
    pModel->setHeaderData(iItem, pView->orientation(), icon, Qt::DecorationRole);
    return pModel->setHeaderData(iItem, pView->orientation(), image.isNull() ? -1 : iImage, kImageRole);
}

int GetHeaderItemImage(const CWnd& header, int iItem)
{
    const QHeaderView* pView = ViewOf(header, iItem);
    if (pView == nullptr)
        return -1;
    const QVariant image = pView->model()->headerData(iItem, pView->orientation(), kImageRole);
    // An invalid variant would convert to 0, a real image index, so it is tested first.
    return image.isValid() ? image.toInt() : -1;
}

} // namespace Zeq::Platform

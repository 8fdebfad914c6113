/*
 * Puts Win32-style list, date, slider, progress, tab, status bar and tooltip calls onto Qt
 * widgets. The wrappers hold just a window handle: a call finds the Qt widget and the window's
 * record by that handle, and answers with a failure value or does nothing when the widget it needs
 * is not there. State that Qt has no place for, such as extended styles, image lists, the progress
 * step and the tools of a tooltip control, stays in the record and outlives the wrapper object.
 * Calls that notify the parent or owner can run its code in the middle, so the handle is looked up
 * again after them. Inserts into sorted lists lean on a cache of text maxima in the record, which
 * a change to a row's first text or place must cut back.
 */
#include "platform/ui/CommonControls.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolTip>
#include <QTreeWidget>

#include "platform/LocalTime.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/ListCheckBoxes.h"
#include "platform/ui/SysColors.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Null when the handle has no record. Several list methods test only the widget and then use the
// record directly, so they rely on a widget not being found without its record.
CWindowRecord* RecordOf(const CWnd& wnd)
{
    return CWindowRecord::Find(wnd.m_hWnd);
}

// Both roles are used in column 0 only. CListItem answers them from its own fields; items of other
// types keep them as ordinary Qt role data.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// A list row whose item data and image index are kept beside Qt's roles:
// neither is shown as it is, so setting them tells no view (a sort sets the
// item data on every row, twice). They still read as their roles, as the
// rows' readers expect. The rank orders the rows while a sort places them.
class CListItem : public QTreeWidgetItem
{
public:
    // Tells these rows from plain tree items by type(), which is what makes the static_casts to
    // CListItem in the helpers and in SortItems valid.
    static constexpr int kType = QTreeWidgetItem::UserType;

    CListItem()
        : QTreeWidgetItem(kType)
    {
    }
    QVariant data(int iColumn, int iRole) const override
    {
        if (iColumn == 0 && iRole == kDataRole)
            return QVariant::fromValue<qulonglong>(m_uiData);
        if (iColumn == 0 && iRole == kImageRole)
            return m_iImage;
        return QTreeWidgetItem::data(iColumn, iRole);
    }
    // Only the two private roles return early. Text, icon, check state and the rest go on to Qt,
    // which stores them and tells the view.
    void setData(int iColumn, int iRole, const QVariant& value) override
    {
        if (iColumn == 0 && iRole == kDataRole) {
            m_uiData = value.toULongLong();
            return;
        }
        if (iColumn == 0 && iRole == kImageRole) {
            m_iImage = value.toInt();
            return;
        }
        QTreeWidgetItem::setData(iColumn, iRole, value);
    }
    // The ranks decide only when both rows have one; otherwise Qt's own comparison applies. With
    // ranks 0 and 2 the first row sorts ahead whatever the two texts say.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        if (m_iRank >= 0 && other.type() == kType && static_cast<const CListItem&>(other).m_iRank >= 0)
            return m_iRank < static_cast<const CListItem&>(other).m_iRank;
        return QTreeWidgetItem::operator<(other);
    }

    qulonglong m_uiData = 0;
    int m_iImage = 0;
    // -1 means no rank. SortItems sets it and puts -1 back straight after, since a rank left
    // behind would steer later comparisons by an outdated order.
    int m_iRank = -1;
};

// Reads the field directly for the list's own rows, without a QVariant in between; other items go
// through their role. SetItemDataOf and ImageOf choose in the same way.
DWORD_PTR ItemDataOf(const QTreeWidgetItem* pItem)
{
    if (pItem->type() == CListItem::kType)
        return static_cast<DWORD_PTR>(static_cast<const CListItem*>(pItem)->m_uiData);
    return static_cast<DWORD_PTR>(pItem->data(0, kDataRole).toULongLong());
}

void SetItemDataOf(QTreeWidgetItem* pItem, DWORD_PTR uiData)
{
    if (pItem->type() == CListItem::kType)
        static_cast<CListItem*>(pItem)->m_uiData = uiData;
    else
        pItem->setData(0, kDataRole, QVariant::fromValue<qulonglong>(uiData));
}

int ImageOf(const QTreeWidgetItem* pItem)
{
    if (pItem->type() == CListItem::kType)
        return static_cast<const CListItem*>(pItem)->m_iImage;
    return pItem->data(0, kImageRole).toInt();
}

// Column 0 shows the small list's image of the item's index.
void ShowItemImage(const CWindowRecord& record, QTreeWidgetItem* pItem)
{
    const QImage image = ImageListImage(record.m_imageLists[LVSIL_SMALL], ImageOf(pItem));
    // The icon is a copy made now, so it has to be made again whenever the image index or the
    // small image list changes. An index without an image clears the icon.
    pItem->setIcon(0, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

// A row's text in one allocation where it is ASCII, as most are: a sort
// reads every row's.
std::string Utf8Of(const QString& sText)
{
    // The buffer has one byte per UTF-16 unit, which is right only while every unit is below 0x80.
    // "abc" is 3 units and 3 bytes, but "é" is 1 unit and 2 bytes, so the first such unit drops
    // the buffer and converts the whole text.
    std::string sOut(static_cast<size_t>(sText.size()), '\0');
    const QChar* pUnits = sText.constData();
    for (size_t i = 0; i < sOut.size(); ++i) {
        if (pUnits[i].unicode() >= 0x80)
            return sText.toStdString();
        sOut[i] = static_cast<char>(pUnits[i].unicode());
    }
    return sOut;
}

// Ignores case, so "abc" and "ABC" count as equal and neither is less. Building the maxima and
// searching them must both use this same order, or the binary search would run over an unsorted
// range.
bool TextLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Rows from iItem on changed their first text or place: their maxima are
// made again when a sorted insert next needs them.
void ForgetTextMaxima(CWindowRecord& record, int iItem)
{
    // Entry i depends on rows 0 to i alone, so the entries ahead of the changed row stay right.
    // With 5 entries, iItem 2 keeps the first two, 9 keeps all five and a negative index clears
    // them; the min stops resize from adding empty entries.
    std::vector<QString>& maxima = record.m_listTextMaxima;
    maxima.resize(std::min(maxima.size(), static_cast<size_t>(std::max(iItem, 0))));
}

// Where a sorted insert puts sText: before the first row whose text is
// greater. That is the first row whose running maximum is greater, found by
// a binary search, so a list re-sorted by another column places as it did.
int SortedPlace(CWindowRecord& record, const QTreeWidget& list, const QString& sText)
{
    // Rows "b", "d", "c" have the maxima "b", "d", "d". Inserting "c" finds the first greater
    // maximum at 1 and goes before "d"; inserting "d" finds none and goes to the end, at 3. Equal
    // texts therefore land after the ones already there.
    std::vector<QString>& maxima = record.m_listTextMaxima;
    const auto uiCount = static_cast<size_t>(list.topLevelItemCount());
    ForgetTextMaxima(record, static_cast<int>(uiCount));
    maxima.reserve(uiCount + 1);
    // Goes on from the last entry still known, so a run of sorted inserts with nothing forgotten
    // reads no row's text again.
    for (size_t i = maxima.size(); i < uiCount; ++i) {
        const QString sRow = list.topLevelItem(static_cast<int>(i))->text(0);
        // Testing i == 0 first keeps back() from being called on an empty vector. A row that is
        // not greater repeats the maximum before it, which keeps the entries in ascending order.
        maxima.push_back(i == 0 || TextLess(maxima.back(), sRow) ? sRow : maxima.back());
    }
    return static_cast<int>(std::upper_bound(maxima.begin(), maxima.end(), sText, TextLess) - maxima.begin());
}

// Null for a missing list as well as for an index out of range, so one null check on the row
// covers both in the callers.
QTreeWidgetItem* Item(QTreeWidget* pList, int iItem)
{
    return pList != nullptr && iItem >= 0 && iItem < pList->topLevelItemCount() ? pList->topLevelItem(iItem)
                                                                               : nullptr;
}

} // namespace

int CListCtrl::InsertColumn(int iColumn, std::string_view sHeading, int iFormat, int iWidth)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    CWindowRecord* pRecord = RecordOf(*this);
    if (pList == nullptr || iColumn < 0)
        return -1;
    // The tree always has one column; the list starts with none.
    const int iColumns = pRecord->m_iListColumns;
    // A place past the end becomes the end: with 2 columns, asking for 7 inserts at 2 and returns
    // 2. The count comes from the record, so the tree's own first column is not taken for an
    // inserted one.
    const int iAt = std::min(iColumn, iColumns);
    QStringList headings;
    for (int i = 0; i < iColumns; ++i)
        headings << pList->headerItem()->text(i);
    headings.insert(iAt, ToQt(sHeading));
    pRecord->m_iListColumns = iColumns + 1;
    pList->setColumnCount(static_cast<int>(headings.size()));
    pList->setHeaderLabels(headings);
    const Qt::Alignment alignment = iFormat == LVCFMT_RIGHT ? Qt::AlignRight
        : iFormat == LVCFMT_CENTER                          ? Qt::AlignHCenter
                                                            : Qt::AlignLeft;
    pList->headerItem()->setTextAlignment(iAt, alignment | Qt::AlignVCenter);
    // A negative width leaves the column at the width Qt gave it.
    if (iWidth >= 0)
        pList->setColumnWidth(iAt, iWidth);
    return iAt;
}

bool CListCtrl::DeleteColumn(int iColumn)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    CWindowRecord* pRecord = RecordOf(*this);
    if (pList == nullptr || iColumn < 0 || iColumn >= pRecord->m_iListColumns)
        return false;
    --pRecord->m_iListColumns;
    // Every row's first text is about to be replaced by its second, so no maximum holds any
    // longer.
    if (iColumn == 0)
        ForgetTextMaxima(*pRecord, 0);
    QStringList headings;
    for (int i = 0; i < pList->columnCount(); ++i) {
        if (i != iColumn)
            headings << pList->headerItem()->text(i);
    }
    // The texts move one column to the left before the column count shrinks, because shrinking
    // cuts off the last column. Deleting column 1 of 3 copies text 2 into 1, and the cut then
    // removes the spare copy.
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pItem = pList->topLevelItem(i);
        for (int c = iColumn; c + 1 < pList->columnCount(); ++c)
            pItem->setText(c, pItem->text(c + 1));
    }
    // The tree is held at one column even when the record's count has gone down to 0.
    pList->setColumnCount(std::max(1, static_cast<int>(headings.size())));
    pList->setHeaderLabels(headings);
    return true;
}

int CListCtrl::GetColumnWidth(int iColumn) const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    // The bound is the tree's column count, which can be 1 while the record still counts no
    // columns. An index out of range gives 0.
    return pList != nullptr && iColumn >= 0 && iColumn < pList->columnCount() ? pList->columnWidth(iColumn) : 0;
}

bool CListCtrl::SetColumnWidth(int iColumn, int iWidth)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    if (pList == nullptr || iColumn < 0 || iColumn >= pList->columnCount())
        return false;
    pList->setColumnWidth(iColumn, iWidth);
    return true;
}

int CListCtrl::InsertItem(int iItem, std::string_view sText)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    CWindowRecord* pRecord = RecordOf(*this);
    if (pList == nullptr || iItem < 0)
        return -1;
    const QString sItem = ToQt(sText);
    int iAt = std::min(iItem, pList->topLevelItemCount());
    // A sorted list picks the place by text and uses iItem only for the negative check above, so
    // callers must go on with the returned index rather than the one they asked for.
    if ((pRecord->m_dwStyle & LVS_SORTASCENDING) != 0) {
        iAt = SortedPlace(*pRecord, *pList, sItem);
        // No row above is greater, every row below has a greater maximum.
        pRecord->m_listTextMaxima.insert(pRecord->m_listTextMaxima.begin() + iAt, sItem);
    } else {
        // The rows from iAt on are about to move down by one, so their entries no longer match
        // their places.
        ForgetTextMaxima(*pRecord, iAt);
    }
    auto* pItem = new CListItem();
    pItem->setText(0, sItem);
    pItem->setData(0, kImageRole, 0);
    if ((pRecord->m_dwListExStyle & LVS_EX_CHECKBOXES) != 0)
        pItem->setCheckState(0, Qt::Unchecked);
    // The tree owns the row from here on. Text and check box were set before this, while the row
    // belonged to no view that had to be told.
    pList->insertTopLevelItem(iAt, pItem);
    ShowItemImage(*pRecord, pItem);
    return iAt;
}

int CListCtrl::InsertItem(int iItem, std::string_view sText, int iImage)
{
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = iItem;
    item.sText = std::string(sText);
    item.iImage = iImage;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    if (pItem == nullptr)
        return -1;
    // Without LVIF_TEXT the row starts with an empty text, and in a sorted list it is placed by
    // that empty text.
    const int iAt = InsertItem(pItem->iItem, (pItem->mask & LVIF_TEXT) != 0 ? pItem->sText : std::string());
    if (iAt < 0)
        return -1;
    // The other fields go to the row actually made, as a sorted list may have put it elsewhere
    // than pItem->iItem. The copy leaves the caller's item unchanged.
    LVITEM rest = *pItem;
    rest.iItem = iAt;
    rest.iSubItem = 0;
    // The text is already in place. Leaving the bit set would send it through SetItemText, which
    // forgets the maxima from this row on and would make the next sorted insert build them again.
    rest.mask &= ~LVIF_TEXT;
    SetItem(&rest);
    return iAt;
}

bool CListCtrl::SetItem(const LVITEM* pItem)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pRow = pItem != nullptr ? Item(pList, pItem->iItem) : nullptr;
    if (pRow == nullptr)
        return false;
    // The text goes first, and a column out of range ends the call before the image, data or state
    // is touched.
    if ((pItem->mask & LVIF_TEXT) != 0 && !SetItemText(pItem->iItem, pItem->iSubItem, pItem->sText))
        return false;
    // Image, data and state belong to the whole row, so for another column they are passed over
    // and the call still succeeds.
    if (pItem->iSubItem != 0)
        return true;
    if ((pItem->mask & LVIF_IMAGE) != 0) {
        pRow->setData(0, kImageRole, pItem->iImage);
        ShowItemImage(*RecordOf(*this), pRow);
    }
    if ((pItem->mask & LVIF_PARAM) != 0)
        SetItemData(pItem->iItem, static_cast<DWORD_PTR>(pItem->lParam));
    if ((pItem->mask & LVIF_STATE) != 0)
        SetItemState(pItem->iItem, pItem->state, pItem->stateMask);
    return true;
}

bool CListCtrl::GetItem(LVITEM* pItem) const
{
    // The row is looked up once: a sort reads every row this way.
    const QTreeWidgetItem* pRow = pItem != nullptr ? Item(WidgetAs<QTreeWidget>(*this), pItem->iItem) : nullptr;
    if (pRow == nullptr)
        return false;
    // Fills only the fields named in the mask and leaves the rest as they were. For the state, the
    // caller must also have set stateMask, which picks the bits that come back.
    if ((pItem->mask & LVIF_TEXT) != 0)
        pItem->sText = pItem->iSubItem >= 0 ? Utf8Of(pRow->text(pItem->iSubItem)) : std::string();
    if ((pItem->mask & LVIF_IMAGE) != 0)
        pItem->iImage = ImageOf(pRow);
    if ((pItem->mask & LVIF_PARAM) != 0)
        pItem->lParam = static_cast<LPARAM>(ItemDataOf(pRow));
    if ((pItem->mask & LVIF_STATE) != 0)
        pItem->state = GetItemState(pItem->iItem, pItem->stateMask);
    return true;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int iType)
{
    CWindowRecord* pRecord = RecordOf(*this);
    auto* pList = WidgetAs<QTreeWidget>(*this);
    if (pList == nullptr || (iType != LVSIL_NORMAL && iType != LVSIL_SMALL))
        return nullptr;
    // Must be read before the slot is overwritten. The pointer is to the record's one view for
    // this type, so it is good only until the next GetImageList or SetImageList for that type
    // attaches the view to another handle.
    CImageList* pPrevious = GetImageList(iType);
    const HIMAGELIST hNew = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
    pRecord->m_imageLists[iType] = hNew;
    // The rows draw only from the small list; a normal one is just kept for GetImageList.
    if (iType == LVSIL_SMALL) {
        int cx = 0;
        int cy = 0;
        if (ImageList_GetIconSize(hNew, &cx, &cy))
            pList->setIconSize(QSize(cx, cy));
        // The rows hold icons made from the former list, so each is made again from the new one. A
        // null list thereby clears them.
        for (int i = 0; i < pList->topLevelItemCount(); ++i)
            ShowItemImage(*pRecord, pList->topLevelItem(i));
    }
    return pPrevious;
}

CImageList* CListCtrl::GetImageList(int iType) const
{
    CWindowRecord* pRecord = RecordOf(*this);
    if (WidgetAs<QTreeWidget>(*this) == nullptr || (iType != LVSIL_NORMAL && iType != LVSIL_SMALL))
        return nullptr;
    // The record owns the view and lends it out, so callers must not delete it. No list set, or a
    // handle the view does not accept, gives null.
    CImageListView& view = pRecord->m_imageListViews[iType];
    view.Detach();
    return view.Attach(pRecord->m_imageLists[iType]) ? &view : nullptr;
}

bool CListCtrl::SetItemText(int iItem, int iSubItem, std::string_view sText)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pItem = Item(pList, iItem);
    if (pItem == nullptr || iSubItem < 0 || iSubItem >= std::max(1, pList->columnCount()))
        return false;
    // A new first text can change the running maximum of this row and of those below it. Texts in
    // other columns play no part in the sorted order.
    if (iSubItem == 0)
        ForgetTextMaxima(*RecordOf(*this), iItem);
    pItem->setText(iSubItem, ToQt(sText));
    return true;
}

std::string CListCtrl::GetItemText(int iItem, int iSubItem) const
{
    const QTreeWidgetItem* pItem = Item(WidgetAs<QTreeWidget>(*this), iItem);
    return pItem != nullptr && iSubItem >= 0 ? Utf8Of(pItem->text(iSubItem)) : std::string();
}

bool CListCtrl::SetItemData(int iItem, DWORD_PTR uiData)
{
    QTreeWidgetItem* pItem = Item(WidgetAs<QTreeWidget>(*this), iItem);
    if (pItem == nullptr)
        return false;
    SetItemDataOf(pItem, uiData);
    return true;
}

DWORD_PTR CListCtrl::GetItemData(int iItem) const
{
    const QTreeWidgetItem* pItem = Item(WidgetAs<QTreeWidget>(*this), iItem);
    // A missing row gives 0, the same as a row whose data was never set.
    return pItem != nullptr ? ItemDataOf(pItem) : 0;
}

bool CListCtrl::DeleteItem(int iItem)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pItem = Item(pList, iItem);
    CWindowRecord* pRecord = RecordOf(*this);
    if (pItem == nullptr)
        return false;
    // The notice goes out while the row still exists and carries its data, so the parent can
    // release what lParam refers to.
    NMLISTVIEW notice;
    notice.hdr.code = LVN_DELETEITEM;
    notice.iItem = iItem;
    notice.lParam = static_cast<LPARAM>(ItemDataOf(pItem));
    // Copied because the parent's handler may destroy this wrapper along with the window. After
    // the notice only locals are used.
    const HWND hWnd = m_hWnd;
    pRecord->NotifyParent(notice.hdr);
    // The parent may have destroyed the list meanwhile.
    pList = CWindowRecord::Find(hWnd) == pRecord ? pList : nullptr;
    // The parent may also have removed rows, so the index is checked against the count once more.
    if (pList == nullptr || iItem >= pList->topLevelItemCount())
        return false;
    ForgetTextMaxima(*pRecord, iItem);
    // Taking the item out hands its ownership to the caller, so it must be deleted here.
    delete pList->takeTopLevelItem(iItem);
    return true;
}

bool CListCtrl::DeleteAllItems()
{
    const int iCount = GetItemCount();
    // Goes from the last row to the first, so the indexes still to come do not shift, and the
    // parent gets a notice for each row. If a handler removes rows or the list itself, DeleteItem
    // fails and the loop stops with false.
    for (int i = iCount - 1; i >= 0; --i) {
        if (!DeleteItem(i))
            return false;
    }
    return iCount >= 0;
}

int CListCtrl::GetItemCount() const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    return pList != nullptr ? pList->topLevelItemCount() : 0;
}

int CListCtrl::GetNextItem(int iStart, UINT uiFlags) const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    if (pList == nullptr)
        return -1;
    // The search begins after iStart, so -1 begins at row 0 and 2 begins at row 3. With both flags
    // a row must be selected and focused; with neither, the next row is returned.
    for (int i = std::max(iStart + 1, 0); i < pList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pItem = pList->topLevelItem(i);
        if ((uiFlags & LVNI_SELECTED) != 0 && !pItem->isSelected())
            continue;
        if ((uiFlags & LVNI_FOCUSED) != 0 && pList->currentItem() != pItem)
            continue;
        return i;
    }
    return -1;
}

bool CListCtrl::SetItemState(int iItem, UINT uiState, UINT uiMask)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    // -1: every item.
    const int iFirst = iItem < 0 ? 0 : iItem;
    // On an empty list with iItem -1 the range is 0 to -1, so the loop does not run and the call
    // still returns true.
    const int iLast = iItem < 0 ? GetItemCount() - 1 : iItem;
    if (pList == nullptr || (iItem >= 0 && Item(pList, iItem) == nullptr))
        return false;
    for (int i = iFirst; i <= iLast; ++i) {
        QTreeWidgetItem* pItem = pList->topLevelItem(i);
        // Bits outside uiMask are left alone: a mask holding just LVIS_FOCUSED moves the focus
        // without touching the selection.
        if ((uiMask & LVIS_SELECTED) != 0) {
            const bool bSelect = (uiState & LVIS_SELECTED) != 0;
            // A single-selection list gives up its selected item first.
            if (bSelect && !pItem->isSelected() && pList->selectionMode() == QAbstractItemView::SingleSelection)
                pList->clearSelection();
            pItem->setSelected(bSelect);
        }
        // Focus can be given but not taken away here. NoUpdate is needed because making an item
        // current would otherwise change the selection too.
        if ((uiMask & LVIS_FOCUSED) != 0 && (uiState & LVIS_FOCUSED) != 0)
            pList->setCurrentItem(pItem, 0, QItemSelectionModel::NoUpdate);
        // State image 2 ticks the box, 1 unticks it; others leave it.
        const UINT uiImage = uiState & uiMask & LVIS_STATEIMAGEMASK;
        // Ticks are set only while the list shows boxes, since setting a check state on a row
        // would itself give it a box.
        if (uiImage == kStateImageTicked || uiImage == kStateImageUnticked) {
            if ((GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0)
                pItem->setCheckState(0, uiImage == kStateImageTicked ? Qt::Checked : Qt::Unchecked);
        }
    }
    return true;
}

UINT CListCtrl::GetItemState(int iItem, UINT uiMask) const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    // The cast is only for Item, which takes a non-const list; nothing is changed through it.
    const QTreeWidgetItem* pItem = Item(const_cast<QTreeWidget*>(pList), iItem);
    if (pItem == nullptr)
        return 0;
    UINT uiState = pItem->isSelected() ? LVIS_SELECTED : 0;
    if (pList->currentItem() == pItem)
        uiState |= LVIS_FOCUSED;
    if ((GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0)
        uiState |= pItem->checkState(0) == Qt::Checked ? kStateImageTicked : kStateImageUnticked;
    // The full state is put together first and then cut to the bits asked for, so a mask of 0
    // always gives 0.
    return uiState & uiMask;
}

int CListCtrl::GetSelectedCount() const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    return pList != nullptr ? static_cast<int>(pList->selectedItems().size()) : 0;
}

bool CListCtrl::EnsureVisible(int iItem, bool)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pItem = Item(pList, iItem);
    if (pItem == nullptr)
        return false;
    pList->scrollToItem(pItem);
    return true;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwExStyle)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    CWindowRecord* pRecord = RecordOf(*this);
    if (pList == nullptr)
        return 0;
    // The new style replaces the old one as a whole. To add one bit, a caller has to combine it
    // with GetExtendedStyle first.
    const DWORD dwPrevious = pRecord->m_dwListExStyle;
    pRecord->m_dwListExStyle = dwExStyle;
    // Full-row selection is what the tree view does anyway; grid lines
    // come from the style sheet-free item borders.
    pList->setAllColumnsShowFocus((dwExStyle & LVS_EX_FULLROWSELECT) != 0);
    // Rows that are there get their boxes unticked, or lose them.
    if (((dwPrevious ^ dwExStyle) & LVS_EX_CHECKBOXES) != 0) {
        // Reached only when the check box bit changes, so setting the same style again keeps the
        // ticks. An empty QVariant removes the box altogether, whereas Unchecked would still show
        // one.
        const bool bBoxes = (dwExStyle & LVS_EX_CHECKBOXES) != 0;
        for (int i = 0; i < pList->topLevelItemCount(); ++i) {
            QTreeWidgetItem* pItem = pList->topLevelItem(i);
            if (bBoxes)
                pItem->setCheckState(0, Qt::Unchecked);
            else
                pItem->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    return dwPrevious;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    return pRecord != nullptr ? pRecord->m_dwListExStyle : 0;
}

bool CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, LPARAM lParamSort)
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    if (pList == nullptr || pfnCompare == nullptr)
        return false;
    QTreeWidgetItem* pRoot = pList->invisibleRootItem();
    const int iCount = pRoot->childCount();
    // The compare function gets the rows' item data, not their indexes. Raw row pointers are held
    // until the end of the sort, so it must not add or delete rows.
    std::vector<std::pair<LPARAM, QTreeWidgetItem*>> rows;
    rows.reserve(static_cast<size_t>(iCount));
    // Ordering by rank needs every row to be a CListItem; a single foreign item sends the whole
    // list the slower way below.
    bool bOwnRows = true;
    for (int i = 0; i < iCount; ++i) {
        QTreeWidgetItem* pItem = pRoot->child(i);
        bOwnRows = bOwnRows && pItem->type() == CListItem::kType;
        rows.emplace_back(static_cast<LPARAM>(ItemDataOf(pItem)), pItem);
    }
    // Only a negative answer puts a ahead of b. Rows that compare equal keep their present order,
    // so sorting by one column and then by another leaves ties in the first order.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return pfnCompare(a.first, b.first, lParamSort) < 0;
    });
    // The rows are about to change places. The next sorted insert reads their texts afresh.
    ForgetTextMaxima(*RecordOf(*this), 0);
    // The model reorders its rows in place, in one layout change: selection,
    // focus and scroll position stay with their rows, which taking every row
    // out and back would lose.
    if (bOwnRows) {
        // Each row's rank is its place in the sorted vector, and CListItem's operator< lets
        // sortChildren follow it. For rows A, B, C sorted as C, A, B the ranks are C 0, A 1 and B
        // 2.
        for (int i = 0; i < iCount; ++i)
            static_cast<CListItem*>(rows[static_cast<size_t>(i)].second)->m_iRank = i;
        pRoot->sortChildren(0, Qt::AscendingOrder);
        for (const auto& row : rows)
            static_cast<CListItem*>(row.second)->m_iRank = -1;
    }
    // The model does not sort amid a change of its rows.
    bool bPlaced = true;
    // Compares the real order with the wanted one, which catches both a sort the model passed over
    // and a list with foreign rows that were never ranked.
    for (int i = 0; i < iCount && bPlaced; ++i)
        bPlaced = pRoot->child(i) == rows[static_cast<size_t>(i)].second;
    if (!bPlaced) {
        // The same rows are put back in sorted order. takeChildren gives up their ownership and
        // addTopLevelItems returns it, so no row is lost or freed, but selection and focus do not
        // survive this way.
        QList<QTreeWidgetItem*> items = pRoot->takeChildren();
        for (size_t i = 0; i < rows.size(); ++i)
            items[static_cast<qsizetype>(i)] = rows[i].second;
        pList->addTopLevelItems(items);
    }
    return true;
}

DWORD CDateTimeCtrl::GetTime(TLocalTime* pTime) const
{
    const auto* pEdit = WidgetAs<QDateTimeEdit>(*this);
    if (pEdit == nullptr || pTime == nullptr)
        return static_cast<DWORD>(-1);
    const QDateTime when = pEdit->dateTime();
    pTime->uiYear = static_cast<uint16_t>(when.date().year());
    pTime->uiMonth = static_cast<uint16_t>(when.date().month());
    pTime->uiDay = static_cast<uint16_t>(when.date().day());
    // Qt counts Monday as 1 to Sunday as 7. The remainder by 7 turns Sunday into 0 and leaves
    // Monday to Saturday as 1 to 6.
    pTime->uiDayOfWeek = static_cast<uint16_t>(when.date().dayOfWeek() % 7);
    pTime->uiHour = static_cast<uint16_t>(when.time().hour());
    pTime->uiMinute = static_cast<uint16_t>(when.time().minute());
    pTime->uiSecond = static_cast<uint16_t>(when.time().second());
    pTime->uiMilliseconds = 0;
    return GDT_VALID;
}

bool CDateTimeCtrl::SetTime(const TLocalTime* pTime)
{
    auto* pEdit = WidgetAs<QDateTimeEdit>(*this);
    if (pEdit == nullptr || pTime == nullptr)
        return false;
    // The day of the week and the milliseconds passed in are not read. An impossible date such as
    // 30 February is refused before the widget is touched.
    const QDate date(pTime->uiYear, pTime->uiMonth, pTime->uiDay);
    const QTime time(pTime->uiHour, pTime->uiMinute, pTime->uiSecond);
    if (!date.isValid() || !time.isValid())
        return false;
    // The program's own settings notify nobody.
    const QSignalBlocker blocker(pEdit);
    pEdit->setDateTime(QDateTime(date, time));
    return true;
}

bool CDateTimeCtrl::SetFormat(std::string_view sFormat)
{
    auto* pEdit = WidgetAs<QDateTimeEdit>(*this);
    if (pEdit == nullptr)
        return false;
    // The format is passed on as it stands, so it has to be written in the pattern letters
    // QDateTimeEdit understands.
    pEdit->setDisplayFormat(QString::fromUtf8(sFormat.data(), static_cast<qsizetype>(sFormat.size())));
    return true;
}

bool CDateTimeCtrl::SetRange(const TLocalTime* pMin, const TLocalTime* pMax)
{
    auto* pEdit = WidgetAs<QDateTimeEdit>(*this);
    if (pEdit == nullptr)
        return false;
    const auto toQt = [](const TLocalTime& time) {
        return QDateTime(QDate(time.uiYear, time.uiMonth, time.uiDay), QTime(time.uiHour, time.uiMinute, time.uiSecond));
    };
    // A null bound opens that side as far as these fixed dates, so a call with one null also drops
    // an earlier limit there. Equal bounds are accepted; reversed ones are refused and leave the
    // old range.
    const QDateTime from = pMin != nullptr ? toQt(*pMin) : QDateTime(QDate(1752, 9, 14), QTime(0, 0));
    const QDateTime to = pMax != nullptr ? toQt(*pMax) : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    if (!from.isValid() || !to.isValid() || to < from)
        return false;
    // Qt moves a value outside the new range into it. The blocker keeps that from looking like a
    // change by the user.
    const QSignalBlocker blocker(pEdit);
    pEdit->setDateTimeRange(from, to);
    return true;
}

namespace {

// From the viewport's coordinates to the list's client coordinates.
RECT ListRect(const QTreeWidget& list, const QRect& viewportRect)
{
    // Qt measures rows from the viewport, which starts below the header. If the viewport starts at
    // y 24 in the list, a row at viewport y 0 comes out at 24. HitTest maps the other way.
    return FromQRect(viewportRect.translated(list.viewport()->mapTo(&list, QPoint(0, 0))));
}

} // namespace

bool CListCtrl::GetItemRect(int iItem, RECT* pRect, int iCode) const
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pItem = Item(pList, iItem);
    if (pItem == nullptr || pRect == nullptr)
        return false;
    QRect row = pList->visualItemRect(pItem);
    // The bounds run over all columns, including those scrolled out of sight: with the header
    // scrolled by 30 and 200 long, the row starts at -30 and is 200 wide. Other codes give the
    // cell of column 0 only.
    if (iCode == LVIR_BOUNDS) {
        row.setLeft(-pList->header()->offset());
        row.setWidth(pList->header()->length());
    } else {
        row = pList->visualRect(pList->indexFromItem(pItem, 0));
    }
    *pRect = ListRect(*pList, row);
    return true;
}

bool CListCtrl::GetSubItemRect(int iItem, int iSubItem, int iCode, RECT& rect) const
{
    auto* pList = WidgetAs<QTreeWidget>(*this);
    QTreeWidgetItem* pItem = Item(pList, iItem);
    if (pItem == nullptr || iSubItem < 0 || iSubItem >= std::max(1, pList->columnCount()))
        return false;
    // For column 0 the bounds mean the whole row, not its first cell. Other columns, and other
    // codes, get the cell itself.
    if (iSubItem == 0 && iCode == LVIR_BOUNDS)
        return GetItemRect(iItem, &rect, LVIR_BOUNDS);
    rect = ListRect(*pList, pList->visualRect(pList->indexFromItem(pItem, iSubItem)));
    return true;
}

int CListCtrl::HitTest(POINT point, UINT* pFlags) const
{
    const auto* pList = WidgetAs<QTreeWidget>(*this);
    if (pList == nullptr) {
        if (pFlags != nullptr)
            *pFlags = LVHT_NOWHERE;
        return -1;
    }
    const QPoint inViewport = pList->viewport()->mapFrom(pList, QPoint(point.x, point.y));
    const QModelIndex index = pList->indexAt(inViewport);
    // The row number of a valid index is the item index, as the list's rows are all top-level
    // items. A hit in column 0 is reported as on the label and in other columns as on the item.
    const int iItem = index.isValid() ? index.row() : -1;
    if (pFlags != nullptr)
        *pFlags = iItem < 0 ? LVHT_NOWHERE : index.column() == 0 ? LVHT_ONITEMLABEL : LVHT_ONITEM;
    return iItem;
}

CWnd* CListCtrl::GetHeaderCtrl() const
{
    // The header is looked up as the child window with id 0, and it is not given out while the
    // record is still marked as being created.
    const CWindowRecord* pRecord = CWindowRecord::Find(m_hWnd);
    if (pRecord == nullptr || pRecord->m_bCreating)
        return nullptr;
    return GetDlgItem(0);
}

int CHeaderCtrl::GetItemCount() const
{
    const auto* pView = WidgetAs<QHeaderView>(*this);
    // A missing header gives -1, unlike CListCtrl::GetItemCount, which gives 0 for a missing list.
    return pView != nullptr ? pView->count() : -1;
}

bool CHeaderCtrl::GetItemText(int iItem, std::string& sText) const
{
    // On failure sText keeps what the caller had in it.
    const auto* pView = WidgetAs<QHeaderView>(*this);
    if (pView == nullptr || pView->model() == nullptr || iItem < 0 || iItem >= pView->count())
        return false;
    sText = pView->model()->headerData(iItem, pView->orientation()).toString().toStdString();
    return true;
}

bool CHeaderCtrl::SetItemText(int iItem, std::string_view sText)
{
    auto* pView = WidgetAs<QHeaderView>(*this);
    if (pView == nullptr || pView->model() == nullptr || iItem < 0 || iItem >= pView->count())
        return false;
    return pView->model()->setHeaderData(iItem, pView->orientation(), ToQt(sText));
}

void CSliderCtrl::SetRange(int iMin, int iMax, bool)
{
    if (auto* pSlider = WidgetAs<QSlider>(*this)) {
        // A narrower range can move the position into it, which would otherwise be signalled like
        // a move by the user.
        const QSignalBlocker blocker(pSlider);
        pSlider->setRange(iMin, iMax);
    }
}

void CSliderCtrl::GetRange(int& iMin, int& iMax) const
{
    const auto* pSlider = WidgetAs<QSlider>(*this);
    iMin = pSlider != nullptr ? pSlider->minimum() : 0;
    iMax = pSlider != nullptr ? pSlider->maximum() : 0;
}

void CSliderCtrl::SetPos(int iPos)
{
    // The program's own moves notify nobody.
    if (auto* pSlider = WidgetAs<QSlider>(*this)) {
        const QSignalBlocker blocker(pSlider);
        pSlider->setValue(iPos);
    }
}

int CSliderCtrl::GetPos() const
{
    const auto* pSlider = WidgetAs<QSlider>(*this);
    return pSlider != nullptr ? pSlider->value() : 0;
}

void CSliderCtrl::SetPageSize(int iSize)
{
    if (auto* pSlider = WidgetAs<QSlider>(*this))
        pSlider->setPageStep(iSize);
}

void CSliderCtrl::SetLineSize(int iSize)
{
    if (auto* pSlider = WidgetAs<QSlider>(*this))
        pSlider->setSingleStep(iSize);
}

void CProgressCtrl::SetRange32(int iLower, int iUpper)
{
    if (auto* pBar = WidgetAs<QProgressBar>(*this))
        pBar->setRange(iLower, iUpper);
}

int CProgressCtrl::SetPos(int iPos)
{
    auto* pBar = WidgetAs<QProgressBar>(*this);
    if (pBar == nullptr)
        return 0;
    const int iPrevious = pBar->value();
    // Clamped here because QProgressBar ignores a value outside its range, which would leave the
    // bar where it was instead of at its end.
    pBar->setValue(std::clamp(iPos, pBar->minimum(), pBar->maximum()));
    return iPrevious;
}

int CProgressCtrl::GetPos() const
{
    const auto* pBar = WidgetAs<QProgressBar>(*this);
    return pBar != nullptr ? pBar->value() : 0;
}

int CProgressCtrl::SetStep(int iStep)
{
    CWindowRecord* pRecord = RecordOf(*this);
    // Qt's bar has no step of its own, so it is kept in the record for StepIt. Returns the step
    // that was set before.
    return pRecord != nullptr ? std::exchange(pRecord->m_iProgressStep, iStep) : 0;
}

int CProgressCtrl::StepIt()
{
    auto* pBar = WidgetAs<QProgressBar>(*this);
    const CWindowRecord* pRecord = RecordOf(*this);
    if (pBar == nullptr)
        return 0;
    const int iPrevious = pBar->value();
    // Past the end it starts again from the beginning.
    int iNext = iPrevious + pRecord->m_iProgressStep;
    // In a range of 0 to 100, a bar at 95 with step 10 reaches 105 and goes on at 5, while 90
    // reaches 100 exactly and stays there until the next step. The clamp below holds steps longer
    // than the range, and negative ones, inside it.
    if (iNext > pBar->maximum())
        iNext = pBar->minimum() + (iNext - pBar->maximum());
    pBar->setValue(std::clamp(iNext, pBar->minimum(), pBar->maximum()));
    return iPrevious;
}

int CTabCtrl::InsertItem(int iItem, std::string_view sText)
{
    auto* pTabs = WidgetAs<QTabBar>(*this);
    if (pTabs == nullptr || iItem < 0)
        return -1;
    // The first tab added becomes the current one, and Qt would signal that as a change of tab.
    const QSignalBlocker blocker(pTabs);
    return pTabs->insertTab(std::min(iItem, pTabs->count()), ToQt(sText));
}

bool CTabCtrl::DeleteItem(int iItem)
{
    auto* pTabs = WidgetAs<QTabBar>(*this);
    if (pTabs == nullptr || iItem < 0 || iItem >= pTabs->count())
        return false;
    // Removing the current tab makes Qt select another, which the blocker keeps silent. A caller
    // that depends on the selection has to read it again.
    const QSignalBlocker blocker(pTabs);
    pTabs->removeTab(iItem);
    return true;
}

int CTabCtrl::GetItemCount() const
{
    const auto* pTabs = WidgetAs<QTabBar>(*this);
    return pTabs != nullptr ? pTabs->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    const auto* pTabs = WidgetAs<QTabBar>(*this);
    return pTabs != nullptr ? pTabs->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int iItem)
{
    auto* pTabs = WidgetAs<QTabBar>(*this);
    if (pTabs == nullptr || iItem < 0 || iItem >= pTabs->count())
        return -1;
    // Only the program's own selection is silenced; the user's clicks still signal. The tab
    // selected before is returned.
    const QSignalBlocker blocker(pTabs);
    const int iPrevious = pTabs->currentIndex();
    pTabs->setCurrentIndex(iItem);
    return iPrevious;
}

namespace {

// Marks a label as a part and holds its number. Labels without it are not counted as parts.
constexpr const char* kPartProperty = "zd_part";
// The icon a part shows, and its text meanwhile.
constexpr const char* kIconProperty = "zd_icon";
constexpr const char* kIconTextProperty = "zd_icon_text";

// The bar's parts in order: labels of its own, numbered, since they lie
// under the bar's child windows and so out of the children's order.
QList<QLabel*> PartLabels(const QWidget* pBar)
{
    QList<QLabel*> labels;
    for (QLabel* pLabel : pBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (pLabel->property(kPartProperty).isValid())
            labels.append(pLabel);
    }
    // Each new part is lowered beneath the earlier ones, so three parts made in turn would be
    // found as 2, 1, 0. The stored number gives the true order.
    std::sort(labels.begin(), labels.end(), [](const QLabel* pLeft, const QLabel* pRight) {
        return pLeft->property(kPartProperty).toInt() < pRight->property(kPartProperty).toInt();
    });
    return labels;
}

} // namespace

bool CStatusBarCtrl::SetParts(int iParts, const int* pRightEdges)
{
    CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr || iParts < 1 || iParts > 256 || pRightEdges == nullptr)
        return false;
    QWidget* pBar = pRecord->m_pWidget;
    QList<QLabel*> labels = PartLabels(pBar);
    // Parts go from the end, so the numbers stay 0 to n-1 without gaps. Parts that remain keep
    // their text and icon and are only moved.
    while (labels.size() > iParts)
        delete labels.takeLast();
    int iLeft = 0;
    for (int i = 0; i < iParts; ++i) {
        if (i >= labels.size()) {
            auto* pLabel = new QLabel(pBar);
            pLabel->setTextFormat(Qt::PlainText);
            pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pLabel->setProperty(kPartProperty, i);
            // The parts are the bar's own drawing: child windows lie over them.
            pLabel->lower();
            pLabel->show();
            labels.append(pLabel);
        }
        // A negative edge means the bar's right end. On a bar 400 wide, edges of 100, 250 and -1
        // give parts from 0 to 100, 100 to 250 and 250 to 400. The width is read now, so after the
        // bar is resized the parts have to be set again.
        const int iRight = pRightEdges[i] < 0 ? pBar->width() : pRightEdges[i];
        labels[i]->setGeometry(iLeft, 0, std::max(0, iRight - iLeft), pBar->height());
        iLeft = iRight;
    }
    return true;
}

bool CStatusBarCtrl::SetText(std::string_view sText, int iPart, int)
{
    CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return false;
    QList<QLabel*> labels = PartLabels(pRecord->m_pWidget);
    // Text for part 0 of a bar without parts first makes one part over the whole width. Other part
    // numbers fail until SetParts has made them.
    if (labels.isEmpty() && iPart == 0) {
        const int iWhole = -1;
        SetParts(1, &iWhole);
        labels = PartLabels(pRecord->m_pWidget);
    }
    if (iPart < 0 || iPart >= labels.size())
        return false;
    // Setting the label's text would wipe out the icon it shows, so the text is put aside; GetText
    // reads it from there and SetIcon brings it back.
    if (labels[iPart]->property(kIconProperty).isValid())
        labels[iPart]->setProperty(kIconTextProperty, ToQt(sText));
    else
        labels[iPart]->setText(ToQt(sText));
    return true;
}

int CStatusBarCtrl::GetParts(int iParts, int* pRightEdges) const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return 0;
    const QList<QLabel*> labels = PartLabels(pRecord->m_pWidget);
    // Fills no more than iParts edges but returns the full number of parts, so a caller can pass
    // null first to learn how many there are. QRect's right() is the last pixel inside, hence the
    // 1: a part 100 wide at 0 has right() 99 and edge 100.
    for (int i = 0; pRightEdges != nullptr && i < iParts && i < labels.size(); ++i)
        pRightEdges[i] = labels[i]->geometry().right() + 1;
    return static_cast<int>(labels.size());
}

std::string CStatusBarCtrl::GetText(int iPart) const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return {};
    const QList<QLabel*> labels = PartLabels(pRecord->m_pWidget);
    if (iPart < 0 || iPart >= labels.size())
        return {};
    const QLabel& label = *labels[iPart];
    return (label.property(kIconProperty).isValid() ? label.property(kIconTextProperty).toString() : label.text())
        .toStdString();
}

bool CStatusBarCtrl::SetIcon(int iPart, HICON hIcon)
{
    const CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return false;
    const QList<QLabel*> labels = PartLabels(pRecord->m_pWidget);
    const auto pData = FindGdiObject<TIconData>(hIcon);
    // A null handle is allowed and takes the icon away; a handle that belongs to no known icon is
    // refused.
    if (iPart < 0 || iPart >= labels.size() || (hIcon != nullptr && pData == nullptr))
        return false;
    // A label shows a picture or a text: the text is kept aside meanwhile.
    QLabel& label = *labels[iPart];
    if (pData != nullptr) {
        // Saves the text only when no icon is shown yet. When one icon replaces another, the label
        // has no text of its own and saving it would lose the text put aside.
        if (!label.property(kIconProperty).isValid())
            label.setProperty(kIconTextProperty, label.text());
        label.setPixmap(QPixmap::fromImage(pData->image));
        // The handle is kept so that GetIcon can return it, and its presence is also the sign that
        // the part shows an icon. The picture itself is copied into the label.
        label.setProperty(kIconProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
    } else if (label.property(kIconProperty).isValid()) {
        label.setProperty(kIconProperty, QVariant());
        label.setText(label.property(kIconTextProperty).toString());
    }
    return true;
}

HICON CStatusBarCtrl::GetIcon(int iPart) const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return nullptr;
    const QList<QLabel*> labels = PartLabels(pRecord->m_pWidget);
    // A part without an icon has no such property, which reads as 0 and so gives a null handle.
    return iPart >= 0 && iPart < labels.size()
        ? reinterpret_cast<HICON>(labels[iPart]->property(kIconProperty).value<quintptr>())
        : nullptr;
}

namespace {

// The filter is found by this object name and then cast to CTipFilter, so no other direct child of
// a tool may carry it.
constexpr const char* kTipFilterName = "zd_tip_filter";

// The shown tip takes its control's colours and wrapping width; Qt's own
// tips share one label, so it is styled each time it shows.
void StyleShownTip(const CWindowRecord& tips)
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        auto* pLabel = qobject_cast<QLabel*>(pWidget);
        // Qt's tip label is a private class, so it can be recognised only by its class name among
        // the top-level widgets.
        if (pLabel == nullptr || !pLabel->inherits("QTipLabel") || !pLabel->isVisible())
            continue;
        // Starts from Qt's tip palette rather than the label's present one, so colours set for
        // another control's tip do not linger.
        QPalette palette = QToolTip::palette();
        if (tips.m_tipBkColour) {
            palette.setColor(QPalette::ToolTipBase, ToQColor(*tips.m_tipBkColour));
            palette.setColor(QPalette::Window, ToQColor(*tips.m_tipBkColour));
        }
        if (tips.m_tipTextColour) {
            palette.setColor(QPalette::ToolTipText, ToQColor(*tips.m_tipTextColour));
            palette.setColor(QPalette::WindowText, ToQColor(*tips.m_tipTextColour));
        }
        pLabel->setPalette(palette);
        // A negative width means no limit, and tips narrower than the limit keep their size. Word
        // wrap has to be on before heightForWidth is asked, or the height would not allow for the
        // extra lines.
        if (tips.m_iMaxTipWidth >= 0 && pLabel->width() > tips.m_iMaxTipWidth) {
            pLabel->setWordWrap(true);
            pLabel->resize(tips.m_iMaxTipWidth, pLabel->heightForWidth(tips.m_iMaxTipWidth));
        }
    }
}

// Shows a tool's tip on the widget's tool-tip event, styled by the tooltip
// control that owns the tool.
class CTipFilter : public QObject
{
public:
    // The tool is the filter's parent: it deletes the filter when it goes, and Reactivate finds it
    // again through parent().
    CTipFilter(QWidget& tool, HWND hTips)
        : QObject(&tool)
        , m_hTips(hTips)
    {
        setObjectName(kTipFilterName);
        tool.installEventFilter(this);
    }

    // Kept as a handle and looked up at each event, so a tooltip control destroyed before its
    // tools is noticed and the event goes on to Qt.
    HWND m_hTips;
    bool m_bTextRequest = false;

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::ToolTip)
            return false;
        CWindowRecord* pTips = CWindowRecord::Find(m_hTips);
        if (pTips == nullptr)
            return false;
        // True ends the event here. A text request tool ends it even when the owner gives no text,
        // while a plain tool without text lets Qt go on with it.
        return Show(*pTips, *static_cast<QWidget*>(pWatched), static_cast<QHelpEvent*>(pEvent)->globalPos())
            || m_bTextRequest;
    }

    // Deactivation hides this tool's shown tip; activation shows it again
    // with the text asked anew, so a shown tip takes a changed text.
    void Deactivate()
    {
        m_bShowAgain = IsShown();
        if (m_bShowAgain)
            QToolTip::hideText();
    }
    void Reactivate(CWindowRecord& tips)
    {
        // The mark is cleared as it is read, so one deactivation brings the tip back at most once,
        // and a tip that was not showing stays hidden.
        if (!std::exchange(m_bShowAgain, false))
            return;
        // At the pointer while it is over the tool (a list's tip changes by
        // row), else where it showed.
        auto& tool = *static_cast<QWidget*>(parent());
        const QPoint pointer = QCursor::pos();
        Show(tips, tool, tool.rect().contains(tool.mapFromGlobal(pointer)) ? pointer : m_shownAt);
    }

private:
    QString m_sShown;
    QPoint m_shownAt;
    bool m_bShowAgain = false;

    // Qt's shared tip does not say which tool it belongs to, so the tip counts as this tool's when
    // it shows the text last shown here.
    bool IsShown() const { return !m_sShown.isEmpty() && QToolTip::isVisible() && QToolTip::text() == m_sShown; }

    bool Show(CWindowRecord& tips, QWidget& tool, QPoint globalPos)
    {
        const QString sText = m_bTextRequest ? RequestText(tips, tool) : tool.toolTip();
        // Stored before the empty check, so after an empty answer IsShown no longer takes an older
        // text for this tool's.
        m_sShown = sText;
        m_shownAt = globalPos;
        if (sText.isEmpty())
            return false;
        QToolTip::showText(globalPos, sText, &tool);
        StyleShownTip(tips);
        return true;
    }

    static QString RequestText(CWindowRecord& tips, QWidget& tool)
    {
        const CWindowRecord* pTool = CWindowRecord::FromWidget(&tool);
        CWindowRecord* pOwner = CWindowRecord::Find(tips.m_hOwner);
        // Activate silences plain tools by clearing their widget's tip. A request tool has no text
        // there to clear, so the switch has to be checked here.
        if (!tips.m_bToolsActive || pTool == nullptr || pOwner == nullptr)
            return {};
        NMTTDISPINFO info;
        info.hdr.hwndFrom = tips.m_hWnd;
        info.hdr.idFrom = pTool->m_hWnd;
        info.hdr.code = TTN_NEEDTEXT;
        info.uFlags = TTF_IDISHWND;
        // The owner fills in info before Send returns. Its text is read as UTF-8 and copied at
        // once, so the owner's buffer need not last beyond this function; a null pointer means no
        // tip.
        pOwner->Send(WM_NOTIFY, pTool->m_hWnd, reinterpret_cast<LPARAM>(&info), nullptr, nullptr);
        return info.lpszText != nullptr ? QString::fromUtf8(info.lpszText) : QString();
    }
};

QObject* TipFilterOf(QWidget& tool)
{
    // Searches by name because CTipFilter has no Q_OBJECT and findChild cannot look for its type.
    // Null when the widget is not a tool.
    return tool.findChild<QObject*>(kTipFilterName, Qt::FindDirectChildrenOnly);
}

} // namespace

bool CToolTipCtrl::Create(CWnd* pParent, DWORD dwStyle)
{
    return CreateEx(WS_EX_TOPMOST, "tooltips_class32", "", WS_POPUP | dwStyle, RECT {}, pParent, 0);
}

bool CToolTipCtrl::AddTool(CWnd* pWnd, std::string_view sText)
{
    CWindowRecord* pRecord = RecordOf(*this);
    CWindowRecord* pTool = pWnd != nullptr ? CWindowRecord::Find(pWnd->m_hWnd) : nullptr;
    if (pRecord == nullptr || pTool == nullptr)
        return false;
    // The text is kept even while the control is inactive and the widget's own tip stays empty;
    // Activate puts it there later. Adding a tool again replaces its text.
    pRecord->m_tools[pTool->m_hWnd] = std::string(sText);
    pTool->m_pWidget->setToolTip(pRecord->m_bToolsActive ? ToQt(sText) : QString());
    // A widget has one filter at most. A second tooltip control that adds the same widget takes
    // the filter over, and its colours and width apply from then on.
    if (QObject* pFilter = TipFilterOf(*pTool->m_pWidget))
        static_cast<CTipFilter*>(pFilter)->m_hTips = m_hWnd;
    else
        new CTipFilter(*pTool->m_pWidget, m_hWnd);
    return true;
}

bool CToolTipCtrl::AddTextRequestTool(CWnd* pWnd)
{
    // Once AddTool has succeeded, the tool's record and its filter exist, so the lookups below
    // need no checks. The flag lasts until DelTool deletes the filter; a later AddTool does not
    // clear it.
    if (!AddTool(pWnd, {}))
        return false;
    QWidget* pTool = CWindowRecord::Find(pWnd->m_hWnd)->m_pWidget;
    static_cast<CTipFilter*>(TipFilterOf(*pTool))->m_bTextRequest = true;
    return true;
}

void CToolTipCtrl::UpdateTipText(std::string_view sText, CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(*this);
    // Changes only tools already added, and otherwise does nothing. A tip on screen keeps its old
    // text until it is shown anew.
    if (pRecord != nullptr && pWnd != nullptr && pRecord->m_tools.count(pWnd->m_hWnd) != 0)
        AddTool(pWnd, sText);
}

void CToolTipCtrl::Pop()
{
    // Qt has a single tip, so this hides whichever is showing, whatever tool it belongs to.
    QToolTip::hideText();
}

void CToolTipCtrl::DelTool(CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(*this);
    CWindowRecord* pTool = pWnd != nullptr ? CWindowRecord::Find(pWnd->m_hWnd) : nullptr;
    if (pRecord == nullptr || pTool == nullptr)
        return;
    pRecord->m_tools.erase(pTool->m_hWnd);
    pTool->m_pWidget->setToolTip(QString());
    // Deleting the filter also takes it off the widget's events; with no filter the delete does
    // nothing.
    delete TipFilterOf(*pTool->m_pWidget);
}

void CToolTipCtrl::Activate(bool bActivate)
{
    CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return;
    // Set before any filter runs, as RequestText gives no text while the control is inactive.
    pRecord->m_bToolsActive = bActivate;
    // The filters are gathered first, since showing a tip again can run the owner's code, which
    // may add or remove tools and so upset a loop over m_tools. A QPointer turns null when its
    // filter is deleted meanwhile.
    std::vector<QPointer<CTipFilter>> filters;
    for (const auto& [hTool, sText] : pRecord->m_tools) {
        CWindowRecord* pTool = CWindowRecord::Find(hTool);
        if (pTool == nullptr)
            continue;
        // The widgets get their texts back before Reactivate runs, which reads a plain tool's text
        // from the widget.
        pTool->m_pWidget->setToolTip(bActivate ? ToQt(sText) : QString());
        if (QObject* pFilter = TipFilterOf(*pTool->m_pWidget))
            filters.emplace_back(static_cast<CTipFilter*>(pFilter));
    }
    // A text request goes to the owner, which may change the tools.
    const HWND hTips = m_hWnd;
    for (const QPointer<CTipFilter>& pFilter : filters) {
        // Looked up for each filter, because the owner may have destroyed the tooltip control
        // while answering the one before.
        pRecord = CWindowRecord::Find(hTips);
        if (pFilter.isNull() || pRecord == nullptr)
            continue;
        if (bActivate)
            pFilter->Reactivate(*pRecord);
        else
            pFilter->Deactivate();
    }
}

void CToolTipCtrl::SetTipBkColor(COLORREF colour)
{
    if (CWindowRecord* pRecord = RecordOf(*this))
        pRecord->m_tipBkColour = colour;
}

void CToolTipCtrl::SetTipTextColor(COLORREF colour)
{
    if (CWindowRecord* pRecord = RecordOf(*this))
        pRecord->m_tipTextColour = colour;
}

COLORREF CToolTipCtrl::GetTipBkColor() const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    // Until a colour is set, the system's tip colour is returned.
    return pRecord != nullptr && pRecord->m_tipBkColour ? *pRecord->m_tipBkColour : GetSysColor(COLOR_INFOBK);
}

COLORREF CToolTipCtrl::GetTipTextColor() const
{
    const CWindowRecord* pRecord = RecordOf(*this);
    return pRecord != nullptr && pRecord->m_tipTextColour ? *pRecord->m_tipTextColour
                                                          : GetSysColor(COLOR_INFOTEXT);
}

int CToolTipCtrl::SetMaxTipWidth(int iWidth)
{
    CWindowRecord* pRecord = RecordOf(*this);
    if (pRecord == nullptr)
        return -1;
    // Any negative width is stored as -1, meaning no limit. Returns the former width, so -1 can
    // mean either no limit or no control.
    return std::exchange(pRecord->m_iMaxTipWidth, iWidth < 0 ? -1 : iWidth);
}

// Nothing needs relaying, since CTipFilter receives each tool's tool-tip event from Qt directly.
void CToolTipCtrl::RelayEvent(const MSG*)
{
}

} // namespace Zeq::Platform

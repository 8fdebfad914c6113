/*
 * Carries out the operations of the button, static, edit, combo box and list box classes on the Qt
 * widget behind each window handle. An operation casts the widget to the type it needs, and does
 * nothing or returns an error value when the cast fails, so it can be called on an object without
 * a fitting window. Edits branch between the single-line and the multi-line widget. Combo and list
 * boxes share their item operations through a small view object, built afresh for each call, whose
 * validity has to be tested before the items are reached. Most positions, lengths and indices are
 * checked or clamped here before Qt sees them.
 */
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/ui/StandardControls.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// A combo box or a list box, through the same few operations.
class CItemView
{
public:
    // A widget is a combo box, a list widget or neither, so at most one pointer is set. The view
    // holds no state between calls and does not own the widget.
    explicit CItemView(const CWnd& wnd)
        : m_pCombo(WidgetAs<QComboBox>(wnd))
        , m_pList(WidgetAs<QListWidget>(wnd))
    {
        const CWindowRecord* pRecord = CWindowRecord::Find(wnd.m_hWnd);
        const DWORD dwStyle = pRecord != nullptr ? pRecord->m_dwStyle : 0;
        // Each sort flag is tested only for its own kind of box, because the same bit has another
        // meaning in the other's style.
        m_bSorted = (m_pCombo != nullptr && (dwStyle & CBS_SORT) != 0)
            || (m_pList != nullptr && (dwStyle & LBS_SORT) != 0);
    }
    // Must be true before the item operations are used: they take a missing combo box to mean that
    // the list is there, and would go through a null pointer.
    bool Valid() const { return m_pCombo != nullptr || m_pList != nullptr; }
    bool Sorted() const { return m_bSorted; }
    int Count() const { return m_pCombo != nullptr ? m_pCombo->count() : m_pList->count(); }
    QString Text(int i) const { return m_pCombo != nullptr ? m_pCombo->itemText(i) : m_pList->item(i)->text(); }
    void Insert(int i, const QString& sText)
    {
        if (m_pCombo != nullptr)
            m_pCombo->insertItem(i, sText);
        else
            m_pList->insertItem(i, sText);
    }
    void Remove(int i)
    {
        if (m_pCombo != nullptr)
            m_pCombo->removeItem(i);
        else
            delete m_pList->takeItem(i);
    }
    void Clear()
    {
        if (m_pCombo != nullptr)
            m_pCombo->clear();
        else
            m_pList->clear();
    }
    // For a list this is the selected row and not Qt's current row, since a list can have a
    // current row with nothing selected. Without a selection the answer is -1 for both kinds of
    // box.
    int Current() const
    {
        if (m_pCombo != nullptr)
            return m_pCombo->currentIndex();
        const QList<QListWidgetItem*> selected = m_pList->selectedItems();
        return selected.isEmpty() ? -1 : m_pList->row(selected.first());
    }
    void SetCurrent(int i)
    {
        if (m_pCombo != nullptr) {
            m_pCombo->setCurrentIndex(i);
            return;
        }
        // The program's own choices notify nobody, as with the system's boxes.
        const QSignalBlocker blocker(m_pList);
        // The old selection goes first, so that -1 leaves the list with none.
        m_pList->clearSelection();
        if (i >= 0) {
            // Moving the current row alone does not settle the selection in each selection mode.
            // The item is also selected outright, because Current reads the selection.
            m_pList->setCurrentRow(i);
            m_pList->item(i)->setSelected(true);
        }
    }
    void SetData(int i, uintptr_t uiData)
    {
        // Stored as a 64-bit number, wide enough for a pointer, and read back by Data in the same
        // form. Both kinds of box keep it under the user role, which is the combo box's default.
        const QVariant value = QVariant::fromValue<qulonglong>(uiData);
        if (m_pCombo != nullptr)
            m_pCombo->setItemData(i, value);
        else
            m_pList->item(i)->setData(Qt::UserRole, value);
    }
    uintptr_t Data(int i) const
    {
        const QVariant value = m_pCombo != nullptr ? m_pCombo->itemData(i) : m_pList->item(i)->data(Qt::UserRole);
        // An item that was never given data holds an invalid value, which converts to 0.
        return static_cast<uintptr_t>(value.toULongLong());
    }
    // Null for a combo box, which lets the list box operations turn away the wrong kind of widget.
    QListWidget* List() const { return m_pList; }

private:
    QComboBox* m_pCombo;
    QListWidget* m_pList;
    bool m_bSorted = false;
};

} // namespace

namespace {

// A missing widget or one that is not a button counts as unchecked, so callers need no test of
// their own.
int ButtonCheck(const QWidget* pWidget)
{
    const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget);
    if (pButton == nullptr)
        return BST_UNCHECKED;
    // The half-checked state is asked for first, because Qt's isChecked is true for it as well and
    // would report it as fully checked.
    if (const auto* pCheck = qobject_cast<const QCheckBox*>(pButton); pCheck != nullptr)
        return pCheck->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
            : pCheck->isChecked()                          ? BST_CHECKED
                                                           : BST_UNCHECKED;
    return pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Returns false only when there is no button to set.
bool SetButtonCheck(QWidget* pWidget, int iCheck)
{
    auto* pButton = qobject_cast<QAbstractButton*>(pWidget);
    if (pButton == nullptr)
        return false;
    // Only a check box can show the third state. For another button BST_INDETERMINATE falls
    // through and unchecks it, as the test below is for BST_CHECKED alone.
    if (auto* pCheck = qobject_cast<QCheckBox*>(pButton); pCheck != nullptr && iCheck == BST_INDETERMINATE) {
        pCheck->setCheckState(Qt::PartiallyChecked);
        return true;
    }
    // Qt ignores setChecked on a button that is not checkable, so this has to come first.
    pButton->setCheckable(true);
    pButton->setChecked(iCheck == BST_CHECKED);
    return true;
}

// Returns null when the dialog has no record or no child has the id; the two check helpers accept
// that.
QWidget* DialogItem(const CWnd& dialog, UINT uiId)
{
    const CWindowRecord* pDialog = CWindowRecord::Find(dialog.m_hWnd);
    const CWindowRecord* pItem = pDialog != nullptr ? pDialog->FindChild(uiId) : nullptr;
    return pItem != nullptr ? pItem->m_pWidget : nullptr;
}

} // namespace

int IsDlgButtonChecked(const CWnd& dialog, UINT uiId)
{
    return ButtonCheck(DialogItem(dialog, uiId));
}

bool CheckDlgButton(CWnd& dialog, UINT uiId, int iCheck)
{
    return SetButtonCheck(DialogItem(dialog, uiId), iCheck);
}

int CButton::GetCheck() const
{
    return ButtonCheck(WidgetAs<QAbstractButton>(*this));
}

void CButton::SetCheck(int iCheck)
{
    SetButtonCheck(WidgetAs<QAbstractButton>(*this), iCheck);
}

HICON CStatic::SetIcon(HICON hIcon)
{
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon)));
}

// The cast is there because SendMessage is not const, while asking for the icon is meant to be
// usable on a const object.
HICON CStatic::GetIcon() const
{
    return reinterpret_cast<HICON>(const_cast<CStatic*>(this)->SendMessage(STM_GETICON));
}

// Positions outside the text are pulled to its ends, and a negative iEnd means the end of the
// text. In "hello world", 6 and -1 select from 6 to 11.
void CEdit::SetSel(int iStart, int iEnd)
{
    if (auto* pLine = WidgetAs<QLineEdit>(*this)) {
        const int iLength = static_cast<int>(pLine->text().size());
        const int iTo = iEnd < 0 ? iLength : std::min(iEnd, iLength);
        const int iFrom = std::clamp(iStart, 0, iLength);
        // Qt takes a start and a length here. For 6 and 11 that is a length of 5; an end before
        // the start gives a negative length, which selects backwards.
        pLine->setSelection(iFrom, iTo - iFrom);
    } else if (auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        QTextCursor cursor = pText->textCursor();
        // The text's length without copying it out: its characters and the
        // one closing paragraph mark.
        const int iLength = pText->document()->characterCount() - 1;
        cursor.setPosition(std::clamp(iStart, 0, iLength));
        // Moving with the anchor kept is what makes the selection: the first call set the anchor,
        // and this one carries only the caret along.
        cursor.setPosition(iEnd < 0 ? iLength : std::min(iEnd, iLength), QTextCursor::KeepAnchor);
        pText->setTextCursor(cursor);
    }
}

// Without a selection both values are the caret position. The line edit needs the test for that,
// since Qt reports -1 as the start of a selection that is not there. With no edit widget both stay
// 0.
void CEdit::GetSel(int& iStart, int& iEnd) const
{
    iStart = iEnd = 0;
    if (const auto* pLine = WidgetAs<QLineEdit>(*this)) {
        iStart = pLine->hasSelectedText() ? static_cast<int>(pLine->selectionStart()) : pLine->cursorPosition();
        iEnd = pLine->hasSelectedText() ? static_cast<int>(pLine->selectionEnd()) : pLine->cursorPosition();
    } else if (const auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        iStart = pText->textCursor().selectionStart();
        iEnd = pText->textCursor().selectionEnd();
    }
}

// Both inserts replace the selected text or, without a selection, put the new text in at the
// caret.
void CEdit::ReplaceSel(std::string_view sText)
{
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        pLine->insert(ToQt(sText));
    else if (auto* pText = WidgetAs<QPlainTextEdit>(*this))
        pText->insertPlainText(ToQt(sText));
}

void CEdit::AppendText(std::string_view sText)
{
    // Setting the whole text again also drops the selection and moves the caret to the end, so the
    // line edit needs no caret handling of its own.
    if (auto* pLine = WidgetAs<QLineEdit>(*this)) {
        pLine->setText(pLine->text() + ToQt(sText));
    } else if (auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        // The new text is laid out once and its glyphs let go. In an edit
        // block the inserting cursor does not measure its column (which
        // shaped the last line again), and a caret already at the end
        // without a selection moves along with the insertion: handing it over
        // again would shape the new line a second time to scroll to it. Any
        // other caret or selection is replaced by one at the end.
        const QTextCursor shown = pText->textCursor();
        const bool bCaretAtEnd = !shown.hasSelection() && shown.atEnd();
        QTextCursor cursor(pText->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(ToQt(sText));
        cursor.endEditBlock();
        if (!bCaretAtEnd)
            pText->setTextCursor(cursor);
    }
}

// Zero or less asks for the largest limit of that kind of edit. On a line edit a limit below the
// present length also cuts the text already there, as Qt truncates it.
void CEdit::LimitText(int iMax)
{
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        pLine->setMaxLength(iMax <= 0 ? kDefaultEditLimit : iMax);
    else if (auto* pText = WidgetAs<QPlainTextEdit>(*this))
        SetTextAreaLimit(pText, iMax <= 0 ? kLargestTextAreaLimit : iMax);
}

void CEdit::SetCueBanner(std::string_view sText)
{
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        pLine->setPlaceholderText(ToQt(sText));
}

// A line edit keeps its limit itself. Qt's multi-line edit has no such property, so its limit is
// read through the counterpart of the helper that LimitText uses.
int CEdit::GetLimitText() const
{
    if (const auto* pLine = WidgetAs<QLineEdit>(*this))
        return pLine->maxLength();
    return TextAreaLimit(WidgetAs<QPlainTextEdit>(*this));
}

// Packs the character index into the low word and the line into the high word. Lines are counted
// by paragraph, so a wrapped line does not add to them. For "ab\ncd" a point on the c gives 3 and
// 1.
int CEdit::CharFromPos(POINT point) const
{
    if (const auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        // The caller's point counts from the edit's own corner, while Qt looks for text relative
        // to the viewport inside the frame.
        const QPoint inViewport = pText->viewport()->mapFrom(pText, QPoint(point.x, point.y));
        const QTextCursor cursor = pText->cursorForPosition(inViewport);
        return MAKELPARAM(cursor.position(), cursor.blockNumber());
    }
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        return MAKELPARAM(pLine->cursorPositionAt(QPoint(point.x, point.y)), 0);
    return 0;
}

// The same lookup as CharFromPos, but with the index returned whole. Packed into 16 bits, position
// 70000 would come back as 4464.
size_t CEdit::CharIndexFromPos(POINT point) const
{
    if (const auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        const QPoint inViewport = pText->viewport()->mapFrom(pText, QPoint(point.x, point.y));
        return static_cast<size_t>(pText->cursorForPosition(inViewport).position());
    }
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        return static_cast<size_t>(pLine->cursorPositionAt(QPoint(point.x, point.y)));
    return 0;
}

// pRect must not be null; the message handler tests it before calling. Right and bottom are made
// from the width and height because QRect's own right and bottom are one pixel short of the edge.
// With no edit widget the rectangle is all zeros.
void CEdit::GetRect(RECT* pRect) const
{
    QRect area;
    if (const auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        const int iMargin = static_cast<int>(pText->document()->documentMargin());
        // The text starts inside the document's margin, so that is taken off on all four sides of
        // the viewport.
        area = pText->viewport()->geometry().adjusted(iMargin, iMargin, -iMargin, -iMargin);
    } else if (const auto* pLine = WidgetAs<QLineEdit>(*this)) {
        area = pLine->contentsRect().marginsRemoved(pLine->textMargins());
    }
    *pRect = {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

// Gives the top left corner of a character in the edit's own coordinates, or (-1, -1) when there
// is none.
POINT CEdit::PosFromChar(UINT uiChar) const
{
    if (const auto* pText = WidgetAs<QPlainTextEdit>(*this)) {
        if (uiChar > static_cast<UINT>(pText->document()->characterCount()))
            return {-1, -1};
        // A separate cursor is used for measuring, so the user's caret and selection stay where
        // they are.
        QTextCursor cursor(pText->document());
        cursor.setPosition(static_cast<int>(uiChar));
        const QPoint corner = pText->viewport()->mapTo(pText, pText->cursorRect(cursor).topLeft());
        return {corner.x(), corner.y()};
    }
    if (const auto* pLine = WidgetAs<QLineEdit>(*this)) {
        // The displayed text is measured and not the stored one, because a password edit shows
        // other characters with other widths.
        const QString sText = pLine->displayText();
        // An index equal to the length is accepted and gives the point just after the last
        // character: 5 for "hello", while 9 is refused.
        if (uiChar > static_cast<UINT>(sText.size()))
            return {-1, -1};
        // The text's own left edge plus the advance of what comes before.
        const QRect area = pLine->contentsRect().adjusted(pLine->textMargins().left(), 0, 0, 0);
        const int x = area.left() + 2 + pLine->fontMetrics().horizontalAdvance(sText.left(static_cast<int>(uiChar)));
        // The line is centred in the height: with 24 pixels of room and a font 16 high, it starts
        // 4 below the top.
        return {x, area.top() + (area.height() - pLine->fontMetrics().height()) / 2};
    }
    return {-1, -1};
}

// False means that there was no edit to change, not that the edit was writable before.
bool CEdit::SetReadOnly(bool bReadOnly)
{
    if (auto* pLine = WidgetAs<QLineEdit>(*this))
        pLine->setReadOnly(bReadOnly);
    else if (auto* pText = WidgetAs<QPlainTextEdit>(*this))
        pText->setReadOnly(bReadOnly);
    else
        return false;
    return true;
}

// Appends, or in a sorted box goes past the items that are less than or equal to the new one.
// Adding "Fig" to apple, fig, pear passes apple and fig and returns 2, so equal texts keep the
// order they were added in.
int CListItems::AddString(std::string_view sText)
{
    CItemView view(*this);
    if (!view.Valid())
        return CB_ERR;
    const QString sItem = ToQt(sText);
    int iIndex = view.Count();
    if (view.Sorted()) {
        iIndex = 0;
        while (iIndex < view.Count() && QString::compare(view.Text(iIndex), sItem, Qt::CaseInsensitive) <= 0)
            ++iIndex;
    }
    view.Insert(iIndex, sItem);
    return iIndex;
}

// Puts the item where it is told, even in a sorted box. A negative index appends, and an index
// equal to the count does so too; anything larger is an error.
int CListItems::InsertString(int iIndex, std::string_view sText)
{
    CItemView view(*this);
    if (!view.Valid() || iIndex > view.Count())
        return CB_ERR;
    const int iAt = iIndex < 0 ? view.Count() : iIndex;
    view.Insert(iAt, ToQt(sText));
    return iAt;
}

// Returns how many items are left, so 0 after the last one is removed is a success.
int CListItems::DeleteString(int iIndex)
{
    CItemView view(*this);
    if (!view.Valid() || iIndex < 0 || iIndex >= view.Count())
        return CB_ERR;
    view.Remove(iIndex);
    return view.Count();
}

void CListItems::ResetContent()
{
    CItemView view(*this);
    if (view.Valid())
        view.Clear();
}

int CListItems::GetCount() const
{
    const CItemView view(*this);
    return view.Valid() ? view.Count() : CB_ERR;
}

int CListItems::GetCurSel() const
{
    const CItemView view(*this);
    return view.Valid() ? view.Current() : CB_ERR;
}

// An index of -1 clears the selection and is returned as it is, the same value that Win32 uses for
// CB_ERR. A caller cannot tell the two apart by the result.
int CListItems::SetCurSel(int iIndex)
{
    CItemView view(*this);
    if (!view.Valid() || iIndex >= view.Count() || iIndex < -1)
        return CB_ERR;
    view.SetCurrent(iIndex);
    return iIndex;
}

int CListItems::FindStringExact(int iStartAfter, std::string_view sText) const
{
    const CItemView view(*this);
    if (!view.Valid())
        return CB_ERR;
    const QString sWanted = ToQt(sText);
    const int iCount = view.Count();
    // From the item after iStartAfter round to it, without regard to case.
    for (int i = 1; i <= iCount; ++i) {
        // The remainder wraps the search round the end. With three items and a start of 2 the
        // order is 0, 1, 2, so the start item itself is looked at last; with -1 it is also 0, 1,
        // 2. In an empty box the loop never runs, so there is no division by zero.
        const int iIndex = ((iStartAfter < 0 ? -1 : iStartAfter) + i) % iCount;
        if (QString::compare(view.Text(iIndex), sWanted, Qt::CaseInsensitive) == 0)
            return iIndex;
    }
    return CB_ERR;
}

// Goes round in the same order as FindStringExact, but a match at the beginning of the text is
// enough, and the item found is also selected. When nothing fits, the selection stays as it was.
int CListItems::SelectString(int iStartAfter, std::string_view sText)
{
    CItemView view(*this);
    if (!view.Valid())
        return CB_ERR;
    const QString sPrefix = ToQt(sText);
    const int iCount = view.Count();
    for (int i = 1; i <= iCount; ++i) {
        const int iIndex = ((iStartAfter < 0 ? -1 : iStartAfter) + i) % iCount;
        if (view.Text(iIndex).startsWith(sPrefix, Qt::CaseInsensitive)) {
            view.SetCurrent(iIndex);
            return iIndex;
        }
    }
    return CB_ERR;
}

int CListItems::SetItemData(int iIndex, uintptr_t uiData)
{
    CItemView view(*this);
    if (!view.Valid() || iIndex < 0 || iIndex >= view.Count())
        return CB_ERR;
    view.SetData(iIndex, uiData);
    return 0;
}

// The error value is CB_ERR converted to unsigned, so an item whose data has that same value looks
// like a failure.
uintptr_t CListItems::GetItemData(int iIndex) const
{
    const CItemView view(*this);
    if (!view.Valid() || iIndex < 0 || iIndex >= view.Count())
        return static_cast<uintptr_t>(CB_ERR);
    return view.Data(iIndex);
}

// Leaves sText alone when the index is bad. The message handler counts on this when it passes on
// its still empty string.
bool CListItems::ItemText(int iIndex, std::string& sText) const
{
    const CItemView view(*this);
    if (!view.Valid() || iIndex < 0 || iIndex >= view.Count())
        return false;
    sText = view.Text(iIndex).toStdString();
    return true;
}

int CComboBox::GetLBText(int iIndex, std::string& sText) const
{
    return ItemText(iIndex, sText) ? static_cast<int>(sText.size()) : CB_ERR;
}

// Only a box with an edit part has something to limit; for a plain drop-down list the call does
// nothing.
void CComboBox::LimitText(int iMax)
{
    auto* pCombo = WidgetAs<QComboBox>(*this);
    if (pCombo != nullptr && pCombo->lineEdit() != nullptr)
        pCombo->lineEdit()->setMaxLength(iMax <= 0 ? kDefaultEditLimit : iMax);
}

void CComboBox::SetCueBanner(std::string_view sText)
{
    auto* pCombo = WidgetAs<QComboBox>(*this);
    if (pCombo != nullptr && pCombo->lineEdit() != nullptr)
        pCombo->lineEdit()->setPlaceholderText(ToQt(sText));
}

void CComboBox::SetMinVisibleItems(int iCount)
{
    if (auto* pCombo = WidgetAs<QComboBox>(*this))
        pCombo->setMaxVisibleItems(iCount);
}

void CComboBox::ShowDropDown(bool bShow)
{
    if (auto* pCombo = WidgetAs<QComboBox>(*this)) {
        if (bShow)
            pCombo->showPopup();
        else
            pCombo->hidePopup();
    }
}

bool CComboBox::GetDroppedState() const
{
    const auto* pCombo = WidgetAs<QComboBox>(*this);
    return pCombo != nullptr && pCombo->view()->isVisible();
}

// The highlight is the popup's current row, which moves with the mouse or keys before a choice is
// made, so it may differ from GetCurSel. It is -1 while the list is closed.
int CComboBox::GetDroppedHighlight() const
{
    const auto* pCombo = WidgetAs<QComboBox>(*this);
    if (pCombo == nullptr || !pCombo->view()->isVisible())
        return -1;
    return pCombo->view()->currentIndex().row();
}

// Takes a point in screen coordinates and returns -1 when the list is closed, the point is outside
// its visible area, or no item lies there.
int CComboBox::ItemFromDroppedPoint(POINT screen) const
{
    const auto* pCombo = WidgetAs<QComboBox>(*this);
    if (pCombo == nullptr || !pCombo->view()->isVisible())
        return -1;
    const QWidget* pViewport = pCombo->view()->viewport();
    const QPoint point = pViewport->mapFromGlobal(QPoint(screen.x, screen.y));
    if (!pViewport->rect().contains(point))
        return -1;
    const QModelIndex index = pCombo->view()->indexAt(point);
    return index.isValid() ? index.row() : -1;
}

int CListBox::GetText(int iIndex, std::string& sText) const
{
    return ItemText(iIndex, sText) ? static_cast<int>(sText.size()) : LB_ERR;
}

int CListBox::GetSel(int iIndex) const
{
    const CItemView view(*this);
    if (view.List() == nullptr || iIndex < 0 || iIndex >= view.Count())
        return LB_ERR;
    return view.List()->item(iIndex)->isSelected() ? 1 : 0;
}

// A negative index applies bSelect to all items, and only an index past the end is an error.
int CListBox::SetSel(int iIndex, bool bSelect)
{
    CItemView view(*this);
    QListWidget* pList = view.List();
    if (pList == nullptr || iIndex >= view.Count())
        return LB_ERR;
    // Changes made by the program send no selection signals; the blocker lifts itself when the
    // function returns.
    const QSignalBlocker blocker(pList);
    for (int i = 0; i < view.Count(); ++i) {
        if (iIndex < 0 || i == iIndex)
            pList->item(i)->setSelected(bSelect);
    }
    return 0;
}

// The return value alone does not show a hit: an empty list or a missing widget gives 0, the same
// as the first item, and only bOutside tells them apart.
int CListBox::ItemFromPoint(POINT point, bool& bOutside) const
{
    const auto* pList = WidgetAs<QListWidget>(*this);
    bOutside = true;
    if (pList == nullptr || pList->count() == 0)
        return 0;
    // The point is given relative to the list's outer corner, but items are found relative to the
    // viewport inside its frame.
    const QPoint inViewport = pList->viewport()->mapFrom(pList, QPoint(point.x, point.y));
    const QModelIndex index = pList->indexAt(inViewport);
    if (index.isValid()) {
        bOutside = false;
        return index.row();
    }
    // Below the items: the last one, outside.
    return pList->count() - 1;
}

int CListBox::GetSelCount() const
{
    const CItemView view(*this);
    return view.List() != nullptr ? static_cast<int>(view.List()->selectedItems().size()) : LB_ERR;
}

} // namespace Zeq::Platform

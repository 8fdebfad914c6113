// The standard controls' widgets by class name and style, their texts, and
// the notifications their user actions send to the parent.
#include "platform/ui/StandardControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GdiData.h"
#include "platform/ui/ListCheckBoxes.h"
#include "platform/ui/QtSurface.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Platform {
namespace {

// Window class names match without regard to case: "BUTTON" is the same class as "Button". The
// length test comes first, so the loop can index both names with one counter.
bool SameClass(std::string_view sA, std::string_view sB)
{
    if (sA.size() != sB.size())
        return false;
    for (size_t i = 0; i < sA.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 127 may have;
        // hence the casts.
        if (std::tolower(static_cast<unsigned char>(sA[i])) != std::tolower(static_cast<unsigned char>(sB[i])))
            return false;
    }
    return true;
}

// Creates one object and hands it out twice: as the Qt widget in the result, and as its host base
// through pHost. A Qt parent, when given, owns it, so neither pointer is to be deleted by a caller
// that passed one.
template<class TWidget> TWidget* Make(QWidget* pParent, CHostBase*& pHost)
{
    auto* pWidget = new CHost<TWidget>(pParent);
    pHost = pWidget;
    return pWidget;
}

// The type bits hold one value, not a set of flags, so they are masked and compared whole.
// Whatever the cases do not name, the owner-drawn type included, becomes a QPushButton;
// OwnerDrawType relies on that.
QWidget* MakeButton(DWORD dwStyle, QWidget* pParent, CHostBase*& pHost)
{
    switch (dwStyle & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        return Make<QCheckBox>(pParent, pHost);
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* pCheck = Make<QCheckBox>(pParent, pHost);
        // Without this a click would switch between ticked and unticked and skip the third state.
        pCheck->setTristate(true);
        return pCheck;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        // The dialog keeps a group of plain radio buttons exclusive itself.
        auto* pRadio = Make<QRadioButton>(pParent, pHost);
        pRadio->setAutoExclusive((dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON);
        return pRadio;
    }
    case BS_GROUPBOX:
        return Make<QGroupBox>(pParent, pHost);
    default: {
        auto* pButton = Make<QPushButton>(pParent, pHost);
        pButton->setDefault((dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        // In a dialog Qt makes push buttons auto-default, so the focused one would take over as
        // default button. With that off, the style alone decides at creation.
        pButton->setAutoDefault(false);
        return pButton;
    }
    }
}

// The low five bits are the static's type, again one value: centred, right-aligned, etched and so
// on exclude each other. An etched line returns early, since alignment, wrapping and border mean
// nothing to it.
QWidget* MakeStatic(DWORD dwStyle, QWidget* pParent, CHostBase*& pHost)
{
    auto* pLabel = Make<QLabel>(pParent, pHost);
    // A QLabel guesses the format by default and would render a text such as "<b>x</b>" as markup;
    // this way it shows as written.
    pLabel->setTextFormat(Qt::PlainText);
    const DWORD dwType = dwStyle & 0x1F;
    if (dwType == SS_ETCHEDHORZ) {
        pLabel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return pLabel;
    }
    pLabel->setAlignment(Qt::AlignTop
        | (dwType == SS_CENTER      ? Qt::AlignHCenter
                : dwType == SS_RIGHT ? Qt::AlignRight
                                     : Qt::AlignLeft));
    // Centred and right-aligned texts wrap as well as left-aligned ones; SS_LEFTNOWORDWRAP is the
    // one type that turns it off.
    pLabel->setWordWrap(dwType != SS_LEFTNOWORDWRAP);
    if ((dwStyle & WS_BORDER) != 0)
        pLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    return pLabel;
}

// Make does not fit here, because QHeaderView's constructor takes the orientation before the
// parent.
QWidget* MakeHeader(QWidget* pParent, CHostBase*& pHost)
{
    auto* pHeader = new CHost<QHeaderView>(Qt::Horizontal, pParent);
    pHost = pHeader;
    return pHeader;
}

// A multi-line edit and a list box take the mouse on a viewport inside
// them: those events become the window's messages in client coordinates. A
// multi-line edit also paints there: that paint is its WM_PAINT, whose
// default processing paints the text at once, so a handler can draw over
// it.
template<class TArea> class CViewportHost : public CHost<TArea>
{
public:
    // bPaintsAsWindow is true for the multi-line edit, whose viewport paint goes through the
    // record, and false for the list box, which paints as Qt does.
    CViewportHost(QWidget* pParent, bool bPaintsAsWindow)
        : CHost<TArea>(pParent)
        , m_bPaintsAsWindow(bPaintsAsWindow)
    {
        // Without tracking Qt delivers moves only while a button is held, and the window would
        // miss plain WM_MOUSEMOVE messages.
        this->viewport()->setMouseTracking(true);
    }

protected:
    bool viewportEvent(QEvent* pEvent) override
    {
        // As long as no record is tied to the host, there is no window to tell, and Qt's own
        // handling does everything.
        CWindowRecord* pRecord = this->m_pRecord;
        if (pRecord == nullptr)
            return TArea::viewportEvent(pEvent);
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            // The viewport may start inside a frame, so its origin is added to the position. With
            // the viewport at (2, 2), a click at (10, 5) reaches the window as (12, 7). The scene
            // and global positions do not depend on the widget and stay as they are.
            const QPointF offset = this->viewport()->mapTo(this, QPoint(0, 0));
            QMouseEvent mapped(pMouse->type(), pMouse->position() + offset, pMouse->scenePosition(),
                pMouse->globalPosition(), pMouse->button(), pMouse->buttons(), pMouse->modifiers(),
                pMouse->pointingDevice());
            // When the record handles the event, the widget does not see it. Otherwise the widget
            // gets the original event, not the mapped one, because it reckons in viewport
            // coordinates.
            if (pRecord->HandleEvent(&mapped))
                return true;
            TArea::viewportEvent(pEvent);
            // The window had the message already: it goes to no parent.
            pEvent->accept();
            return true;
        }
        case QEvent::ContextMenu:
            return pRecord->HandleEvent(pEvent) || TArea::viewportEvent(pEvent);
        case QEvent::Paint:
            if (!m_bPaintsAsWindow)
                return TArea::viewportEvent(pEvent);
            // The widget's own painting is passed along as a callback, so the record can choose
            // the moment at which the text is painted within its WM_PAINT handling.
            return pRecord->PaintViewport(*static_cast<QPaintEvent*>(pEvent), *this->viewport(),
                [this, pEvent] { TArea::viewportEvent(pEvent); });
        default:
            return TArea::viewportEvent(pEvent);
        }
    }

private:
    bool m_bPaintsAsWindow;
};

// The multi-line edit: what the user types, pastes, drops or composes
// never takes the text past its limit (in UTF-16 units, as the single-line
// edit counts). A paste is cut to the room left; a key with no room is
// refused with a beep. Text set by the program is not limited.
class CTextArea : public CViewportHost<QPlainTextEdit>
{
public:
    using CViewportHost::CViewportHost;

    // Changed through SetTextAreaLimit and read through TextAreaLimit. A lower limit does not
    // shorten a text that is already longer; Room() then gives 0 until enough is deleted.
    int m_iLimit = kDefaultEditLimit;

protected:
    // Checks just the keys that would insert text. Arrows, Backspace and shortcuts give an empty
    // TypedText and pass through even when the edit is full, so the user can still move, delete
    // and paste.
    void keyPressEvent(QKeyEvent* pEvent) override
    {
        const QString sTyped = TypedText(*pEvent);
        if (!sTyped.isEmpty() && !isReadOnly() && Room() < sTyped.size()) {
            // An accepted event does not travel on to the parent widget, so the refused key ends
            // here.
            pEvent->accept();
            QApplication::beep();
            return;
        }
        CViewportHost::keyPressEvent(pEvent);
    }
    // QPlainTextEdit sends both pastes and drops through this method, so one override covers them.
    // Only plain text is inserted. With no room left nothing changes except for the beep; data
    // without text is dropped in silence.
    void insertFromMimeData(const QMimeData* pSource) override
    {
        if (pSource == nullptr || !pSource->hasText())
            return;
        const QString sFitting = Fitting(pSource->text());
        if (sFitting.isEmpty()) {
            QApplication::beep();
            return;
        }
        // insertText replaces the selection, which is why Room() counts the selected characters as
        // free.
        textCursor().insertText(sFitting);
        ensureCursorVisible();
    }
    // Text still being composed is not counted; only the commit string is. When that is too long,
    // a copy of the event carries the part that fits, while the composition text, its attributes
    // and the replacement range go on unchanged.
    void inputMethodEvent(QInputMethodEvent* pEvent) override
    {
        if (!pEvent->commitString().isEmpty() && Room() < pEvent->commitString().size()) {
            QInputMethodEvent cut(pEvent->preeditString(), pEvent->attributes());
            cut.setCommitString(Fitting(pEvent->commitString()), pEvent->replacementStart(),
                pEvent->replacementLength());
            CViewportHost::inputMethodEvent(&cut);
            return;
        }
        CViewportHost::inputMethodEvent(pEvent);
    }

private:
    // The text a key inserts: a line break for Return, else its printable text.
    static QString TypedText(const QKeyEvent& event)
    {
        // Return needs its own case: its event text is a control character, which the loop below
        // would reject, though it does insert a line break.
        if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
            return QStringLiteral("\n");
        const QString sText = event.text();
        // One unprintable character makes the whole key count as inserting nothing. Ctrl+V, for
        // example, arrives as a control character and goes on to become a paste. A tab is let
        // through, since it does insert text.
        for (const QChar c : sText)
            if (!c.isPrint() && c != u'\t')
                return {};
        return sText;
    }
    // What more the text may hold, the selection being replaced.
    qsizetype Room() const
    {
        // With a limit of 10, a text of 10 and 3 characters selected, 7 are kept and the room is
        // 3. A text of 15 set by the program would give -5, which the lower bound turns into 0.
        const QTextCursor cursor = textCursor();
        const qsizetype iKept
            = toPlainText().size() - (cursor.selectionEnd() - cursor.selectionStart());
        return std::max<qsizetype>(0, m_iLimit - iKept);
    }
    // As much of the text as fits, never half a surrogate pair.
    QString Fitting(const QString& sText) const
    {
        // With room for 3 units and the text "ab" plus one emoji (4 units), the third unit is the
        // first half of the emoji, so the cut moves back to 2 and "ab" remains. When the whole
        // text fits, no pair can be split and the check is skipped.
        qsizetype iRoom = std::min(Room(), sText.size());
        if (iRoom > 0 && iRoom < sText.size() && sText[iRoom - 1].isHighSurrogate())
            --iRoom;
        return sText.left(iRoom);
    }
};

// ES_MULTILINE chooses between two unrelated widgets: CTextArea, which limits its input itself,
// and a plain QLineEdit. Password, digits-only and alignment styles are applied to the single-line
// edit alone.
QWidget* MakeEdit(DWORD dwStyle, QWidget* pParent, CHostBase*& pHost)
{
    if ((dwStyle & ES_MULTILINE) != 0) {
        auto* pEdit = new CTextArea(pParent, true);
        pHost = pEdit;
        pEdit->setReadOnly((dwStyle & ES_READONLY) != 0);
        return pEdit;
    }
    auto* pEdit = Make<QLineEdit>(pParent, pHost);
    pEdit->setReadOnly((dwStyle & ES_READONLY) != 0);
    if ((dwStyle & ES_PASSWORD) != 0)
        pEdit->setEchoMode(QLineEdit::Password);
    // The pattern also accepts an empty field, so the user can delete the last digit. The edit is
    // the validator's parent and deletes it.
    if ((dwStyle & ES_NUMBER) != 0)
        pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), pEdit));
    // The alignment is a value in the two lowest bits, not separate flags. With neither centre nor
    // right the edit keeps Qt's left alignment.
    if ((dwStyle & 0x3) == ES_CENTER)
        pEdit->setAlignment(Qt::AlignHCenter);
    else if ((dwStyle & 0x3) == ES_RIGHT)
        pEdit->setAlignment(Qt::AlignRight);
    return pEdit;
}

// An owner-drawn report list, list box or combo box: each row through
// WM_DRAWITEM on a DC over an image of the row, in the list's coordinates;
// the row height from WM_MEASUREITEM, asked once.
class COwnerDrawDelegate : public QStyledItemDelegate
{
public:
    // A Qt view does not own the delegate set on it, so the list is made its parent and deletes
    // it. The record is held by reference and has to be there as long as the list paints.
    COwnerDrawDelegate(CWindowRecord& record, QAbstractItemView& list, UINT uiType)
        : QStyledItemDelegate(&list)
        , m_record(record)
        , m_list(list)
        , m_uiType(uiType)
    {
    }

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Qt calls this for every cell, but an owner-drawn row is drawn as a whole. Column 0 draws
        // across the full viewport width and the other columns add nothing, so the parent gets one
        // WM_DRAWITEM per row.
        if (index.column() != 0)
            return;
        const QRect row(0, option.rect.top(), m_list.viewport()->width(), option.rect.height());
        const UINT uiState = ((option.state & QStyle::State_Selected) != 0 ? ODS_SELECTED : 0)
            | ((option.state & QStyle::State_HasFocus) != 0 ? ODS_FOCUS : 0);
        // The row's item data is the number kept under Qt::UserRole. The image starts out in the
        // list's base colour, which shows wherever the handler draws nothing.
        const QImage image = OwnerDrawnImage(m_record, m_uiType, index.row(), uiState,
            static_cast<uintptr_t>(index.data(Qt::UserRole).toULongLong()), row, m_list.font(),
            m_list.palette().color(QPalette::Base));
        pPainter->drawImage(row.topLeft(), image);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Zero means that the parent has not been asked yet. An answer of 0 falls back to the
        // style's height, and whichever height results is kept for all rows, so later calls send
        // no further WM_MEASUREITEM.
        if (m_iRowHeight == 0) {
            MEASUREITEMSTRUCT item;
            item.CtlType = m_uiType;
            m_record.OwnerMeasure(item);
            m_iRowHeight = item.itemHeight > 0 ? static_cast<int>(item.itemHeight)
                                               : QStyledItemDelegate::sizeHint(option, index).height();
        }
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_iRowHeight);
    }

    // WM_DRAWITEM of one row into an image of the rectangle's size.
    static QImage OwnerDrawnImage(CWindowRecord& record, UINT uiType, int iRow, UINT uiState, uintptr_t uiData,
        const QRect& rect, const QFont& font, const QColor& background)
    {
        auto pBitmap = std::make_shared<TBitmapData>();
        // An empty rectangle would give a null image that cannot be drawn on, so each side is at
        // least one pixel.
        pBitmap->image = QImage(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        pBitmap->image.fill(background);
        CQtSurface surface(pBitmap, font);
        {
            // The inner block ends the DC's life before the image is read from the surface.
            CDC dc(surface);
            // The handler draws in the coordinates of the list while the image starts at 0. For a
            // row whose top is 40, the origin moves to -40, and a line drawn at y 45 lands at y 5
            // of the image.
            dc.SetViewportOrg(-rect.left(), -rect.top());
            DRAWITEMSTRUCT item;
            item.CtlType = uiType;
            // A row of -1, as the closed combo passes when nothing is selected, becomes the
            // largest UINT, which equals -1 again when a handler casts it to int.
            item.itemID = static_cast<UINT>(iRow);
            item.hDC = &dc;
            item.rcItem = FromQRect(rect);
            item.itemState = uiState;
            item.itemData = uiData;
            record.OwnerDraw(item);
        }
        const QImage* pImage = surface.Image();
        return pImage != nullptr ? *pImage : QImage();
    }

private:
    CWindowRecord& m_record;
    QAbstractItemView& m_list;
    UINT m_uiType;
    // Mutable because sizeHint is const and fills it on its first call.
    mutable int m_iRowHeight = 0;
};

// Keys and moves in a combo's open list reach the combo's object.
class CDropListInput : public QObject
{
public:
    CDropListInput(CWindowRecord& record, QComboBox& combo)
        : QObject(&combo)
        , m_record(record)
        , m_combo(combo)
    {
        // Keys arrive at the list view, mouse moves at the viewport inside it, so both are
        // watched. Tracking brings the moves made with no button held.
        combo.view()->installEventFilter(this);
        combo.view()->viewport()->installEventFilter(this);
        combo.view()->viewport()->setMouseTracking(true);
    }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress && pEvent->type() != QEvent::MouseMove)
            return false;
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        // Events count only while the list is open. A true result swallows the event, so the view
        // does not act on it as well.
        return pWidget != nullptr && m_combo.view()->isVisible() && m_record.OfferDropListInput(pEvent, pWidget);
    }

private:
    CWindowRecord& m_record;
    QComboBox& m_combo;
};

// The closed box of an owner-drawn combo: the style's frame and arrow, the
// selected entry through WM_DRAWITEM (ODS_COMBOBOXEDIT; item -1 when none).
class COwnerDrawComboFace : public QObject
{
public:
    // The combo is the parent and deletes this filter; installing it is all the caller has to do,
    // so the result of new is not kept.
    COwnerDrawComboFace(CWindowRecord& record, QComboBox& combo)
        : QObject(&combo)
        , m_record(record)
        , m_combo(combo)
    {
        combo.installEventFilter(this);
    }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pObject != &m_combo || pEvent->type() != QEvent::Paint)
            return false;
        // Painting on the combo from a filter works here because the call happens inside the
        // combo's own paint event.
        QStylePainter painter(&m_combo);
        QStyleOptionComboBox option;
        option.initFrom(&m_combo);
        // The box is drawn as a plain drop-down without an edit field, since the entry is drawn
        // over it next.
        option.editable = false;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = m_combo.style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &m_combo);
        const int iRow = m_combo.currentIndex();
        // A focused box reports itself as selected too, so the handler draws it highlighted as it
        // would a chosen row.
        const UINT uiState = ODS_COMBOBOXEDIT | (m_combo.hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0);
        const uintptr_t uiData = iRow >= 0 ? static_cast<uintptr_t>(m_combo.itemData(iRow).toULongLong()) : 0;
        // The handler draws in the combo's coordinates; the image covers just the field area and
        // is put back at its corner, leaving the frame and arrow untouched.
        painter.drawImage(field.topLeft(),
            COwnerDrawDelegate::OwnerDrawnImage(m_record, ODT_COMBOBOX, iRow, uiState, uiData, field,
                m_combo.font(), m_combo.palette().color(QPalette::Base)));
        // Stops the event, or QComboBox would paint its own face over this one.
        return true;
    }

private:
    CWindowRecord& m_record;
    QComboBox& m_combo;
};

// An owner-drawn report list paints its background through WM_ERASEBKGND
// (wParam a DC in the list's client coordinates) before its rows, and its
// item area's mouse reaches the list as in its client area.
class COwnerDrawListBackground : public QObject
{
public:
    COwnerDrawListBackground(CWindowRecord& record, QTreeWidget& list)
        : QObject(&list)
        , m_record(record)
        , m_list(list)
        , m_pViewport(list.viewport())
    {
        // The filter sits on the viewport, not on the list, because Qt paints the rows and
        // delivers the mouse there.
        list.viewport()->installEventFilter(this);
        list.viewport()->setMouseTracking(true);
    }

    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // Events of a list being destroyed never reach the list.
        if (pObject != m_pViewport)
            return false;
        QWidget* pViewport = m_pViewport;
        switch (pEvent->type()) {
        case QEvent::Paint: {
            CQtSurface surface(*pViewport, static_cast<QPaintEvent*>(pEvent)->region());
            CDC dc(surface);
            const QPoint offset = pViewport->mapTo(&m_list, QPoint(0, 0));
            // The viewport begins below the header. If it lies 20 pixels down, the origin becomes
            // -20, so what the handler draws at y 20 of the list appears at the viewport's top.
            dc.SetViewportOrg(-offset.x(), -offset.y());
            m_record.Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0, nullptr, nullptr);
            // False lets the paint go on, so the rows are drawn on top of the background. The
            // handler's answer is not used.
            return false;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            // Positions move from the viewport to the list by the same offset as the background,
            // so a handler can compare the two directly. When the record handles the event, the
            // list does not get it.
            QMouseEvent moved(pMouse->type(), pViewport->mapTo(&m_list, pMouse->position().toPoint()),
                pMouse->globalPosition(), pMouse->button(), pMouse->buttons(), pMouse->modifiers());
            return m_record.HandleEvent(&moved);
        }
        default:
            return false;
        }
    }

private:
    CWindowRecord& m_record;
    QTreeWidget& m_list;
    // Kept as a pointer of its own, so eventFilter can compare it without calling into the list.
    QWidget* m_pViewport;
};

} // namespace

// Brings a list's widget in line with the styles its record holds now. For any other widget it
// does nothing, so it can be called for every control.
void ApplyControlStyles(CWindowRecord& record)
{
    auto* pTree = qobject_cast<QTreeWidget*>(record.m_pWidget);
    if (pTree == nullptr)
        return;
    pTree->header()->setVisible((record.m_dwStyle & LVS_NOCOLUMNHEADER) == 0);
    const bool bOwnerDraw = (record.m_dwStyle & LVS_OWNERDRAWFIXED) != 0;
    // The delegate's type shows whether owner drawing is already set up. Without this test a
    // second call would add another background filter, and WM_ERASEBKGND would be sent twice per
    // paint.
    if (bOwnerDraw && dynamic_cast<COwnerDrawDelegate*>(pTree->itemDelegate()) == nullptr) {
        pTree->setItemDelegate(new COwnerDrawDelegate(record, *pTree, ODT_LISTVIEW));
        new COwnerDrawListBackground(record, *pTree);
    }
}

namespace {

// A report list asks its parent for custom draw: once per paint
// (CDDS_PREPAINT) and, when the answer asks for it, per item and sub-item
// with the colours the parent sets.
class CCustomDrawDelegate : public QStyledItemDelegate
{
public:
    // One object plays two parts: as the viewport's event filter it learns that a paint begins,
    // and as the delegate it then paints the cells of that paint.
    CCustomDrawDelegate(CWindowRecord& record, QTreeWidget& list)
        : QStyledItemDelegate(&list)
        , m_record(record)
        , m_pViewport(list.viewport())
    {
        m_pViewport->installEventFilter(this);
    }

    // Before the viewport paints: the list's paint stage.
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pObject == m_pViewport && pEvent->type() == QEvent::Paint) {
            CDC dc;
            NMCUSTOMDRAW draw;
            draw.hdr.code = NM_CUSTOMDRAW;
            draw.dwDrawStage = CDDS_PREPAINT;
            draw.hdc = &dc;
            draw.rc = FromQRect(m_pViewport->rect());
            // The filter runs before the viewport's paint handler, so the answer is in place when
            // the first cell is painted. It is asked for anew with each paint.
            m_lPrepaint = m_record.NotifyParent(draw.hdr);
        }
        return QStyledItemDelegate::eventFilter(pObject, pEvent);
    }

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The parent did not ask for item notifications, so the cells are painted in the usual way
        // and nothing more is sent.
        if ((m_lPrepaint & CDRF_NOTIFYITEMDRAW) == 0) {
            QStyledItemDelegate::paint(pPainter, option, index);
            return;
        }
        CDC dc;
        NMLVCUSTOMDRAW draw;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        // Column 0 stands for the item itself; the others carry CDDS_SUBITEM as well. A row of
        // three columns therefore sends three notifications, with iSubItem 0, 1 and 2.
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | (index.column() != 0 ? CDDS_SUBITEM : 0);
        draw.nmcd.hdc = &dc;
        draw.nmcd.rc = FromQRect(option.rect);
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(index.row());
        draw.nmcd.uItemState = ((option.state & QStyle::State_Selected) != 0 ? CDIS_SELECTED : 0)
            | ((option.state & QStyle::State_HasFocus) != 0 ? CDIS_FOCUS : 0);
        // The item's data is stored with column 0, whichever column is being painted.
        draw.nmcd.lItemlParam = static_cast<LPARAM>(index.siblingAtColumn(0).data(Qt::UserRole).toULongLong());
        draw.iSubItem = index.column();
        const LRESULT lAnswer = m_record.NotifyParent(draw.nmcd.hdr);
        if ((lAnswer & CDRF_SKIPDEFAULT) != 0)
            return;
        // The option is const, so the colours go into a copy.
        QStyleOptionViewItem styled(option);
        // CLR_DEFAULT keeps the style's colour. A selected row also keeps its highlight instead of
        // the parent's background, while the text colour below is set for both the normal and the
        // selected state.
        if (draw.clrTextBk != CLR_DEFAULT && (option.state & QStyle::State_Selected) == 0)
            pPainter->fillRect(option.rect, ToQColor(draw.clrTextBk));
        if (draw.clrText != CLR_DEFAULT) {
            styled.palette.setColor(QPalette::Text, ToQColor(draw.clrText));
            styled.palette.setColor(QPalette::HighlightedText, ToQColor(draw.clrText));
        }
        QStyledItemDelegate::paint(pPainter, styled, index);
    }

private:
    CWindowRecord& m_record;
    QWidget* m_pViewport;
    // Starts as the answer that asks for nothing, so no item notification goes out before the
    // first paint stage.
    LRESULT m_lPrepaint = CDRF_DODEFAULT;
};

// The header of a report list is a window of its own (id 0, class
// "SysHeader32"): a click on a column gives HDN_ITEMCLICK to the list, then
// the list's LVN_COLUMNCLICK to its parent; a press or double click on a
// divider asks HDN_BEGINTRACK or HDN_DIVIDERDBLCLICK first, and an answer
// of 1 stops it; a finished resize gives HDN_ENDTRACK. A WM_SETCURSOR
// answered TRUE keeps the sizing cursor away from the dividers.
class CHeaderFilter : public QObject
{
public:
    CHeaderFilter(CWindowRecord& header, QHeaderView& view)
        : QObject(&view)
        , m_header(header)
        , m_view(view)
    {
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        const QEvent::Type type = pEvent->type();
        // While a divider is being dragged the cursor is not asked for, and the move goes to the
        // view, which does the resizing.
        if (type == QEvent::MouseMove && pWatched == m_view.viewport() && m_iTracking < 0)
            return AskForCursor();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease)
            return false;
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (type == QEvent::MouseButtonRelease) {
            // The argument is worked out before the call, so m_iTracking is already -1 when the
            // parent hears HDN_ENDTRACK. The release itself still goes to the view to finish its
            // drag.
            if (m_iTracking >= 0)
                Notify(HDN_ENDTRACK, std::exchange(m_iTracking, -1));
            return false;
        }
        const int iDivider = DividerAt(pMouse->position().toPoint().x());
        // Presses away from a divider or with another button are left to the view, which turns a
        // press on a column into sectionClicked.
        if (iDivider < 0 || pMouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonDblClick)
            return Notify(HDN_DIVIDERDBLCLICK, iDivider) != 0;
        // A refused drag returns before m_iTracking is set, so the release that follows sends no
        // HDN_ENDTRACK.
        if (Notify(HDN_BEGINTRACK, iDivider) != 0)
            return true;
        m_iTracking = iDivider;
        return false;
    }

private:
    // Swallows the move when answered, so the view sets no sizing cursor;
    // one it set before goes.
    bool AskForCursor()
    {
        // The handler may destroy the header, so its handle is copied first and looked up again
        // afterwards. The record's fields are read only if the handle still leads to the same
        // record.
        const HWND hHeader = m_header.m_hWnd;
        if (!m_header.AskForCursor())
            return false;
        if (CWindowRecord::Find(hHeader) == &m_header && !m_header.m_bCursorSet
            && m_view.testAttribute(Qt::WA_SetCursor))
            m_view.unsetCursor();
        return true;
    }

    // The column whose right edge lies within a few pixels; -1 for none.
    int DividerAt(int x) const
    {
        // With columns 100 and 50 wide the edges are at 100 and 150: x 96 to 104 gives column 0,
        // 105 gives -1. If two edges are close together, the lower column number wins.
        for (int i = 0; i < m_view.count(); ++i) {
            const int iEdge = m_view.sectionViewportPosition(i) + m_view.sectionSize(i);
            if (std::abs(iEdge - x) <= 4)
                return i;
        }
        return -1;
    }

    // Goes to the header's parent window, which is the list. The result is the list's answer,
    // where anything but 0 means no.
    LRESULT Notify(UINT uiCode, int iItem)
    {
        NMHEADER notice;
        notice.hdr.code = uiCode;
        notice.iItem = iItem;
        return m_header.NotifyParent(notice.hdr);
    }

    CWindowRecord& m_header;
    QHeaderView& m_view;
    // The column whose divider is being dragged, or -1. Set once the list has allowed the drag,
    // cleared on release.
    int m_iTracking = -1;
};

void AttachListHeader(CWindowRecord& record, QTreeWidget& list)
{
    // The header is created as a real child window of the list, so it gets a handle and a record
    // of its own and its notifications go to the list. If no header view comes of it, the list
    // keeps the one Qt gave it.
    const HWND hHeader = CWindowRecord::Create(0, "SysHeader32", "", WS_CHILD | WS_VISIBLE, RECT {}, record.m_hWnd, 0);
    CWindowRecord* pHeader = CWindowRecord::Find(hHeader);
    auto* pView = pHeader != nullptr ? qobject_cast<QHeaderView*>(pHeader->m_pWidget) : nullptr;
    if (pView == nullptr)
        return;
    list.setHeader(pView);
    // Columns that cannot be dragged to another place keep their numbers equal to their positions,
    // which the item numbers in the notifications depend on.
    pView->setSectionsMovable(false);
    // A separately created QHeaderView is not clickable by default, and sectionClicked would never
    // come.
    pView->setSectionsClickable(true);
    pView->setVisible((record.m_dwStyle & LVS_NOCOLUMNHEADER) == 0);
    new CHeaderFilter(*pHeader, *pView);
    // The two notices leave from different windows: the header tells the list, then the list tells
    // its own parent. The list is the connection's context, so the connection ends with it.
    QObject::connect(pView, &QHeaderView::sectionClicked, &list, [&record, pHeader](int iColumn) {
        NMHEADER click;
        click.hdr.code = HDN_ITEMCLICK;
        click.iItem = iColumn;
        pHeader->NotifyParent(click.hdr);
        NMLISTVIEW notice;
        notice.hdr.code = LVN_COLUMNCLICK;
        notice.iSubItem = iColumn;
        record.NotifyParent(notice.hdr);
    });
}

// Where the last press or release on a list's rows was, for NM_CLICK.
class CListPressWatch : public QObject
{
public:
    // Qt's itemClicked and itemDoubleClicked carry no position, so this filter remembers the
    // latest one for them. It only looks on; events continue to the list.
    explicit CListPressWatch(QWidget& viewport) : QObject(&viewport) { viewport.installEventFilter(this); }
    QPoint m_point;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        const QEvent::Type eType = pEvent->type();
        if (eType == QEvent::MouseButtonPress || eType == QEvent::MouseButtonRelease
            || eType == QEvent::MouseButtonDblClick)
            m_point = static_cast<QMouseEvent*>(pEvent)->position().toPoint();
        return QObject::eventFilter(pObject, pEvent);
    }
};

// The box a row showed when last seen; a row without one counts unticked.
constexpr int kShownCheckRole = Qt::UserRole + 2;

// Selection changes, box changes, clicks and column clicks of the report
// list.
void ConnectListView(CWindowRecord& record, QTreeWidget& list)
{
    // The selection lists every cell, so the other columns are skipped to get one notice per row:
    // two rows of three columns are six indexes but two notices.
    auto stateChanged = [&record, &list](const QItemSelection& selection, UINT uiNew, UINT uiOld) {
        for (const QModelIndex& index : selection.indexes()) {
            if (index.column() != 0)
                continue;
            NMLISTVIEW notice;
            notice.hdr.code = LVN_ITEMCHANGED;
            notice.iItem = index.row();
            notice.uNewState = uiNew;
            notice.uOldState = uiOld;
            notice.uChanged = LVIF_STATE;
            // A row with no item behind it leaves lParam as the notice was created.
            if (QTreeWidgetItem* pItem = list.topLevelItem(index.row()))
                notice.lParam = static_cast<LPARAM>(pItem->data(0, Qt::UserRole).toULongLong());
            record.NotifyParent(notice.hdr);
        }
    };
    QObject::connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, &list,
        [stateChanged](const QItemSelection& selected, const QItemSelection& deselected) {
            // The rows that lost the selection are reported first, so a parent that keeps track
            // sees the old row go before the new one comes.
            stateChanged(deselected, 0, LVIS_SELECTED);
            stateChanged(selected, LVIS_SELECTED, 0);
        });
    // Qt sends itemChanged for any change of an item's data, texts included. The style is read at
    // the time of the change, so check boxes switched on later are covered without connecting
    // again.
    QObject::connect(&list, &QTreeWidget::itemChanged, &list, [&record, &list](QTreeWidgetItem* pItem, int iColumn) {
        if (iColumn != 0 || (record.m_dwListExStyle & LVS_EX_CHECKBOXES) == 0)
            return;
        const bool bTicked = pItem->checkState(0) == Qt::Checked;
        const bool bWasTicked = pItem->data(0, kShownCheckRole).toBool();
        if (bTicked == bWasTicked)
            return;
        // This write raises itemChanged once more from within itself. The nested call finds the
        // stored and the shown state equal and returns, so the parent hears of a tick once.
        pItem->setData(0, kShownCheckRole, bTicked);
        NMLISTVIEW notice;
        notice.hdr.code = LVN_ITEMCHANGED;
        notice.iItem = list.indexOfTopLevelItem(pItem);
        notice.uNewState = bTicked ? kStateImageTicked : kStateImageUnticked;
        notice.uOldState = bWasTicked ? kStateImageTicked : kStateImageUnticked;
        notice.uChanged = LVIF_STATE;
        notice.lParam = static_cast<LPARAM>(pItem->data(0, Qt::UserRole).toULongLong());
        record.NotifyParent(notice.hdr);
    });
    auto* pPresses = new CListPressWatch(*list.viewport());
    // Builds one slot per code. The inner lambda copies uiCode and the watcher's pointer, because
    // it runs long after this call has returned.
    auto activate = [&record, &list, pPresses](UINT uiCode) {
        return [&record, &list, pPresses, uiCode](QTreeWidgetItem* pItem, int iColumn) {
            NMITEMACTIVATE notice;
            notice.hdr.code = uiCode;
            notice.iItem = list.indexOfTopLevelItem(pItem);
            notice.iSubItem = iColumn;
            notice.ptAction = POINT {pPresses->m_point.x(), pPresses->m_point.y()};
            record.NotifyParent(notice.hdr);
        };
    };
    QObject::connect(&list, &QTreeWidget::itemClicked, &list, activate(NM_CLICK));
    QObject::connect(&list, &QTreeWidget::itemDoubleClicked, &list, activate(NM_DBLCLK));
    AttachListHeader(record, list);
}

// The user's moves of the thumb as WM_HSCROLL/WM_VSCROLL: the kind of
// move with the new position, and TB_ENDTRACK when it is over.
void ConnectTrackbar(CWindowRecord& record, QSlider& slider)
{
    // The direction is read once, when connecting, so the slider's orientation has to be set by
    // then; MakeStandardControl does so on creation.
    const UINT uiMsg = slider.orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
    QObject::connect(&slider, &QAbstractSlider::actionTriggered, &slider, [&record, &slider, uiMsg](int iAction) {
        // With a page of 10, a page step from 50 sends TB_PAGEDOWN with 60 and then TB_ENDTRACK
        // with 60.
        const UINT uiCode = SliderActionCode(iAction);
        // The action's position is already known; the value follows it.
        record.ScrollParent(uiMsg, uiCode, slider.sliderPosition());
        // A drag sends TB_THUMBTRACK for each move and is not over yet; its end comes from
        // sliderReleased below. The other moves are complete at once.
        if (uiCode != TB_THUMBTRACK)
            record.ScrollParent(uiMsg, TB_ENDTRACK, slider.sliderPosition());
    });
    QObject::connect(&slider, &QAbstractSlider::sliderReleased, &slider, [&record, &slider, uiMsg] {
        record.ScrollParent(uiMsg, TB_THUMBPOSITION, slider.sliderPosition());
        record.ScrollParent(uiMsg, TB_ENDTRACK, slider.sliderPosition());
    });
}

} // namespace

// Answers for the name alone. A name in this list can still get no widget from
// MakeStandardControl, as "tooltips_class32" does, so a caller has to expect null there.
bool IsStandardControlClass(std::string_view sClassName)
{
    static constexpr std::string_view kClasses[] = {"Button", "Static", "Edit", "ComboBox", "ListBox",
        "SysListView32", "SysHeader32", "SysDateTimePick32", "msctls_trackbar32", "msctls_progress32",
        "SysTabControl32", "msctls_statusbar32", "tooltips_class32", "msctls_hotkey32"};
    for (const std::string_view sClass : kClasses) {
        if (SameClass(sClassName, sClass))
            return true;
    }
    return false;
}

// Picks the widget by class name and applies the styles that have to hold from the start. Each
// branch that returns a widget also sets pHost to the same object; for an unknown class the result
// is null and pHost is left as it was. Signals are connected separately, by ConnectNotifications.
QWidget* MakeStandardControl(std::string_view sClassName, DWORD dwStyle, QWidget* pParent, CHostBase*& pHost)
{
    if (SameClass(sClassName, "Button"))
        return MakeButton(dwStyle, pParent, pHost);
    if (SameClass(sClassName, "Static"))
        return MakeStatic(dwStyle, pParent, pHost);
    if (SameClass(sClassName, "Edit"))
        return MakeEdit(dwStyle, pParent, pHost);
    if (SameClass(sClassName, "ComboBox")) {
        auto* pCombo = Make<QComboBox>(pParent, pHost);
        // The two lowest bits are the combo's type as one value. The simple and drop-down types
        // have an edit field, the drop-down list has none.
        const DWORD dwType = dwStyle & 0x3;
        pCombo->setEditable(dwType == CBS_SIMPLE || dwType == CBS_DROPDOWN);
        // By default Qt adds the typed text to an editable combo's list on Return; entries are to
        // come from the program.
        pCombo->setInsertPolicy(QComboBox::NoInsert);
        return pCombo;
    }
    if (SameClass(sClassName, "SysListView32")) {
        auto* pList = Make<QTreeWidget>(pParent, pHost);
        pList->setRootIsDecorated(false);
        // Qt then takes every row to be as high as the first, which matches the single height
        // COwnerDrawDelegate gives.
        pList->setUniformRowHeights(true);
        pList->setColumnCount(1);
        pList->setSelectionMode((dwStyle & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection
                                                                : QAbstractItemView::ExtendedSelection);
        pList->setSelectionBehavior(QAbstractItemView::SelectRows);
        return pList;
    }
    if (SameClass(sClassName, "SysHeader32"))
        return MakeHeader(pParent, pHost);
    if (SameClass(sClassName, "SysDateTimePick32")) {
        auto* pEdit = Make<QDateTimeEdit>(pParent, pHost);
        // The whole constant has to be present, since it may share bits with other date styles.
        const bool bTime = (dwStyle & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        pEdit->setDisplayFormat(bTime ? "HH:mm:ss" : "dd.MM.yyyy");
        pEdit->setCalendarPopup(!bTime);
        pEdit->setDateTime(QDateTime::currentDateTime());
        return pEdit;
    }
    if (SameClass(sClassName, "msctls_trackbar32")) {
        auto* pSlider = Make<QSlider>(pParent, pHost);
        pSlider->setOrientation((dwStyle & TBS_VERT) != 0 ? Qt::Vertical : Qt::Horizontal);
        pSlider->setRange(0, 100);
        return pSlider;
    }
    if (SameClass(sClassName, "msctls_progress32")) {
        auto* pBar = Make<QProgressBar>(pParent, pHost);
        pBar->setRange(0, 100);
        pBar->setValue(0);
        pBar->setTextVisible(false);
        return pBar;
    }
    if (SameClass(sClassName, "msctls_statusbar32")) {
        // A bar shows in the face colour whether it has parts or not: a
        // skinned window's background does not show through it.
        auto* pBar = Make<QWidget>(pParent, pHost);
        QPalette palette = pBar->palette();
        palette.setColor(QPalette::Window, ToQColor(GetSysColor(COLOR_BTNFACE)));
        pBar->setPalette(palette);
        pBar->setAutoFillBackground(true);
        return pBar;
    }
    if (SameClass(sClassName, "msctls_hotkey32"))
        return MakeHotKeyField(pParent, pHost);
    if (SameClass(sClassName, "SysTabControl32")) {
        auto* pTabs = Make<QTabBar>(pParent, pHost);
        // Tabs keep the width their texts need instead of being stretched across the bar.
        pTabs->setExpanding(false);
        return pTabs;
    }
    if (SameClass(sClassName, "ListBox")) {
        auto* pList = new CViewportHost<QListWidget>(pParent, false);
        pHost = pList;
        // Qt shows a horizontal bar whenever an entry is too wide; without the style there is to
        // be none.
        if ((dwStyle & WS_HSCROLL) == 0)
            pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // When both selection styles are set, the extended one wins.
        pList->setSelectionMode((dwStyle & LBS_EXTENDEDSEL) != 0 ? QAbstractItemView::ExtendedSelection
                : (dwStyle & LBS_MULTIPLESEL) != 0               ? QAbstractItemView::MultiSelection
                                                                  : QAbstractItemView::SingleSelection);
        return pList;
    }
    return nullptr;
}

// Finds the widget's kind by casting and connects its Qt signals to the matching notification
// codes. Call it once per record, as a second call would connect everything again and send each
// notice twice. The slots hold the record by reference, so it must be there while the widget can
// still send signals.
void ConnectNotifications(CWindowRecord& record)
{
    QWidget* pWidget = record.m_pWidget;
    // Turns a code into a slot. The code is copied into the inner lambda, because the outer
    // parameter is gone when the signal comes.
    auto notify = [&record](UINT uiCode) { return [&record, uiCode] { record.NotifyParent(uiCode); }; };
    if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
        QObject::connect(pButton, &QAbstractButton::clicked, pButton, notify(BN_CLICKED));
    } else if (auto* pLine = qobject_cast<QLineEdit*>(pWidget)) {
        QObject::connect(pLine, &QLineEdit::textChanged, pLine, notify(EN_CHANGE));
    } else if (auto* pText = qobject_cast<QPlainTextEdit*>(pWidget)) {
        QObject::connect(pText, &QPlainTextEdit::textChanged, pText, notify(EN_CHANGE));
        QObject::connect(pText->horizontalScrollBar(), &QScrollBar::valueChanged, pText, notify(EN_HSCROLL));
        QObject::connect(pText->verticalScrollBar(), &QScrollBar::valueChanged, pText, notify(EN_VSCROLL));
        // Reports the selection as a range, with both ends at the caret when nothing is selected.
        // It is tied to two signals, since the caret can move without a selection changing; an
        // action that raises both sends two notices.
        auto selectionMoved = [&record, pText] {
            SELCHANGE change;
            change.nmhdr.code = EN_SELCHANGE;
            change.chrg = {pText->textCursor().selectionStart(), pText->textCursor().selectionEnd()};
            record.NotifyParent(change.nmhdr);
        };
        QObject::connect(pText, &QPlainTextEdit::cursorPositionChanged, pText, selectionMoved);
        QObject::connect(pText, &QPlainTextEdit::selectionChanged, pText, selectionMoved);
    } else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) {
        // activated and textEdited come from the user's actions, not from calls that set the index
        // or text, so the program's own changes send no notice here.
        QObject::connect(pCombo, &QComboBox::activated, pCombo, notify(CBN_SELCHANGE));
        // A combo that is not editable has no line edit, and the pointer is null.
        if (QLineEdit* pComboEdit = pCombo->lineEdit())
            QObject::connect(pComboEdit, &QLineEdit::textEdited, pCombo, notify(CBN_EDITCHANGE));
        new CDropListInput(record, *pCombo);
        if ((record.m_dwStyle & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0) {
            pCombo->view()->setItemDelegate(new COwnerDrawDelegate(record, *pCombo->view(), ODT_COMBOBOX));
            new COwnerDrawComboFace(record, *pCombo);
        }
    } else if (auto* pTree = qobject_cast<QTreeWidget*>(pWidget)) {
        ConnectListView(record, *pTree);
        // Owner drawing and custom draw exclude each other, as a view has one delegate for all its
        // cells: with the style the parent draws whole rows, without it the parent may set
        // colours.
        if ((record.m_dwStyle & LVS_OWNERDRAWFIXED) != 0) {
            pTree->setItemDelegate(new COwnerDrawDelegate(record, *pTree, ODT_LISTVIEW));
            new COwnerDrawListBackground(record, *pTree);
        } else
            pTree->setItemDelegate(new CCustomDrawDelegate(record, *pTree));
    } else if (auto* pSlider = qobject_cast<QSlider*>(pWidget)) {
        ConnectTrackbar(record, *pSlider);
    } else if (auto* pDate = qobject_cast<QDateTimeEdit*>(pWidget)) {
        QObject::connect(pDate, &QDateTimeEdit::dateTimeChanged, pDate, [&record] {
            NMHDR header;
            header.code = DTN_DATETIMECHANGE;
            record.NotifyParent(header);
        });
    } else if (auto* pTabs = qobject_cast<QTabBar*>(pWidget)) {
        QObject::connect(pTabs, &QTabBar::currentChanged, pTabs, [&record] {
            NMHDR header;
            header.code = TCN_SELCHANGE;
            record.NotifyParent(header);
        });
    } else if (auto* pList = qobject_cast<QListWidget*>(pWidget)) {
        if ((record.m_dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0)
            pList->setItemDelegate(new COwnerDrawDelegate(record, *pList, ODT_LISTBOX));
        // Without LBS_NOTIFY the parent hears nothing of selections and double clicks; owner
        // drawing above does not depend on it.
        if ((record.m_dwStyle & LBS_NOTIFY) != 0) {
            QObject::connect(pList, &QListWidget::itemSelectionChanged, pList, notify(LBN_SELCHANGE));
            QObject::connect(pList, &QListWidget::itemDoubleClicked, pList, notify(LBN_DBLCLK));
        }
    }
}

// The order of the tests matters: a push button is also a QAbstractButton and would be taken for a
// static if it were not tested first. A result of 0 means that no colour message applies to this
// control.
UINT CtlColorMessage(const CWindowRecord& record)
{
    const QWidget* pWidget = record.m_pWidget;
    // As the system asks: check boxes, radio buttons, group boxes and
    // read-only edits paint like statics.
    if (qobject_cast<const QPushButton*>(pWidget) != nullptr)
        return WM_CTLCOLORBTN;
    if (qobject_cast<const QLabel*>(pWidget) != nullptr || qobject_cast<const QAbstractButton*>(pWidget) != nullptr
        || qobject_cast<const QGroupBox*>(pWidget) != nullptr)
        return WM_CTLCOLORSTATIC;
    if (const auto* pLine = qobject_cast<const QLineEdit*>(pWidget))
        return pLine->isReadOnly() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    if (const auto* pText = qobject_cast<const QPlainTextEdit*>(pWidget))
        return pText->isReadOnly() ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    if (qobject_cast<const QListWidget*>(pWidget) != nullptr)
        return WM_CTLCOLORLISTBOX;
    // A combo box's face and edit part, a date field's edit part.
    if (qobject_cast<const QComboBox*>(pWidget) != nullptr || qobject_cast<const QAbstractSpinBox*>(pWidget) != nullptr)
        return WM_CTLCOLOREDIT;
    return 0;
}

void ApplyControlColours(CWindowRecord& record, COLORREF text, HBRUSH hBrush)
{
    QWidget* pWidget = record.m_pWidget;
    const auto pBrush = FindGdiObject<TBrushData>(hBrush);
    // No brush answered: the style's colours (again).
    if (pBrush == nullptr) {
        // The flag tells that the present palette came from an earlier brush. Only then is it
        // reset, so a palette set elsewhere, like the status bar's, survives.
        if (record.m_bCtlColoured) {
            record.m_bCtlColoured = false;
            pWidget->setPalette(QPalette());
        }
        return;
    }
    record.m_bCtlColoured = true;
    // Starts from the present palette, so the roles and the disabled group not set below keep
    // their colours.
    QPalette palette = pWidget->palette();
    const QColor textColour = ToQColor(text);
    // A disabled control keeps the style's grey text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, textColour);
        palette.setColor(group, QPalette::Text, textColour);
        palette.setColor(group, QPalette::ButtonText, textColour);
    }
    // A hollow brush changes the text colour and leaves the background as it is.
    if (pBrush->uiStyle != BS_NULL) {
        const QColor fill = ToQColor(pBrush->colour);
        palette.setColor(QPalette::Window, fill);
        palette.setColor(QPalette::Base, fill);
        palette.setColor(QPalette::Button, fill);
        // Under the control's own painting, in this very paint.
        QPainter painter(pWidget);
        painter.fillRect(pWidget->rect(), fill);
    }
    // Only a change schedules another paint, so the same answer costs nothing.
    if (palette != pWidget->palette())
        pWidget->setPalette(palette);
}

// ConnectTrackbar takes TB_THUMBTRACK as the sign of a drag that is still going on, so any action
// not listed here gets no TB_ENDTRACK of its own.
UINT SliderActionCode(int iAction)
{
    switch (iAction) {
    case QAbstractSlider::SliderSingleStepAdd:
        return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return TB_BOTTOM;
    default:
        return TB_THUMBTRACK;
    }
}

// A multi-line edit is covered by its viewport, which has a cursor of its own; one set on the
// outer widget would not show over the text.
QWidget* CursorWidget(const CWindowRecord& record)
{
    if (auto* pText = qobject_cast<QPlainTextEdit*>(record.m_pWidget))
        return pText->viewport();
    return record.m_pWidget;
}

// Undoes a cursor set by the window. Unsetting it on the text's viewport would leave the inherited
// arrow, so the I-beam is set outright.
void ShowOwnCursor(const CWindowRecord& record)
{
    if (auto* pText = qobject_cast<QPlainTextEdit*>(record.m_pWidget))
        pText->viewport()->setCursor(Qt::IBeamCursor);
    else
        record.m_pWidget->unsetCursor();
}

// The height given for a combo box can include its open list, while the widget is the closed box.
// With a hint of 24, a height of 200 becomes 24 and a height of 15 stays 15.
int ShownHeight(const QWidget* pWidget, int iHeight)
{
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pWidget))
        return std::min(iHeight, pCombo->sizeHint().height());
    return iHeight;
}

// Covers the controls that are drawn as a whole. Lists and combo boxes give 0 here, because their
// entries are drawn through COwnerDrawDelegate.
UINT OwnerDrawType(const CWindowRecord& record)
{
    if (qobject_cast<const QPushButton*>(record.m_pWidget) != nullptr && (record.m_dwStyle & BS_TYPEMASK) == BS_OWNERDRAW)
        return ODT_BUTTON;
    if (qobject_cast<const QLabel*>(record.m_pWidget) != nullptr && (record.m_dwStyle & 0x1F) == SS_OWNERDRAW)
        return ODT_STATIC;
    return 0;
}

// Gathers the flags from the widget at the moment of the call. Pressed, default and ticked apply
// to push buttons only; the other states are read for any widget.
UINT OwnerDrawState(const CWindowRecord& record)
{
    const QWidget* pWidget = record.m_pWidget;
    UINT uiState = 0;
    if (const auto* pButton = qobject_cast<const QPushButton*>(pWidget)) {
        uiState |= pButton->isDown() ? ODS_SELECTED : 0;
        uiState |= pButton->isDefault() ? ODS_DEFAULT : 0;
        uiState |= pButton->isChecked() ? ODS_CHECKED : 0;
    }
    uiState |= pWidget->isEnabled() ? 0 : ODS_DISABLED;
    uiState |= pWidget->hasFocus() ? ODS_FOCUS : 0;
    uiState |= pWidget->underMouse() ? ODS_HOTLIGHT : 0;
    return uiState;
}

// False means that the widget shows no text that can be set, which includes a combo box without an
// edit field. Setting an edit's text raises textChanged and so EN_CHANGE, and a multi-line edit
// takes the text whole, whatever its limit.
bool SetControlText(QWidget* pWidget, const QString& sText)
{
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        pLabel->setText(sText);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
        pButton->setText(sText);
    else if (auto* pLine = qobject_cast<QLineEdit*>(pWidget))
        pLine->setText(sText);
    else if (auto* pText = qobject_cast<QPlainTextEdit*>(pWidget))
        pText->setPlainText(sText);
    else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
        pGroup->setTitle(sText);
    else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget); pCombo != nullptr && pCombo->isEditable())
        pCombo->setEditText(sText);
    else
        return false;
    return true;
}

// False for anything but a multi-line edit, a single-line one included, so the caller knows that
// it has to set the limit in another way.
bool SetTextAreaLimit(QWidget* pWidget, int iLimit)
{
    auto* pArea = dynamic_cast<CTextArea*>(pWidget);
    if (pArea == nullptr)
        return false;
    pArea->m_iLimit = iLimit;
    return true;
}

// Gives 0 for a widget that is no multi-line edit; a limit set to 0 looks the same.
int TextAreaLimit(const QWidget* pWidget)
{
    const auto* pArea = dynamic_cast<const CTextArea*>(pWidget);
    return pArea != nullptr ? pArea->m_iLimit : 0;
}

// No value means a control without a text, which differs from an empty text. Unlike
// SetControlText, this also answers for a combo box that is not editable, with its selected entry.
std::optional<QString> ControlText(const QWidget* pWidget)
{
    if (const auto* pLabel = qobject_cast<const QLabel*>(pWidget))
        return pLabel->text();
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pWidget))
        return pButton->text();
    if (const auto* pLine = qobject_cast<const QLineEdit*>(pWidget))
        return pLine->text();
    if (const auto* pText = qobject_cast<const QPlainTextEdit*>(pWidget))
        return pText->toPlainText();
    if (const auto* pGroup = qobject_cast<const QGroupBox*>(pWidget))
        return pGroup->title();
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pWidget))
        return pCombo->currentText();
    return std::nullopt;
}

// These explicit instantiations generate the members of CHost for each listed widget in this unit.
template class CHost<QCheckBox>;
template class CHost<QRadioButton>;
template class CHost<QGroupBox>;
template class CHost<QPlainTextEdit>;
template class CHost<QComboBox>;
template class CHost<QListWidget>;
template class CHost<QTreeWidget>;
template class CHost<QHeaderView>;
template class CHost<QSlider>;
template class CHost<QProgressBar>;
template class CHost<QTabBar>;
template class CHost<QDateTimeEdit>;

} // namespace Zeq::Platform

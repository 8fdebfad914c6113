/*
 * Puts Qt's message boxes, file and folder dialogs and clipboard behind the toolkit-free
 * interfaces. Callers reach an implementation through a Get function, which asks TInstalled for
 * the installed pointer and falls back to a shared Qt object. The dialogs run modally: they
 * translate flags and texts to Qt, block in exec or a static chooser, then translate the result
 * back to the caller's codes. Only the folder dialog calls back while it is open, through
 * IFolderBrowseEvents. ToNameFilters stands apart as plain string work for the file chooser.
 */
#include "platform/ui/DesktopDialogs.h"

#include "platform/ui/ButtonBox.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// Null when there is no owner or its handle has no record; the dialog then opens without a parent.
QWidget* OwnerWidget(CWnd* pOwner)
{
    const CWindowRecord* pRecord = pOwner != nullptr ? CWindowRecord::Find(pOwner->m_hWnd) : nullptr;
    return pRecord != nullptr ? pRecord->m_pWidget : nullptr;
}

// The icon is a number in bits 4 to 7, not a set of flags, so it is masked and compared whole:
// 0x124 gives 0x20, a question. Testing single bits would fail, as 0x30 (warning) contains both
// 0x10 and 0x20.
QMessageBox::Icon IconOf(UINT uiType)
{
    const UINT uiIcon = uiType & 0xF0;
    return uiIcon == MB_ICONERROR     ? QMessageBox::Critical
        : uiIcon == MB_ICONQUESTION    ? QMessageBox::Question
        : uiIcon == MB_ICONWARNING     ? QMessageBox::Warning
        : uiIcon == MB_ICONINFORMATION ? QMessageBox::Information
                                       : QMessageBox::NoIcon;
}

// Holds the keys back from a box and its buttons until the user presses a
// mouse button in it.
class CKeysAfterClick : public QObject
{
public:
    explicit CKeysAfterClick(QWidget& box)
        : m_box(box)
    {
        // Installed on the application, because a filter on the box alone would not see the keys
        // sent to its buttons. The price is that events of other objects pass through here too.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~CKeysAfterClick() override { QCoreApplication::instance()->removeEventFilter(this); }
    CKeysAfterClick(const CKeysAfterClick&) = delete;
    CKeysAfterClick& operator=(const CKeysAfterClick&) = delete;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        // Lets everything through after the first click, and at any time whatever is not the box
        // or a widget inside it, so other windows keep their keys.
        if (m_bClicked || pWidget == nullptr || (pWidget != &m_box && !m_box.isAncestorOf(pWidget)))
            return false;
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
            m_bClicked = true;
            // Now it may have the keyboard.
            if (QWindow* pWindow = m_box.windowHandle()) {
                pWindow->setFlag(Qt::WindowDoesNotAcceptFocus, false);
                pWindow->requestActivate();
            }
            // The press itself is passed on, so a first click on a button also works as a click on
            // that button.
            return false;
        case QEvent::ShortcutOverride:
            // Taken here, so that no button's shortcut answers either.
            pEvent->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Swallowed before the box sees it; otherwise Return would take the default button and
            // Escape could close the box.
            return true;
        default:
            return false;
        }
    }

private:
    QWidget& m_box;
    bool m_bClicked = false;
};

class CQtMessageBoxes : public IMessageBoxes
{
public:
    int MessageBox(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType) override
    {
        return Ask(pOwner, sText, sCaption, uiType, nullptr, nullptr);
    }

    int MessageBoxWithCheck(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        std::string_view sCheckText, bool* pbChecked) override
    {
        return Ask(pOwner, sText, sCaption, uiType, &sCheckText, pbChecked);
    }

private:
    // Serves both kinds of message box; psCheckText is null for the one without a check box. One
    // table of buttons drives the whole exchange: its entries choose Qt's buttons, its order
    // decides the default, and its codes turn the result back into an answer.
    static int Ask(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        const std::string_view* psCheckText, bool* pbChecked)
    {
        QMessageBox box(OwnerWidget(pOwner));
        // The box owns the check box once it is set.
        QCheckBox* pCheck = psCheckText != nullptr ? new QCheckBox(ToQt(*psCheckText)) : nullptr;
        box.setCheckBox(pCheck);
        box.setTextFormat(Qt::PlainText);
        box.setText(ToQt(sText));
        box.setWindowTitle(ToQt(sCaption));
        box.setIcon(IconOf(uiType));
        struct TButton
        {
            QMessageBox::StandardButton button;
            int iAnswer;
        };
        std::vector<TButton> buttons;
        // The low four bits are a number as well. MB_OK and values without a case get a single OK
        // button.
        switch (uiType & 0x0F) {
        case MB_OKCANCEL:
            buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        default:
            buttons = {{QMessageBox::Ok, IDOK}};
            break;
        }
        QMessageBox::StandardButtons standard;
        for (const TButton& button : buttons)
            standard |= button.button;
        box.setStandardButtons(standard);
        // The size check keeps the index valid: MB_OK with MB_DEFBUTTON2 has one button, so the
        // default stays at 0.
        const size_t uiDefault = (uiType & MB_DEFBUTTON2) != 0 && buttons.size() > 1 ? 1 : 0;
        box.setDefaultButton(buttons[uiDefault].button);
        // Declared after the box and therefore destroyed before it, since the filter holds a
        // reference to the box.
        std::optional<CKeysAfterClick> keysAfterClick;
        if ((uiType & MB_NOFOCUS) != 0) {
            // Both settings must be made before exec shows the window, or it could take the
            // activation on appearing.
            box.setAttribute(Qt::WA_ShowWithoutActivating);
            box.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
            keysAfterClick.emplace(box);
        }
        // Gives the value of the standard button pressed. A box ended with done(0) gives 0, which
        // matches no entry below.
        const int iChosen = box.exec();
        // Written whichever way the box ended, so a ticked box is reported with a refusal too.
        if (pbChecked != nullptr)
            *pbChecked = pCheck != nullptr && pCheck->isChecked();
        for (const TButton& button : buttons) {
            if (button.button == iChosen)
                return button.iAnswer;
        }
        // Closed without a button (also by code): Cancel or No where the
        // box has one, so that no question is taken for a Yes; else the
        // first.
        for (const int iRefusal : {IDCANCEL, IDNO}) {
            // Cancel is looked for through the whole table before No, so Yes/No/Cancel answers
            // IDCANCEL and Yes/No answers IDNO.
            for (const TButton& button : buttons) {
                if (button.iAnswer == iRefusal)
                    return iRefusal;
            }
        }
        // Reached by tables with neither refusal: OK alone gives IDOK, Abort/Retry/Ignore gives
        // IDABORT.
        return buttons.front().iAnswer;
    }
};

class CQtButtonBoxes : public IButtonBoxes
{
public:
    // Keeps the added buttons in the caller's order and finds the clicked one by its pointer,
    // because texts may repeat and the box may arrange its buttons differently on screen.
    int ButtonBox(CWnd* pOwner, std::string_view sText, std::string_view sCaption, UINT uiType,
        const std::vector<std::string>& buttons) override
    {
        QMessageBox box(OwnerWidget(pOwner));
        box.setTextFormat(Qt::PlainText);
        box.setText(ToQt(sText));
        box.setWindowTitle(ToQt(sCaption));
        box.setIcon(IconOf(uiType));
        std::vector<QAbstractButton*> added;
        for (const std::string& sButton : buttons)
            added.push_back(box.addButton(ToQt(sButton), QMessageBox::AcceptRole));
        if (!added.empty())
            box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
        box.exec();
        const auto chosen = std::find(added.begin(), added.end(), box.clickedButton());
        // The second of two texts gives kFirstCustomButton + 1. A box closed without one of these
        // buttons, or an empty list of texts, gives IDCANCEL.
        return chosen == added.end() ? IDCANCEL : kFirstCustomButton + int(chosen - added.begin());
    }
};

class CQtFileChooser : public IFileChooser
{
public:
    bool ChooseFile(CWnd* pOwner, const TFileChooserRequest& request, std::string* psPath) override
    {
        // Folder "/home" and name "a.txt" start at "/home/a.txt"; a name alone is used as it is,
        // and with neither the start stays empty, leaving the place to Qt.
        QString sStart = ToQt(request.sFolder);
        if (!request.sFileName.empty())
            sStart = sStart.isEmpty() ? ToQt(request.sFileName) : sStart + "/" + ToQt(request.sFileName);
        const QString sFilters = QString::fromStdString(ToNameFilters(request.sFilter));
        const QString sChosen = request.bSave
            ? QFileDialog::getSaveFileName(OwnerWidget(pOwner), ToQt(request.sTitle), sStart, sFilters)
            : QFileDialog::getOpenFileName(OwnerWidget(pOwner), ToQt(request.sTitle), sStart, sFilters);
        // Qt reports a cancelled chooser as an empty path. *psPath is then left untouched.
        if (sChosen.isEmpty() || psPath == nullptr)
            return false;
        *psPath = sChosen.toStdString();
        return true;
    }
};

// The non-native dialog: only it has room for the status line.
class CQtFolderBrowseDialog : public IFolderBrowseDialog
{
public:
    // Only borrows the dialog and the label, which live in BrowseForFolder's call; the event
    // receiver must not keep this object after that call returns.
    CQtFolderBrowseDialog(QFileDialog& dialog, QLabel& status)
        : m_dialog(dialog)
        , m_status(status)
    {
    }
    // Finds the button by its role rather than its text, which depends on language and mode.
    // Without a button box it does nothing.
    void EnableOK(bool bEnable) override
    {
        if (auto* pButtons = m_dialog.findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* pButton : pButtons->buttons()) {
                if (pButtons->buttonRole(pButton) == QDialogButtonBox::AcceptRole)
                    pButton->setEnabled(bEnable);
            }
        }
    }
    // In folder mode the folder shown is the one accepted.
    void SetSelection(std::string_view sPath) override { m_dialog.setDirectory(ToQt(sPath)); }
    void SetStatusText(std::string_view sText) override { m_status.setText(ToQt(sText)); }

private:
    QFileDialog& m_dialog;
    QLabel& m_status;
};

class CQtFolderBrowser : public IFolderBrowser
{
public:
    // Builds the dialog, adds the status label, connects the signals, lets the caller prepare it
    // and only then runs it. *psChosen is written only on success.
    bool BrowseForFolder(CWnd* pOwner, const TFolderBrowseRequest& request, IFolderBrowseEvents& events,
        std::string* psChosen) override
    {
        QFileDialog dialog(OwnerWidget(pOwner), ToQt(request.sTitle), ToQt(request.sRoot));
        // Set before the layout and the buttons are looked for: a native dialog has no Qt widgets
        // to extend or search.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, (request.uiFlags & BIF_BROWSEINCLUDEFILES) == 0);
        auto* pStatus = new QLabel(&dialog);
        pStatus->setObjectName(QStringLiteral("folderBrowseStatus"));
        pStatus->setTextFormat(Qt::PlainText);
        pStatus->setVisible((request.uiFlags & BIF_STATUSTEXT) != 0);
        // Rows count from 0, so rowCount() is the first free row: a grid of four rows puts the
        // label in row 4, across all columns.
        if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout()))
            pGrid->addWidget(pStatus, pGrid->rowCount(), 0, 1, pGrid->columnCount());
        CQtFolderBrowseDialog open(dialog, *pStatus);
        // Only an absolute path that exists is passed on; a bare name or a path already gone is
        // reported as an empty string. The captured references stay valid because exec returns
        // before this call ends.
        const auto changed = [&](const QString& sPath) {
            const QFileInfo info(sPath);
            events.OnSelectionChanged(open, info.isAbsolute() && info.exists() ? sPath.toStdString() : std::string());
        };
        // Connected before OnInitialized, so a signal raised by what the caller does there is
        // heard as well.
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, changed);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, changed);
        events.OnInitialized(open);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || psChosen == nullptr)
            return false;
        *psChosen = chosen.front().toStdString();
        return true;
    }
};

class CQtClipboard : public IClipboard
{
public:
    std::string GetText(bool bSelection) override
    {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (pClipboard == nullptr)
            return {};
        return pClipboard->text(bSelection ? QClipboard::Selection : QClipboard::Clipboard).toStdString();
    }
    void SetText(std::string_view sText, bool bSelection) override
    {
        QClipboard* pClipboard = QGuiApplication::clipboard();
        if (pClipboard != nullptr)
            pClipboard->setText(ToQt(sText), bSelection ? QClipboard::Selection : QClipboard::Clipboard);
    }
};

// Pairs an interface with its Qt implementation. Each pairing has its own pointer, so replacing
// the clipboard leaves the message boxes alone.
template<class TInterface, class TQt> struct TInstalled
{
    static TInterface*& Pointer()
    {
        // One pointer per thread: an object installed on one thread is not seen from another.
        thread_local TInterface* t_pInstalled = nullptr;
        return t_pInstalled;
    }
    static TInterface& Get()
    {
        // Built at the first Get, even if another object is installed, and kept afterwards, so
        // references to it stay valid.
        static TQt qt;
        return Pointer() != nullptr ? *Pointer() : qt;
    }
};

using TBoxes = TInstalled<IMessageBoxes, CQtMessageBoxes>;
using TButtonBoxes = TInstalled<IButtonBoxes, CQtButtonBoxes>;
using TFiles = TInstalled<IFileChooser, CQtFileChooser>;
using TFolderBrowsers = TInstalled<IFolderBrowser, CQtFolderBrowser>;
using TClipboards = TInstalled<IClipboard, CQtClipboard>;

} // namespace

IMessageBoxes& GetMessageBoxes()
{
    return TBoxes::Get();
}

// Stores the pointer without owning it. A reference fetched earlier still leads to the former
// object, so fetch it anew after a change.
void SetMessageBoxes(IMessageBoxes* pBoxes)
{
    TBoxes::Pointer() = pBoxes;
}

IButtonBoxes& GetButtonBoxes()
{
    return TButtonBoxes::Get();
}

void SetButtonBoxes(IButtonBoxes* pBoxes)
{
    TButtonBoxes::Pointer() = pBoxes;
}

IFileChooser& GetFileChooser()
{
    return TFiles::Get();
}

void SetFileChooser(IFileChooser* pChooser)
{
    TFiles::Pointer() = pChooser;
}

IFolderBrowser& GetFolderBrowser()
{
    return TFolderBrowsers::Get();
}

void SetFolderBrowser(IFolderBrowser* pBrowser)
{
    TFolderBrowsers::Pointer() = pBrowser;
}

IClipboard& GetClipboard()
{
    return TClipboards::Get();
}

void SetClipboard(IClipboard* pClipboard)
{
    TClipboards::Pointer() = pClipboard;
}

// Works in two passes: cut the text at each bar, then join the parts two by two. A description
// without patterns at the end is dropped, and empty input gives an empty result.
std::string ToNameFilters(std::string_view sFilter)
{
    // Pairs of description and patterns, separated by "|", ended by "||".
    std::vector<std::string> parts;
    size_t uiStart = 0;
    while (uiStart < sFilter.size()) {
        const size_t uiBar = sFilter.find('|', uiStart);
        const size_t uiEnd = uiBar == std::string_view::npos ? sFilter.size() : uiBar;
        parts.emplace_back(sFilter.substr(uiStart, uiEnd - uiStart));
        // Steps over the bar. "Pictures|*.png||" yields "Pictures", "*.png" and one empty part,
        // which has no partner and is ignored below.
        uiStart = uiEnd + 1;
    }
    std::string sFilters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break;
        std::string sPatterns = parts[i + 1];
        std::replace(sPatterns.begin(), sPatterns.end(), ';', ' ');
        if (!sFilters.empty())
            sFilters += ";;";
        // Qt reads the patterns from the last parentheses of a filter.
        const std::string sOwn = "(" + sPatterns + ")";
        // "Text files (*.txt)" already ends in "(*.txt)" and stays as it is, while "All files"
        // becomes "All files (*.*)". The length is checked first because the unsigned subtraction
        // would wrap for a description shorter than its patterns.
        const bool bShown = parts[i].size() >= sOwn.size()
            && parts[i].compare(parts[i].size() - sOwn.size(), sOwn.size(), sOwn) == 0;
        sFilters += bShown ? parts[i] : parts[i] + " " + sOwn;
    }
    return sFilters;
}

} // namespace Zeq::Platform

#pragma once
// Dialogs from the resource script's templates: the window and its controls
// placed in dialog units (fixed base units 6 x 13, so layouts never depend
// on installed fonts), modal with a nested loop and EndDialog's code, or
// modeless; OnInitDialog, OnOK and OnCancel, and data exchange with the
// controls. Enter gives the default button's command, Escape and closing
// the window IDCANCEL. Free of any toolkit.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

struct TDialogTemplate;

using INT_PTR = intptr_t;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;

// Dialog units to pixels: x * 6 / 4 and y * 13 / 8, each truncated.
RECT DialogUnitsToPixels(const RECT& rect);

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, bool bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate)
        , m_pDlgWnd(pDlgWnd)
    {
    }
    bool m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Set by an exchange that found no such control or no number.
    bool m_bFailed = false;
};

void DDX_Text(CDataExchange* pDX, UINT uiId, std::string& sValue);
void DDX_Text(CDataExchange* pDX, UINT uiId, int& iValue);
// BST_ values of a check box or radio button.
void DDX_Check(CDataExchange* pDX, UINT uiId, int& iValue);
// The style that starts a group of controls (radio buttons, tab stops).
inline constexpr DWORD WS_GROUP = 0x00020000u;

// The index of the checked radio button among the radio buttons of the
// group that starts at uiFirstId (up to the next control with WS_GROUP);
// -1 for none.
void DDX_Radio(CDataExchange* pDX, UINT uiFirstId, int& iValue);
// The selected item of a combo box; -1 for none.
void DDX_CBIndex(CDataExchange* pDX, UINT uiId, int& iValue);
// Binds the member object to the template's control once.
void DDX_Control(CDataExchange* pDX, UINT uiId, CWnd& control);

class CDialog : public CWnd
{
public:
    CDialog();
    explicit CDialog(UINT uiTemplateId, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Shows the dialog owned by the parent (which is disabled meanwhile)
    // and returns EndDialog's code once it ends; -1 when the template is
    // missing or the window cannot be made.
    virtual INT_PTR DoModal();
    // Modeless: the window stays until DestroyWindow. A template of
    // WS_CHILD style makes a child of pParentWnd at the template's place.
    bool Create(UINT uiTemplateId, CWnd* pParentWnd = nullptr);
    void EndDialog(int iResult);
    bool UpdateData(bool bSaveAndValidate = true);
    void MapDialogRect(RECT* pRect) const;
    bool SetDlgItemText(UINT uiId, std::string_view sText);
    std::string GetDlgItemText(UINT uiId) const;

    // Once the controls exist, before the dialog shows; data exchange into
    // the controls. True lets the system put the focus on the first control.
    virtual bool OnInitDialog();

    UINT m_uiTemplateId = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // The template the window is made from: the resource's, unless a
    // class builds its own.
    virtual const TDialogTemplate* FindTemplate(UINT uiTemplateId) const;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT uiMsg, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreateFromTemplate(UINT uiTemplateId, CWnd* pParentWnd, bool bModal);

    struct TModal;
    std::unique_ptr<TModal> m_pModal;
    UINT m_uiDefaultId = IDOK;
};

class CDialogEx : public CDialog
{
public:
    using CDialog::CDialog;
};

} // namespace Zeq::Platform

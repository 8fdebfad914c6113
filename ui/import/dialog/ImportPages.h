#pragma once
// The three pages of the contacts import dialog (templates 801, 783, 785),
// each a view of the dialog's run: ShowRun puts the run's state into the
// controls, and the user's acts go to the dialog, which hands them to the
// run and shows it again. The pages live inside the dialog. UI thread.
#include <map>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/controls/XHTMLStatic.h"
#include "ui/import/ImportRun.h"

namespace Zeq::Ng {

// What the pages hand to the dialog.
class IImportPageEvents
{
public:
    virtual ~IImportPageEvents() = default;
    virtual void OnReaderProgress(Platform::WPARAM wParam, Platform::LPARAM lParam) = 0;
    virtual void OnBoxToggled(int iRow, bool bTicked) = 0;
    virtual void OnRowClick(int iRow, int iX) = 0;
    virtual void OnSelectAll(bool bTick) = 0;
    virtual void OnPause() = 0;
    virtual void OnAddPhoneContact() = 0;
    virtual void OnMessageEdited(const std::string& sText) = 0;
    // Return in the invitation: true when the page took it.
    virtual bool OnMessageReturn(int iCaret, int& iNewCaret) = 0;
    virtual void OnSendToggled(bool bSend) = 0;
};

class CImportContactsInfoDlg : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 801;
    static constexpr Platform::UINT kPictureId = 1287;
    static constexpr Platform::UINT kTextId = 1402;
    static constexpr Platform::UINT kWaitId = 1455;
    static constexpr Platform::UINT kProgressId = 1268;

    explicit CImportContactsInfoDlg(IImportPageEvents& events);
    void ShowRun(const CImportRun::TInfoPage& page);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // The address book's reader tells its progress here.
    Platform::LRESULT OnProgress(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    IImportPageEvents& m_events;
    CGdiImageCtrl m_picture;
    Platform::CProgressCtrl m_progress;
    uint32_t m_uiShownPicture = 0;
};

class CImportContactsListDlg : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 783;
    static constexpr Platform::UINT kListId = 1098;
    static constexpr Platform::UINT kTitleId = 1388;
    static constexpr Platform::UINT kSelectAllId = 1047;
    static constexpr Platform::UINT kDeselectAllId = 1099;
    static constexpr Platform::UINT kPauseId = 1367;
    static constexpr Platform::UINT kAddPhoneId = 1502;
    static constexpr Platform::UINT kCountId = 1454;
    static constexpr Platform::UINT kProgressId = 1268;
    static constexpr Platform::UINT kMatchingId = 1391;
    static constexpr Platform::UINT kSeparatorId = 1406;
    // The row images, in image-list order.
    static constexpr uint16_t kRowIcons[] = {777, 793, 794, 800, 799, 841, 814, 940};

    explicit CImportContactsListDlg(IImportPageEvents& events);
    ~CImportContactsListDlg() override;
    void ShowRun(const CImportRun& run);
    Platform::CListCtrl& GetList() { return m_list; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnItemChanged(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnListClick(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnSelectAll();
    void OnDeselectAll();
    void OnPause();
    void OnAddPhone();
    DECLARE_MESSAGE_MAP()

private:
    void ShowRows(const CImportRun& run);
    void ShowChangedRows(const TImportRows& rows);
    void ShowIcon(Platform::UINT uiControl, uint32_t uiIcon);
    void ShowItem(Platform::UINT uiId, bool bShow, bool bEnable = true);

    IImportPageEvents& m_events;
    Platform::CListCtrl m_list;
    Platform::CImageList m_images;
    CXHTMLStatic m_title;
    CSeparator m_separator;
    Platform::CProgressCtrl m_progress;
    // Icons the legend shows, by control; the page owns them.
    std::map<Platform::UINT, std::pair<uint32_t, Platform::HICON>> m_icons;
    // Set while the page shows the run: the list's own notices of it are
    // not the user's.
    bool m_bShowing = false;
    // The rows as the list shows them, the user's ticks included.
    TImportRows m_shown;
    // The run's rows edition and removals m_shown follows; 0 never is one.
    uint64_t m_uiShownEdition = 0;
    size_t m_uiRemovalsShown = 0;
};

// The invitation edit: its focus is a change of the text's rule.
class CInvitationEdit : public Platform::CEdit
{
public:
    explicit CInvitationEdit(IImportPageEvents& events) : m_events(events) {}
    bool m_bShowing = false;

protected:
    void OnSetFocus(Platform::CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()

private:
    IImportPageEvents& m_events;
};

class CImportContactsMessageDlg : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 785;
    static constexpr Platform::UINT kEditId = 1380;
    static constexpr Platform::UINT kExplanationId = 1381;
    static constexpr Platform::UINT kHeadingId = 1382;
    static constexpr Platform::UINT kSendId = 1048;
    static constexpr Platform::UINT kCounterId = 1398;

    explicit CImportContactsMessageDlg(IImportPageEvents& events);
    void ShowRun(const CImportRun::TMessagePage& page);
    // What the edit holds now, line breaks as "\r\n".
    std::string GetText() const;
    bool IsSendTicked() const { return m_send.GetCheck() == Platform::BST_CHECKED; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnTextChanged();
    void OnSendClicked();
    DECLARE_MESSAGE_MAP()

private:
    IImportPageEvents& m_events;
    CInvitationEdit m_edit;
    CStaticAdvanced m_heading;
    CStaticAdvanced m_explanation;
    Platform::CButton m_send;
    int m_iLimit = -1;
    bool m_bWritable = false;
};

} // namespace Zeq::Ng

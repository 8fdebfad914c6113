#pragma once
// The options dialog: the list of option pages on the left, the selected
// page on its right, OK and Cancel below. The caller fills the pages'
// members (and, optionally, the page to open), runs DoModal and, after
// IDOK, reads the members back; after IDCANCEL they hold what the caller
// wrote. On OK every listed page is read and then sent the apply message,
// in list order; a page whose fields cannot be read, or a most-used count
// outside 1 to 10, keeps the sheet open on that page with a hint. The
// selected entry is remembered for the next opening. GUI thread.
#include <array>
#include <memory>
#include <vector>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/InfoWnd.h"
#include "ui/dialogs/OptionsListCtrl.h"
#include "ui/dialogs/OptionsPageAdvanced.h"
#include "ui/dialogs/OptionsPageCallerId.h"
#include "ui/dialogs/OptionsPageConnection.h"
#include "ui/dialogs/OptionsPageCallSettings.h"
#include "ui/dialogs/OptionsPageGeneral.h"
#include "ui/dialogs/OptionsPageHotKeys.h"
#include "ui/dialogs/OptionsPageNotfications.h"
#include "ui/dialogs/OptionsPagePrivacy.h"
#include "ui/dialogs/OptionsPageSoundDevices.h"
#include "ui/dialogs/OptionsPageVoicemail.h"

namespace Zeq::Ng {

class IMainWindow;

class COptionsSheetV2 : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 215;
    static constexpr Platform::UINT kPageList = 1098;
    // List positions, as the entries' pictures and the remembered page
    // count them.
    static constexpr int kGeneralEntry = 0;
    static constexpr int kPrivacyEntry = 1;
    static constexpr int kNotificationsEntry = 2;
    static constexpr int kSoundDevicesEntry = 3;
    static constexpr int kHotKeysEntry = 4;
    static constexpr int kConnectionEntry = 5;
    static constexpr int kAdvancedEntry = 6;
    static constexpr int kCallSettingsEntry = 7;
    static constexpr int kEntryCount = 8;
    static constexpr int kPictureCount = 10;
    // Selects the first entry.
    static constexpr Platform::UINT kSelectFirstCommand = 999;
    // Answered with 0, nothing else.
    static constexpr Platform::UINT kIgnoredMessage = Platform::WM_APP + 21;
    static constexpr int kMinMostUsed = 1;
    static constexpr int kMaxMostUsed = 10;
    static constexpr Platform::UINT kHintDelayMs = 100;
    // Between the page list and the page, and right of the page.
    static constexpr int32_t kPageMargin = 10;
    static constexpr int kListRowHeight = 100;

    explicit COptionsSheetV2(Platform::CWnd* pParent = nullptr);
    ~COptionsSheetV2() override;

    // The page listed at a position instead of the sheet's own (tests
    // record); nullptr lists nothing there.
    void SetListedPage(int iPosition, COptionsPage* pPage);
    // The page whose most-used count OK checks.
    void SetAdvancedPage(COptionsPageAdvanced* pPage) { m_pAdvanced = pPage; }

    // Hides every page but that entry's and selects the entry; an index
    // outside the list selects the first.
    void SelectPage(int iIndex);
    // -1 when no entry is selected.
    int GetSelectedEntry() const;
    // Where the pages lie, in the sheet's client coordinates.
    const Platform::RECT& GetPageRect() const { return m_pageRect; }
    COptionsListCtrl& GetPageList() { return m_pageList; }
    const CInfoWnd& GetInfoWnd() const { return m_info; }

    // The pages the sheet lists itself, and the main window the General
    // page's link reaches.
    COptionsPageAdvanced m_pageAdvanced;
    COptionsPageSoundDevices m_pageSoundDevices;
    COptionsPageCallSettings m_pageCallSettings;
    COptionsPageHotKeys m_pageHotKeys;
    COptionsPagePrivacy m_pagePrivacy;
    COptionsPageNotfications m_pageNotifications;
    COptionsPageGeneral m_pageGeneral;
    COptionsPageConnection m_pageConnection;
    // Held, never listed: their values pass through unchanged.
    COptionsPageCallerId m_pageCallerId;
    COptionsPageVoicemail m_pageVoicemail;
    // The entry to open; -1 opens the one selected when the sheet last
    // closed.
    int m_iStartPage = -1;
    IMainWindow* m_pMainWindow = nullptr;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnPageListChanged(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    void OnSelectFirst();
    Platform::LRESULT OnIgnoredMessage(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnDestroy();
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

private:
    void FillPageList();
    void CreatePages();
    // Shows the entry's page with its field focused and the hint under it.
    void ShowProblem(int iEntry, Platform::UINT uiField, const std::string& sHint);
    int EntryOf(const COptionsPage* pPage) const;

    std::array<CGdiImage, kPictureCount> m_pictures;
    // By list position.
    std::array<COptionsPage*, kEntryCount> m_positions {};
    // By list entry: the pages that are listed.
    std::vector<COptionsPage*> m_listed;
    COptionsPageAdvanced* m_pAdvanced;
    CInfoWnd m_info;
    COptionsListCtrl m_pageList;
    Platform::CImageList m_imageList;
    Platform::RECT m_pageRect {};
    int m_iSelectedEntry = -1;
};

} // namespace Zeq::Ng

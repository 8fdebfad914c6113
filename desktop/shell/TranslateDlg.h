#pragma once
// The translation editor: a modeless dialog that lists every English text of
// the program once (letter case aside) beside its translation, and writes,
// applies and exchanges them: ".lang" files, the running program's
// translation, and CSV files for spreadsheets. The main window owns it for
// its whole life; closing only hides it, and the list, filled at the first
// showing, stays. User-interface thread only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "desktop/MainWindow.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/DialogResizer.h"
#include "util/CsvFile.h"

namespace Zeq::Ng {

class CTranslator;

class CTranslateDlg : public Platform::CDialog, public CsvFile::CCsvFileItf
{
public:
    static constexpr Platform::UINT kTemplateId = 747;
    static constexpr Platform::UINT kListId = 1098;
    static constexpr Platform::UINT kOriginalId = 1260;
    static constexpr Platform::UINT kTranslationId = 1020;
    static constexpr Platform::UINT kLanguageNameId = 1261;
    static constexpr Platform::UINT kRevisionId = 1416;
    static constexpr Platform::UINT kLanguagesId = 1240;
    static constexpr Platform::UINT kOpenId = 32835;
    static constexpr Platform::UINT kSaveId = 32833;
    static constexpr Platform::UINT kSaveAsId = 32834;
    static constexpr Platform::UINT kExportId = 33188;
    static constexpr Platform::UINT kImportId = 33189;
    static constexpr Platform::UINT kActivateId = 32836;
    static constexpr Platform::UINT_PTR kTitleTimer = 1;
    static constexpr Platform::UINT kTitleMs = 500;

    using TRows = std::vector<std::pair<std::string, std::string>>;

    // The application's services are the installed ones (none: no icons,
    // no stored position, "," as list separator).
    explicit CTranslateDlg(IMainWindow& mainWindow);

    // The main window's command: shows the editor (filling the list the
    // first time) or closes it as its close box does.
    void ShowOrClose();
    bool IsShown() const;
    // After a change of language: the language names and every text anew.
    void Retranslate();

    // True when the user cancelled (the caller abandons its action).
    bool AskSaveChanges();
    void FillLanguageCombo();
    void ClearTranslations();
    void LoadLanguageFile();
    void ShowTranslator(const CTranslator& translator);
    void SaveToFile();
    void RestoreListOrder();
    // Byte by byte, capitals before small letters.
    void SortByColumn(int iColumn);

    // The texts the list shows: each text once, letter case aside, without
    // "%", texts holding "%1", texts beginning "-----", blank texts and
    // texts beginning '#' (after blanks).
    static std::vector<std::string> ListedOriginals(const std::vector<std::string>& texts);

    // (original, translation) in the list's order.
    TRows GetRows() const;
    const std::string& GetFilePath() const { return m_sFilePath; }
    bool IsModified() const { return m_bModified; }

    void OnCsvLine(int32_t iRow, const CsvFile::CStringArray& fields) override;
    void OnCsvItem(int32_t, int32_t, const std::string&) override { }

protected:
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    bool OnInitDialog() override;
    void OnOK() override { }
    void OnCancel() override { }

    void OnClose();
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiId);
    void OnListDoubleClick(Platform::NMHDR* pNotify, Platform::LRESULT* pResult);
    void OnListItemChanged(Platform::NMHDR* pNotify, Platform::LRESULT* pResult);
    void OnColumnClick(Platform::NMHDR* pNotify, Platform::LRESULT* pResult);
    void OnLanguageSelChange();
    void OnLanguageNameChange();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnExport();
    void OnImport();
    void OnActivate();
    DECLARE_MESSAGE_MAP()

private:
    void FillList();
    int SelectedRow() const;
    bool TranslationHasFocus() const;
    // The translation box's text into the selected row.
    void StoreTranslation();
    void MoveSelection(int iRow);
    bool ChooseFile(bool bSave, const std::string& sFilter, std::string& sPath);
    int Ask(const std::string& sText, const std::string& sCaption, Platform::UINT uiType);
    void EnableBoxes(bool bEnable);
    std::string ListSeparator() const;

    IMainWindow& m_mainWindow;
    CDialogResizer m_resizer;
    std::string m_sFilePath;
    Platform::CListCtrl m_list;
    std::string m_sOriginal;
    std::string m_sTranslation;
    std::string m_sLanguageName;
    int m_iRevision = 0;
    Platform::CComboBox m_languages;
    bool m_bModified = false;
    std::string m_sBaseCaption;
};

} // namespace Zeq::Ng

// The language of the user interface: the "Select Language" menu's choices
// and marks, a language file of the user's own, and every open window
// translated again after a change.
#include <strings.h>

#include "desktop/translation/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowContactDialogs.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgStart.h"
#include "framework/core/ZeqBase.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr const char* kLanguageFilter = "Language files (*.lang)|*.lang|All Files (*.*)|*.*||";
constexpr const char* kNotLoadedText = "Sorry, this language file could not be loaded";
constexpr const char* kEnglishName = "english";
// The part of a refused text a message quotes.
constexpr size_t kMaxQuotedText = 80;

// The text after the last path separator; the whole path without one.
std::string FileNameOf(const std::string& sPath)
{
    const size_t uiSlash = sPath.find_last_of("/\\");
    return uiSlash == std::string::npos ? sPath : sPath.substr(uiSlash + 1);
}

bool SamePath(const std::string& sFirst, const std::string& sSecond)
{
    return strcasecmp(sFirst.c_str(), sSecond.c_str()) == 0;
}

} // namespace

bool CZeriDarevoDlg::ReadLanguageFile(const std::string& sPath, CTranslator& translator, std::string& sWhy)
{
    if (!translator.Load(sPath)) {
        sWhy = "The file could not be read.";
        return false;
    }
    // A translation used with the arguments of its original must read the
    // same ones.
    if (std::string sOriginal; translator.FindUnusablePair(sOriginal)) {
        if (sOriginal.size() > kMaxQuotedText)
            sOriginal = sOriginal.substr(0, kMaxQuotedText) + "...";
        sWhy = "The translation of \"" + sOriginal + "\" does not use the format specifiers of its original.";
        return false;
    }
    return true;
}

void CZeriDarevoDlg::UseLanguage(const CTranslator& translator)
{
    GetTranslator() = translator;
    InstallTranslatedStrings(GetTranslator());
    RetranslateOpenWindows();
}

void CZeriDarevoDlg::LoadSelectedLanguage()
{
    std::string& sSelected = m_options.Values().sSelectedLanguageFile;
    if (SamePath(sSelected, kEnglishName))
        sSelected.clear();
    if (sSelected.empty())
        return;
    CTranslator translator;
    if (std::string sWhy; !ReadLanguageFile(sSelected, translator, sWhy)) {
        CZeqBase::GetInstance().Log("The language file %s is not used: %s", sSelected.c_str(), sWhy.c_str());
        return;
    }
    UseLanguage(translator);
}

void CZeriDarevoDlg::MarkLanguageCommands(CMenu& menu)
{
    // Menus without the language items are left alone.
    std::string sText;
    if (menu.GetMenuString(kEnglishCommand, sText, MF_BYCOMMAND) == 0)
        return;
    const auto mark = [&menu](UINT uiCommand, bool bMarked) {
        menu.CheckMenuItem(uiCommand, MF_BYCOMMAND | (bMarked ? MF_CHECKED : MF_UNCHECKED));
    };
    mark(kEnglishCommand, !GetTranslator().IsLoaded());
    const std::string sSelectedName = FileNameOf(m_options.Values().sSelectedLanguageFile);
    for (int k = 0; k < m_languages.GetCount() && kEnglishCommand + 1 + UINT(k) <= kLastLanguageCommand; ++k) {
        std::string sPath;
        m_languages.GetPath(k, sPath);
        mark(kEnglishCommand + 1 + UINT(k), SamePath(FileNameOf(sPath), sSelectedName));
    }
}

void CZeriDarevoDlg::OnSelectLanguage(UINT uiId)
{
    std::string& sSelected = m_options.Values().sSelectedLanguageFile;
    if (uiId == kEnglishCommand) {
        if (sSelected.empty())
            return;
        sSelected.clear();
        GetTranslator().Clear();
        InstallTranslatedStrings(GetTranslator());
        RetranslateOpenWindows();
        SaveSettings(0);
        GetStartPane().ShowAccountNotice({}, 0);
        return;
    }
    std::string sPath;
    if (!m_languages.GetPath(int(uiId - kEnglishCommand - 1), sPath) || SamePath(sPath, sSelected))
        return;
    // A file that does not load leaves the language in use as it is.
    CTranslator translator;
    if (std::string sWhy; !ReadLanguageFile(sPath, translator, sWhy)) {
        CZeqBase::GetInstance().Log("The language file %s is not used: %s", sPath.c_str(), sWhy.c_str());
        return;
    }
    sSelected = sPath;
    UseLanguage(translator);
    SaveSettings(0);
    // A notice shown in the old language goes.
    GetStartPane().ShowAccountNotice({}, 0);
}

void CZeriDarevoDlg::OnLoadCustomLanguage()
{
    TFileChooserRequest request;
    request.sFilter = kLanguageFilter;
    std::string sPath;
    if (!GetFileChooser().ChooseFile(nullptr, request, &sPath))
        return;
    CTranslator translator;
    if (std::string sWhy; !ReadLanguageFile(sPath, translator, sWhy)) {
        m_links.ShowMessageBox(this, std::string(kNotLoadedText) + "\r\n" + sWhy, GetProductName(), MB_OK);
        return;
    }
    TAppOptions& options = m_options.Values();
    options.sCustomLanguageFile = options.sSelectedLanguageFile = sPath;
    m_languages.Refresh(sPath);
    RebuildLanguageMenu();
    UseLanguage(translator);
    SaveSettings(0);
}

void CZeriDarevoDlg::SetLanguageFile(const std::string& sPath)
{
    m_options.Values().sSelectedLanguageFile = sPath;
}

void CZeriDarevoDlg::RetranslateOpenWindows()
{
    GetStartPane().UpdateAccountInfo(false, nullptr);
    UpdateStartPaneContactCount();
    // Rows hold texts of the old language: built again.
    RetranslateHistoryPane();
    m_pCalls->RetranslateSearch();
    if (m_pContactDialogs)
        m_pContactDialogs->Retranslate();
    // The window, its menu and every child; the English texts come back
    // first, so each change of language starts from them.
    GetTranslator().TranslateWindow(this, true);
}

} // namespace Zeq::Ng

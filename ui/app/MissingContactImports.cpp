// Readers of other programs that find nothing installed: each answers as
// a reader does whose program is not installed (the window's boxes for
// those answers; the program uses the import dialogs).
#include "framework/core/ZeqBase.h"
#include "ui/app/ContactImports.h"

namespace Zeq::Ng {

namespace {

// The third source's reader answers that its program is not running.
constexpr Platform::WPARAM kOutlookNotRunning = 3;

class CMissingContactImports final : public IContactImports
{
public:
    void StartMsnReader(Platform::HWND hWnd) override { Platform::PostMessage(hWnd, kMsnImportMsg, kMsnNotUsable, 0); }
    bool IsSkypeInstalled() override { return false; }
    bool IsSkypeInstalledForOtherUser() override { return false; }
    void RunSkypeStep() override { }
    void GetOutlookError(std::string& sText, std::string& sCaption) override
    {
        sText.clear();
        sCaption.clear();
    }
    std::string GetOutlookText() override { return {}; }
    bool IsDialogShown(EImportSource) override { return false; }
    bool IsDialogWindowVisible(EImportSource) override { return false; }
    bool IsDialogBusy(EImportSource) override { return false; }
    void StartImport(EImportSource eSource, EImportContactsMode eMode, Platform::HWND hOwner) override
    {
        if (eSource == EImportSource::Outlook && eMode == EImportContactsMode::ImportOutlook)
            Platform::PostMessage(hOwner, kOutlookImportMsg, kOutlookNotRunning, 0);
    }
    void ShowDialog(EImportSource) override { }
    Platform::CWnd* ShowFailedRead(EImportSource) override { return nullptr; }
    void TakeContacts(EImportSource, Platform::TPayloadPtr, const std::string&) override { }
    void SetTellAFriendUser(const std::string& sUserName) override
    {
        CZeqBase::GetInstance().Trace("Tell-a-friend: no import dialog to add %s", sUserName.c_str());
    }
};

} // namespace

std::unique_ptr<IContactImports> MakeMissingContactImports()
{
    return std::make_unique<CMissingContactImports>();
}

} // namespace Zeq::Ng

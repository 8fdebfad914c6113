#pragma once
// The contact profile dialog (template 766): one modeless instance that the
// main window creates hidden at start-up and every caller fills and shows
// with ShowContact. What it shows comes from ProfileContent.h; rows without
// a value are hidden and the dialog shrinks to the rest. Its number links
// call, its homepage link opens web addresses only, "Add contact" asks the
// owner to send a contact request. Closing hides it. UI thread only.
#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "client/stores/Contact.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"
#include "ui/contacts/ProfileContent.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/MyHyperLink.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/controls/ZeqWnd.h"

namespace Zeq::Ng {

// What the profile dialog asks of its owner, the main window.
class IProfileOwner
{
public:
    virtual ~IProfileOwner() = default;
    // A call to the telephone number.
    virtual void CallNumberFromProfile(const std::string& sNumber) = 0;
    // The outgoing contact request for the shown user.
    virtual void AskAddContact(const TContact& contact) = 0;
    virtual void RequestDisplayPicture(const std::string& sUserName) = 0;
};

class CProfileDlg : public CZeqWnd<Platform::CDialog>
{
public:
    static constexpr Platform::UINT IDD = 766;
    static constexpr Platform::UINT kAddContactButton = 1002;
    static constexpr Platform::UINT kPictureId = 1287;
    static constexpr Platform::UINT kTitleId = 1307;
    static constexpr Platform::UINT kUserNameId = 1308;
    static constexpr Platform::UINT kPresenceIconId = 1321;
    static constexpr Platform::UINT kPresenceTextId = 1322;
    static constexpr Platform::UINT kHomepageId = 1316;
    static constexpr Platform::UINT kVoipId = 1341;
    static constexpr Platform::UINT kFirstNumberId = 1335;
    static constexpr Platform::UINT kFirstNumberLabelId = 1330;
    static constexpr const char* kPositionName = "Profile Dialog";
    // The value control (and its label, 0 for none) of each row, in the
    // order of TProfileContent::ERow.
    struct TRowIds
    {
        Platform::UINT uiLabel;
        Platform::UINT uiValue;
    };
    static const std::array<TRowIds, TProfileContent::kRowCount> kRows;

    // pOwner may be null: no calls, requests or pictures then.
    explicit CProfileDlg(IProfileOwner* pOwner);
    ~CProfileDlg() override;

    // The hidden window, owned by pParent.
    bool Create(Platform::CWnd* pParent);
    // Fills, lays out and shows the dialog for the contact (null keeps the
    // one held); bOfferAdd shows "Add contact".
    void ShowContact(Platform::CWnd* pCaller, const TContact* pContact, bool bOfferAdd);
    const TContact& GetContact() const { return m_contact; }
    // Visible and showing that user (any letter case).
    bool IsShowing(const std::string& sUserName) const;

    // The local date ages are counted to; the system's by default.
    void SetToday(std::function<std::tm()> today) { m_today = std::move(today); }
    // Opens the homepage's web address; OpenUrl by default.
    void SetOpener(std::function<bool(const std::string&)> opener) { m_opener = std::move(opener); }

    void Draw(Platform::CDC& dc) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override { }
    void OnAddContact();
    void OnNumberLink(Platform::UINT uiId);
    void OnVoipLink();
    Platform::LRESULT OnHomepageClicked(Platform::WPARAM, Platform::LPARAM);
    void OnClose();
    DECLARE_MESSAGE_MAP()

private:
    void FillControls(const TProfileContent& content, bool bOfferAdd);
    void SetPresenceIcon(int iIcon);
    void LoadPicture();
    void Layout(const TProfileContent& content, bool bOfferAdd);
    // Template rectangle of a control in client pixels, as first laid out.
    Platform::RECT TemplateRect(Platform::UINT uiId) const;
    void ShowItem(Platform::UINT uiId, bool bShow);

    IProfileOwner* m_pOwner;
    Platform::CImageList m_presenceImages;
    CGdiImageCtrl m_picture;
    CStaticAdvanced m_title;
    Platform::CStatic m_userName;
    Platform::CStatic m_presenceIcon;
    CMyHyperLink m_homepage;
    std::array<CSeparator, 3> m_separators;
    CHyperlinkButton m_voip;
    std::array<CHyperlinkButton, TContact::kNumberSlots> m_numbers;
    TContact m_contact;
    // The row labels, grey: eight rows and five numbers.
    std::array<CStaticAdvanced, 13> m_labels;
    Platform::HICON m_hPresenceIcon = nullptr;
    std::function<std::tm()> m_today;
    std::function<bool(const std::string&)> m_opener;
    std::string m_sHomepageUrl;
    // Template rectangles by control id, taken before the first layout.
    std::map<Platform::UINT, Platform::RECT> m_templateRects;
};

} // namespace Zeq::Ng

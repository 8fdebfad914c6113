#pragma once
// "Add number": the user picks a country, types the national number and its
// type; the dialog checks them, asks the user server to add the number in
// international form and stays open until the server answers. Added ends it
// with IDOK (the caller then reads m_sResult); a refusal shows "add failed"
// and the user may try again. UI thread; the server's answers come on
// framework threads and are handed to the dialog's own thread.
#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "countries/VoipCommonTypes.h"
#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/dialogs/PhoneNumberRequests.h"

namespace Zeq::Ng {

class CDialogAddPhonenumber : public Platform::CDialogEx, private IAddPhoneNumber
{
public:
    static constexpr Platform::UINT IDD = 1143;
    static constexpr Platform::UINT kCountryId = 1798;
    static constexpr Platform::UINT kPrefixId = 1806;
    static constexpr Platform::UINT kNumberId = 1726;
    static constexpr Platform::UINT kTypeId = 1799;
    static constexpr Platform::UINT kCountryErrorId = 1807;
    static constexpr Platform::UINT kNumberErrorId = 1804;
    static constexpr Platform::UINT kListedErrorId = 1808;
    static constexpr Platform::UINT kTypeErrorId = 1805;
    static constexpr Platform::UINT kAddFailedId = 1743;
    static constexpr Platform::UINT kCountryIconId = 1700;
    static constexpr Platform::UINT kNumberIconId = 1699;
    static constexpr Platform::UINT kTypeIconId = 1698;
    static constexpr Platform::UINT kAddFailedIconId = 1701;
    static constexpr Platform::UINT kFailedMsg = Platform::WM_APP + 1;
    static constexpr Platform::UINT kAddedMsg = Platform::WM_APP + 2;
    static constexpr Platform::UINT kMarkerImage = 979;
    static constexpr Platform::COLORREF kMarkerColour = Platform::RGB(255, 99, 71);
    static constexpr int kMaxNumberLength = 38;
    static constexpr size_t kMaxResultLength = 39;
    // The number icon stands this far left while "already in profile" shows.
    static constexpr int kListedIconShift = 50;

    explicit CDialogAddPhonenumber(
        Platform::CWnd* pParent = nullptr, IPhoneNumberRequests& requests = GetPhoneNumberRequests());
    ~CDialogAddPhonenumber() override;

    // The international form with the access prefix ("0049301234567") of a
    // national number typed for the country; empty when the country's
    // dialling codes are unknown. False when the number is too long.
    static bool MakeInternationalNumber(
        CVoipCommonTypes::ECountry country, const std::string& sNumber, std::string& sResult);

    bool IsWaiting() const;
    // The add dialog open now on this thread, if any.
    static CDialogAddPhonenumber* GetRunning();

    // Set by the caller before DoModal (0: none); the caller reads the result
    // after IDOK.
    CVoipCommonTypes::ECountry m_eCountry = CVoipCommonTypes::ECountry(0);
    std::string m_sResult;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();
    void OnCountryChange();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    Platform::LRESULT OnFailedMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::LRESULT OnAddedMsg(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    enum EMarker { kCountryMarker, kNumberMarker, kListedMarker, kTypeMarker, kFailedMarker, kMarkers };

    void OnAdded(CAddPhoneNumberRequest* pRequest, int32_t iContext) override;
    void OnFailed(CAddPhoneNumberRequest* pRequest, int32_t iContext, const std::string& sText) override;
    void ShowFailure();
    void UpdatePrefix();
    // Shows the markers of what is wrong; true when nothing is.
    bool Validate(const std::string& sTyped);
    void ShowMarker(EMarker eMarker, bool bShow);
    void CancelRequest();

    IPhoneNumberRequests& m_requests;
    const std::thread::id m_creatingThread;
    CCountryComboBox m_country;
    Platform::CEdit m_number;
    Platform::CComboBox m_type;
    std::array<CStaticAdvanced, kMarkers> m_markerTexts;
    std::array<CGdiImageCtrl, 4> m_markerIcons;
    std::string m_sPrefix;
    int m_iNumberIconLeft = 0;
    bool m_bIconShifted = false;
    // Under the framework lock.
    CAddPhoneNumberRequest* m_pRequest = nullptr;
};

} // namespace Zeq::Ng

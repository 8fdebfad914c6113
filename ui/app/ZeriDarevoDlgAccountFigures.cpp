// The account figures of the service's balance updates with the credit
// text and the low-balance notice, the subscription notices and the web
// banner.
#include <ctime>

#include "client/kernel/MoneyAmount.h"
#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/ZeqBase.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/ChildDlgStart.h"
#include "ui/panes/KernelUi.h"
#include "ui/skin/SkinBrowser.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinSyntax.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr uint32_t IDS_CREDITS = 815;
constexpr uint32_t IDS_LOW_BALANCE = 767;
constexpr int kLowBalanceNotice = 1;
// Marks in the account's key whether the notice was shown: 0 or missing lets it appear, any other
// value holds it back.
constexpr const char* kLowBalanceValue = "LowBalance";

// The account's "AutoLogon" key below the application's, made when
// missing; false for a name that is no single key name.
bool OpenAutoLogonKey(const std::string& sUserName, CRegistryKey& key)
{
    // A separator would make the name a path and put the marker below some other key, so such a
    // name gets no marker and no notice.
    if (sUserName.empty() || sUserName.find_first_of("\\/") != std::string::npos)
        return false;
    return key.OpenAppSubKey(sUserName + "\\AutoLogon", true);
}

} // namespace

// Without a message or a balance in it the amount falls back to -1. The start pane is refreshed
// either way, after the amount is set.
void CZeriDarevoDlg::UpdateAccountFigures(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage != nullptr && pMessage->HasBalanceV4)
        TakeBalance(*pMessage);
    else
        m_i64Balance = -1;
    UpdateStartPaneFigures(pMessage);
}

// Amounts count from the service's side: negative is credit the user has, zero or more means none
// is left. With 100000 to the unit, -250000 is a credit of 2.50.
void CZeriDarevoDlg::TakeBalance(const CVoipSignalingMessageV2& message)
{
    const CVoipSignalingMessageV2::IEBalanceV4& balance = message.BalanceV4;
    // Every new call starts with it.
    m_i64Balance = balance.iAmount;
    SetAccountCurrencyCode(balance.sCurrency);
    std::string sCredit;
    FormatCreditText(balance, sCredit);
    if (m_credits.GetSafeHwnd() != kNoWindow)
        m_credits.SetWindowText(FormatTranslatedString(IDS_CREDITS, sCredit.c_str()));
    TSkinControl* pRecord = nullptr;
    // The record is read only after the search has found it. This branch only ever shows the
    // control; nothing here hides it again when the credit is gone.
    if (balance.iAmount < 0 && FindSkinControl("credits", pRecord) && pRecord->bApplied && pRecord->pControl != nullptr
        && pRecord->pControl->GetSafeHwnd() != kNoWindow)
        pRecord->pControl->ShowWindow(SW_SHOW);
    // Without credit an SMS is a free-trial one.
    GetSmsPane().SetTrialSmsMode(balance.iAmount >= 0);
    // Free days or a voucher skip the whole check, so such a message neither shows the notice nor
    // clears the marker.
    if (!message.HasFreeDaysExpirationInfoV1 && !message.HasVoucherExpirationInfoV1) {
        const ELowBalance eLow = CheckLowBalance(balance.iAmount, GetKernelUi().GetLowBalanceMessageCents());
        CRegistryKey key;
        // The result is tested first because opening the key also creates it; a balance that calls
        // for nothing leaves the registry untouched.
        if (eLow != ELowBalance::Nothing && OpenAutoLogonKey(m_ownContact.userName, key)) {
            uint32_t uiShown = 0;
            const bool bStored = key.GetDword(kLowBalanceValue, uiShown);
            // The marker is not set here: the start pane does that when it shows the notice.
            if (eLow == ELowBalance::ShowUnlessMarked && uiShown == 0)
                ShowAccountNotice(LoadTranslatedString(IDS_LOW_BALANCE), kLowBalanceNotice);
            else if (eLow == ELowBalance::ClearMarker && (!bStored || uiShown != 0))
                key.SetDword(kLowBalanceValue, 0);
        }
    }
    TBannerValues banner;
    banner.sUserName = m_ownContact.userName;
    banner.iLanguageId = int(GetTranslator().GetLanguageId());
    banner.sCurrency = balance.sCurrency;
    banner.i64Amount = balance.iAmount;
    banner.cCondition = char(balance.uiByte);
    RefreshBanner(banner);
}

void CZeriDarevoDlg::ShowAccountNotice(const std::string& sText, int iKind)
{
    GetStartPane().ShowAccountNotice(sText, iKind);
}

void CZeriDarevoDlg::UpdateSubscriptionNotices(const CVoipSignalingMessageV2* pMessage)
{
    if (pMessage == nullptr) {
        StopTimer(kSubscriptionTimer);
        m_subscriptions.Clear();
        return;
    }
    if (!pMessage->HasSubscriptionMutationV1)
        return;
    // Stopped before the change, since the purge below starts it again only if entries are left.
    // With the last entry gone the timer stays off.
    StopTimer(kSubscriptionTimer);
    m_subscriptions.Apply(pMessage->SubscriptionMutationV1, m_clock ? m_clock() : int64_t(std::time(nullptr)));
    PurgeSubscriptionNotices();
}

void CZeriDarevoDlg::PurgeSubscriptionNotices()
{
    // Expired entries go only when this runs, on a timer tick or after a mutation, so one can
    // outlive its time by up to an interval. Tests set m_clock; otherwise the system time counts.
    if (m_subscriptions.Purge(m_clock ? m_clock() : int64_t(std::time(nullptr))))
        StartTimer(kSubscriptionTimer, kSubscriptionPurgeMs);
}

void CZeriDarevoDlg::RefreshBanner(const TBannerValues& values)
{
    // Once the exit has begun its stage is zero or more and the controls are left alone.
    if (m_iExitStage >= 0)
        return;
    const std::string sAddress = BuildBannerAddress(values);
    ForEachSkinControl([&sAddress](TSkinControl& record) {
        if (record.iKind != kSkinKindBrowser || record.sId != "banner" || record.pControl == nullptr
            || record.pControl->GetSafeHwnd() == kNoWindow)
            return;
        // Shown once the page loaded.
        record.pControl->ShowWindow(SW_HIDE);
        // The silent mode exists only on the concrete browser class, so that is tried first; any
        // other view gets just the address.
        if (auto* pBrowser = dynamic_cast<CSkinBrowser*>(record.pControl)) {
            pBrowser->SetSilent(true);
            pBrowser->Navigate(sAddress);
        } else if (auto* pView = dynamic_cast<ISkinBrowserView*>(record.pControl)) {
            pView->Navigate(sAddress);
        }
    });
    UpdateBannerBand();
}

void CZeriDarevoDlg::HideBanner()
{
    if (m_iExitStage >= 0)
        return;
    ForEachSkinControl([](TSkinControl& record) {
        if (record.iKind == kSkinKindBrowser && record.sId == "banner" && record.pControl != nullptr
            && record.pControl->GetSafeHwnd() != kNoWindow) {
            if (auto* pBrowser = dynamic_cast<CSkinBrowser*>(record.pControl))
                pBrowser->SetSilent(true);
            record.pControl->ShowWindow(SW_HIDE);
        }
    });
    UpdateBannerBand();
}

// Folds away the strip the skin reserves for the banner while no banner shows, and gives it back,
// with a band of 0, as soon as one does.
void CZeriDarevoDlg::UpdateBannerBand()
{
    bool bShown = false;
    ForEachSkinControl([&bShown](TSkinControl& record) {
        // Its own flag: the band follows the banner also while the window
        // is hidden.
        if (record.iKind == kSkinKindBrowser && record.sId == "banner" && record.pControl != nullptr
            && record.pControl->GetSafeHwnd() != kNoWindow && (record.pControl->GetStyle() & WS_VISIBLE) != 0)
            bShown = true;
    });
    int iBand = 0;
    std::string sTop;
    if (!bShown && SkinDocument::GetInstance().GetAttribute("skin/view/browser", "banner", "top", sTop)) {
        int32_t iValue = 0;
        int32_t iBase = 0;
        ParseSkinPosition(sTop, iValue, iBase);
        // Only a top measured upwards from the bottom edge reserves a band: -62 from the bottom
        // gives 62 pixels, while a top counted from elsewhere or a missing attribute gives 0.
        iBand = iBase == SkinBaseBottom && iValue < 0 ? -iValue : 0;
    }
    FoldBottomBand(iBand);
}

} // namespace Zeq::Ng

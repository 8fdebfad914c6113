/*
 * Asks the client web host for settings and answers the getters from the last reply applied.
 * Request builds the query, files a record under a new generation number and passes the record's
 * address to the requester as the context. OnReplyLine fills that record's own data, and
 * OnRequestComplete compares it with the current data, copies it over if it differs and tells the
 * listener. Each callback first looks its context up among the pending records, so one for a
 * cancelled request does nothing. SetSources has to come before Request.
 */
#include "client/kernel/web/WebConfig.h"

#include "client/calls/p2p/P2PTypes.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "platform/web/WebRequest.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"

#include <algorithm>

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

// The requester was given this object as its callback target, so the newest request is cancelled
// before the members go.
CWebConfig::~CWebConfig()
{
    CFrameworkLock lock;
    CancelPending();
}

void CWebConfig::SetSources(IWebTextRequester* pRequester, IWebKernelState* pKernel)
{
    CFrameworkLock lock;
    m_pRequester = pRequester;
    m_pKernel = pKernel;
}

void CWebConfig::SetListener(IWebConfig* pListener)
{
    CFrameworkLock lock;
    m_pListener = pListener;
}

bool CWebConfig::Request(const std::string& sUserName)
{
    CFrameworkLock lock;
    m_sUserName = sUserName;
    // Set before the start, so a reply that completes within RequestText is already reported as
    // the first load. A failure leaves it set, and the next complete reply is then still announced
    // with OnConfigLoaded.
    m_bFirstLoadPending = true;
    // The user name and version go into the query, so they are encoded.
    std::string sUrl = GetClientUrl() + "/config.aspx?PUN=" + Platform::UrlEncode(sUserName);
    std::string sVersion;
    if (CFileVersionST::GetInstance().GetProductVersionText(sVersion))
        sUrl += "&PV=" + Platform::UrlEncode(sVersion);
    // The connection method is sent only while logged on; without a kernel state it is left out.
    if (m_pKernel && m_pKernel->IsLoggedOn())
        sUrl += std::string("&CM=") + GetConnectionMethodName(m_pKernel->GetConnectionMethod());
    if (!m_pRequester)
        return false;
    auto pPending = std::make_unique<TPending>();
    pPending->uiGeneration = m_uiNewestGeneration + 1;
    // The record's address serves as the callback context. It stays the same while other records
    // come and go, because the list holds each record through a unique_ptr.
    TPending* pRecord = pPending.get();
    m_pending.push_back(std::move(pPending));
    // Newest before the start: a requester may complete within it.
    const uint64_t uiPrevious = m_uiNewestGeneration;
    m_uiNewestGeneration = pRecord->uiGeneration;
    uint32_t uiRequest = 0;
    if (!m_pRequester->RequestText(sUrl, this, pRecord, uiRequest)) {
        // A request that did not start must not count as the newest. With request 1 running and
        // request 2 refused, the number goes back from 2 to 1, so CancelPending still finds
        // request 1.
        m_uiNewestGeneration = uiPrevious;
        ErasePending(pRecord);
        return false;
    }
    // Looked up again, because a completion within RequestText has already erased the record and
    // pRecord would then dangle.
    if (TPending* pStill = FindPending(pRecord))
        pStill->uiRequest = uiRequest;
    return true;
}

void CWebConfig::Stop()
{
    CFrameworkLock lock;
    CancelPending();
    m_pListener = nullptr;
}

// Unlike Stop this keeps the listener, and the settings already applied stay in force.
void CWebConfig::Reset()
{
    CFrameworkLock lock;
    m_sUserName.clear();
    CancelPending();
}

// Compares addresses only and does not read through pContext, so a context whose record is already
// freed may be passed in.
CWebConfig::TPending* CWebConfig::FindPending(void* pContext)
{
    const auto at = std::find_if(m_pending.begin(), m_pending.end(),
        [&](const std::unique_ptr<TPending>& pPending) { return pPending.get() == pContext; });
    return at == m_pending.end() ? nullptr : at->get();
}

void CWebConfig::ErasePending(TPending* pPending)
{
    m_pending.remove_if([&](const std::unique_ptr<TPending>& pOther) { return pOther.get() == pPending; });
}

// Looks for the record with the newest generation; older requests keep running. The counter is not
// lowered, so a second call finds nothing and returns, and the next request still gets a higher
// number.
void CWebConfig::CancelPending()
{
    const auto at = std::find_if(m_pending.begin(), m_pending.end(),
        [&](const std::unique_ptr<TPending>& pPending) { return pPending->uiGeneration == m_uiNewestGeneration; });
    if (at == m_pending.end())
        return;
    if (m_pRequester)
        m_pRequester->Cancel((*at)->uiRequest);
    m_pending.erase(at);
}

void CWebConfig::OnRequestFailed(void* pContext, uint32_t, const std::string&)
{
    CFrameworkLock lock;
    TPending* pPending = FindPending(pContext);
    if (!pPending)
        return;
    // With generation 2 applied, a late failure of generation 1 is dropped silently, since newer
    // settings are in place.
    const bool bOutdated = pPending->uiGeneration < m_uiAppliedGeneration;
    ErasePending(pPending);
    if (!bOutdated && m_pListener)
        m_pListener->OnConfigFailed();
}

void CWebConfig::OnReplyLine(void* pContext, uint32_t, const std::string& sLine)
{
    CFrameworkLock lock;
    if (TPending* pPending = FindPending(pContext))
        ParseReply(sLine, pPending->data);
}

void CWebConfig::OnRequestComplete(void* pContext, uint32_t)
{
    CFrameworkLock lock;
    TPending* pPending = FindPending(pContext);
    if (!pPending)
        return;
    // An older request finishing late must not undo what a newer one
    // already brought.
    if (pPending->uiGeneration < m_uiAppliedGeneration) {
        ErasePending(pPending);
        return;
    }
    // From here on, replies of lower generations are dropped. If request 1 completes before
    // request 2, both are applied in turn; if 2 comes first, 1 is discarded.
    m_uiAppliedGeneration = pPending->uiGeneration;
    // Compared and copied before ErasePending, which frees the record and its data.
    const bool bChanged = !pPending->data.IsEqual(m_data);
    if (bChanged)
        m_data.CopyFrom(pPending->data);
    ErasePending(pPending);
    if (m_bFirstLoadPending) {
        // Cleared before the listener is called, so a Request made from within OnConfigLoaded can
        // set it again for its own reply.
        m_bFirstLoadPending = false;
        if (m_pListener)
            m_pListener->OnConfigLoaded();
    } else if (bChanged && m_pListener) {
        m_pListener->OnConfigChanged();
    }
}

// The values are read under one lock, so they come from the same reply even if another completes
// meanwhile.
void CWebConfig::GetMsnImportSettings(int& iMode, int& iDelay, int& iTimeout, int& iInterval) const
{
    CFrameworkLock lock;
    iMode = m_data.iMsnImportMode;
    iDelay = m_data.iMsnImportDelay;
    iTimeout = m_data.iMsnImportTimeout;
    iInterval = m_data.iMsnImportInterval;
}

void CWebConfig::GetSkypeImportSettings(int& iMode, int& iDelay, int& iTimeout) const
{
    CFrameworkLock lock;
    iMode = m_data.iSkypeImportMode;
    iDelay = m_data.iSkypeImportDelay;
    iTimeout = m_data.iSkypeImportTimeout;
}

void CWebConfig::GetOutlookImportSettings(int& iMode, int& iDelay, int& iTimeout) const
{
    CFrameworkLock lock;
    iMode = m_data.iOutlookImportMode;
    iDelay = m_data.iOutlookImportDelay;
    iTimeout = m_data.iOutlookImportTimeout;
}

void CWebConfig::GetAutoAddPstnContacts(bool& bEnabled, int& iTimeout) const
{
    CFrameworkLock lock;
    bEnabled = m_data.bAutoAddPstnContacts;
    iTimeout = m_data.iAutoAddPstnContactsTimeout;
}

// The interval is filled in even when the result is false.
bool CWebConfig::GetShowOnlineContacts(int& iInterval) const
{
    CFrameworkLock lock;
    iInterval = m_data.iShowOnlineContactsInterval;
    return m_data.bShowOnlineContacts;
}

bool CWebConfig::GetTellAFriendText(std::string& sText) const
{
    CFrameworkLock lock;
    if (m_data.bTellAFriendTextPresent)
        sText = m_data.sTellAFriendText;
    return m_data.bTellAFriendTextPresent;
}

// The text may be empty on true: the key alone marks the language as present.
bool CWebConfig::GetDefaultVerificationLanguage(std::string& sLanguage) const
{
    CFrameworkLock lock;
    if (m_data.bDefaultVerificationLanguagePresent)
        sLanguage = m_data.sDefaultVerificationLanguage;
    return m_data.bDefaultVerificationLanguagePresent;
}

std::string CWebConfig::GetNewsletterEmail() const
{
    CFrameworkLock lock;
    return m_data.sNewsletterEmail;
}

// Defines a getter that copies one member while the lock is held, so the caller gets its own
// value, the language list included.
#define ZD_WEB_CONFIG_GETTER(type, name, member) \
    type CWebConfig::name() const                 \
    {                                             \
        CFrameworkLock lock;                      \
        return m_data.member;                     \
    }
ZD_WEB_CONFIG_GETTER(int, GetLowBalanceMessageCents, iLowBalanceMessageCents)
ZD_WEB_CONFIG_GETTER(int, GetHeartbeatInterval, iHeartbeatInterval)
ZD_WEB_CONFIG_GETTER(bool, GetChangeBannerOnCall, bChangeBannerOnCall)
ZD_WEB_CONFIG_GETTER(bool, GetAllowCustomCallerId, bAllowCustomCallerId)
ZD_WEB_CONFIG_GETTER(bool, GetAllowFreeTrialSms, bAllowFreeTrialSms)
ZD_WEB_CONFIG_GETTER(bool, GetWanTestingEnabled, bWanTestingEnabled)
ZD_WEB_CONFIG_GETTER(bool, GetRequestChargeInfo, bRequestChargeInfo)
ZD_WEB_CONFIG_GETTER(bool, GetAllowDisplayPictureThroughCs, bAllowDisplayPictureThroughCs)
ZD_WEB_CONFIG_GETTER(bool, GetShowCredits, bShowCredits)
ZD_WEB_CONFIG_GETTER(bool, GetShowFreeDays, bShowFreeDays)
ZD_WEB_CONFIG_GETTER(bool, GetShowBuyButton, bShowBuyButton)
ZD_WEB_CONFIG_GETTER(bool, GetDisplayPictures, bDisplayPictures)
ZD_WEB_CONFIG_GETTER(bool, GetVerificationAfterConnect, bVerificationAfterConnect)
ZD_WEB_CONFIG_GETTER(bool, GetMailHeartbeatFail, bMailHeartbeatFail)
ZD_WEB_CONFIG_GETTER(bool, GetBonusEnabled, bBonusEnabled)
ZD_WEB_CONFIG_GETTER(bool, GetWanTestResultEnabled, bWanTestResultEnabled)
ZD_WEB_CONFIG_GETTER(bool, GetSilentWizard, bSilentWizard)
ZD_WEB_CONFIG_GETTER(bool, GetForceVtp, bForceVtp)
ZD_WEB_CONFIG_GETTER(bool, GetUseDtmfSignaling, bUseDtmfSignaling)
ZD_WEB_CONFIG_GETTER(std::vector<std::string>, GetVerificationLanguages, verificationLanguages)
#undef ZD_WEB_CONFIG_GETTER

bool CWebConfig::IsVtpCountry(CVoipCommonTypes::ECountry country) const
{
    CFrameworkLock lock;
    const auto& countries = m_data.vtpCountries.GetCountries();
    return std::find(countries.begin(), countries.end(), country) != countries.end();
}

bool CWebConfig::IsGeoAccessNumberListEmpty() const
{
    CFrameworkLock lock;
    return m_data.accessNumbers.empty();
}

bool CWebConfig::GetGeoAccessNumber(CVoipCommonTypes::ECountry country, std::string& sNumber) const
{
    CFrameworkLock lock;
    sNumber.clear();
    // Pointers into the rows avoid copying the texts; they hold because the lock keeps the rows
    // unchanged until the return.
    std::vector<const std::string*> numbers;
    for (const TWebConfigAccessNumber& row : m_data.accessNumbers) {
        if (row.country == country)
            numbers.push_back(&row.sNumber);
    }
    if (numbers.empty())
        return false;
    // The list is not empty here, so the remainder is a valid index: with three numbers and a tick
    // count of 1000, 1000 % 3 = 1 picks the second.
    sNumber = *numbers[Platform::GetTickCount() % numbers.size()];
    return true;
}

bool CWebConfig::IsVerificationLanguageListEmpty() const
{
    CFrameworkLock lock;
    return m_data.verificationLanguages.empty();
}

// The object is a function-local static, so callers share it and must not delete it.
CWebConfig* GetWebConfig()
{
    static CWebConfig config;
    return &config;
}

} // namespace Zeq::Ng

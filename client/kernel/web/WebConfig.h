#pragma once
// The client settings the service publishes on its client web host: asked
// for while the kernel connects, parsed into fresh data that starts from the
// defaults, and swapped in whole when a reply completes. Until then every
// getter answers the default. Every operation takes the framework lock.
#include "client/kernel/web/WebConfigData.h"
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"

#include <list>
#include <memory>

namespace Zeq::Ng {

// Told about the outcome of a configuration request; the kernel.
class IWebConfig
{
public:
    // The first complete reply after a Request, even when nothing differs.
    virtual void OnConfigLoaded() = 0;
    // A later complete reply that differs from the current data.
    virtual void OnConfigChanged() = 0;
    virtual void OnConfigFailed() = 0;

protected:
    ~IWebConfig() = default;
};

class CWebConfig : public IWebRequestVtpWrapperText
{
public:
    CWebConfig() = default;
    CWebConfig(const CWebConfig&) = delete;
    CWebConfig& operator=(const CWebConfig&) = delete;
    virtual ~CWebConfig();

    // Where requests go and where the logged-on state comes from; both must
    // outlive their use here. Without a requester Request fails.
    void SetSources(IWebTextRequester* pRequester, IWebKernelState* pKernel);
    void SetListener(IWebConfig* pListener);

    // Starts a request for this user; false (and no callback) when it
    // cannot start. An earlier pending request keeps running and counts when
    // it completes first; once a newer one has completed it is dropped.
    bool Request(const std::string& sUserName);
    // Cancels the pending request and forgets the listener.
    void Stop();
    // Forgets the user name and cancels the pending request.
    void Reset();

    void OnRequestFailed(void* pContext, uint32_t uiRequest, const std::string& sError) override;
    void OnReplyLine(void* pContext, uint32_t uiRequest, const std::string& sLine) override;
    void OnRequestComplete(void* pContext, uint32_t uiRequest) override;

    static void ParseReply(const std::string& sLine, TWebConfigData& data) { data.ParseReply(sLine); }

    void GetMsnImportSettings(int& iMode, int& iDelay, int& iTimeout, int& iInterval) const;
    void GetSkypeImportSettings(int& iMode, int& iDelay, int& iTimeout) const;
    void GetOutlookImportSettings(int& iMode, int& iDelay, int& iTimeout) const;
    void GetAutoAddPstnContacts(bool& bEnabled, int& iTimeout) const;
    bool GetShowOnlineContacts(int& iInterval) const;
    // False, leaving the text untouched, when the reply had none.
    bool GetTellAFriendText(std::string& sText) const;
    bool GetDefaultVerificationLanguage(std::string& sLanguage) const;
    std::string GetNewsletterEmail() const;
    int GetLowBalanceMessageCents() const;
    int GetHeartbeatInterval() const;
    bool GetChangeBannerOnCall() const;
    bool GetAllowCustomCallerId() const;
    bool GetAllowFreeTrialSms() const;
    bool GetWanTestingEnabled() const;
    bool GetRequestChargeInfo() const;
    bool GetAllowDisplayPictureThroughCs() const;
    bool GetShowCredits() const;
    bool GetShowFreeDays() const;
    bool GetShowBuyButton() const;
    bool GetDisplayPictures() const;
    bool GetVerificationAfterConnect() const;
    bool GetMailHeartbeatFail() const;
    bool GetBonusEnabled() const;
    bool GetWanTestResultEnabled() const;
    bool GetSilentWizard() const;
    bool GetForceVtp() const;
    bool GetUseDtmfSignaling() const;
    bool IsVtpCountry(CVoipCommonTypes::ECountry country) const;
    bool IsGeoAccessNumberListEmpty() const;
    // One of the country's numbers, picked by the tick count; false and an
    // empty text when the country has none.
    bool GetGeoAccessNumber(CVoipCommonTypes::ECountry country, std::string& sNumber) const;
    std::vector<std::string> GetVerificationLanguages() const;
    bool IsVerificationLanguageListEmpty() const;

private:
    // One request's data; its generation tells a newer request from an older.
    struct TPending
    {
        uint64_t uiGeneration = 0;
        uint32_t uiRequest = 0;
        TWebConfigData data;
    };

    // The record the context names, or null when it was cancelled.
    TPending* FindPending(void* pContext);
    void ErasePending(TPending* pPending);
    // Cancels the newest request when it still runs.
    void CancelPending();

    IWebTextRequester* m_pRequester = nullptr;
    IWebKernelState* m_pKernel = nullptr;
    IWebConfig* m_pListener = nullptr;
    bool m_bFirstLoadPending = false;
    std::string m_sUserName;
    TWebConfigData m_data;
    uint64_t m_uiNewestGeneration = 0;
    uint64_t m_uiAppliedGeneration = 0;
    std::list<std::unique_ptr<TPending>> m_pending;
};

// The process-wide configuration, built on first use.
CWebConfig* GetWebConfig();

} // namespace Zeq::Ng

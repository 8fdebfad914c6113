/*
 * Answers the display-picture exchange's questions from process-wide objects: the kernel for
 * sessions and contacts, the web configuration for the server path, and the settings for the own
 * picture. The adapter keeps no state, so an answer holds only for the moment of the call.
 */
#include "ui/contacts/DisplayPictureLinks.h"

#include "client/calls/KernelSessionHost.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/DisplayPicture.h"
#include "framework/core/TimerService.h"
#include "ui/contacts/DisplayPictureDlg.h"

namespace Zeq::Ng {

namespace {

class CKernelDisplayPictureLinks final : public IDisplayPictureLinks
{
public:
    IP2PSessionHost& GetSessionHost() override { return StartKernelSessions(); }
    CTimerService& GetSessionTimers() override { return CTimerService::GetInstance(); }
    TimersV2::Timers& GetTransferTimers() override { return TimersV2::_Private::TimersImplementation::GetInstance(); }
    CP2PSession* FindSession(int32_t iCallId) override { return GetKernel().GetP2PSession(iCallId); }
    bool AllowsPicturesThroughServer() override
    {
        const CWebConfig* pConfig = GetWebConfig();
        // Without a configuration the answer is no, so pictures then travel over the direct path
        // only.
        return pConfig != nullptr && pConfig->GetAllowDisplayPictureThroughCs();
    }
    bool IsOnlineContact(const std::string& sUserName) override
    {
        const TContact* pContact = GetKernel().GetContactStore().FindPtr(sUserName, TContact::kAccount);
        return pContact != nullptr && pContact->IsOnline();
    }
    bool IsContact(const std::string& sUserName) override
    {
        return GetKernel().GetContactStore().FindPtr(sUserName, TContact::kAccount) != nullptr;
    }
    std::string GetOwnPicturePath() override
    {
        const std::string sName = GetSettingsZeriDarevo().GetMyDisplayPicture();
        // An empty name is caught before a path is built from it, because the reply reads an empty
        // path as "nothing to send" and ends the session.
        return sName.empty() ? std::string() : CDisplayPictureDlg::GetPicturePath(sName);
    }
    std::string GetReceivedPicturePath(const std::string& sUserName) override
    {
        return GetDisplayPicturePath(sUserName);
    }
};

} // namespace

IDisplayPictureLinks& GetKernelDisplayPictureLinks()
{
    // Built on the first call and kept until the program exits, so exchange objects may hold the
    // reference for their whole life.
    static CKernelDisplayPictureLinks links;
    return links;
}

} // namespace Zeq::Ng

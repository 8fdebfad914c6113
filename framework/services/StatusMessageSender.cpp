/*
 * Provides the default status sender, which hands each message to the singleton status-message
 * connection with fixed arguments.
 */
#include "framework/services/StatusMessageSender.h"

#include "framework/config/FcrMessageConnection.h"

namespace Zeq::Ng {
namespace {

class CFcrSender final : public IStatusMessageSender
{
public:
    void SendStatusMessage(CStatusMessage& message) override
    {
        Fcr::CFcrMessageConnection::GetInstance().SendStatusMessage(message, nullptr, 0, -1, false, true);
    }
};

} // namespace

IStatusMessageSender& GetFcrStatusSender()
{
    // Built on the first call and shared by all later ones.
    static CFcrSender sender;
    return sender;
}

} // namespace Zeq::Ng

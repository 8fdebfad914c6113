/*
 * Forwards the dialogs' requests to add or delete a phone number to the user server's request
 * functions, and takes the user name from AccountStore. The class keeps no state of its own, so
 * one object serves every caller through the interface.
 */
#include "ui/dialogs/PhoneNumberRequests.h"

#include "ui/dialogs/AccountStore.h"

namespace Zeq::Ng {

namespace {

namespace UserServer = Session::Outbound::ConnectionServer::UserServer;

class CServicePhoneNumberRequests final : public IPhoneNumberRequests
{
public:
    std::string GetUserName() override { return AccountStore::GetInstance().GetUserName(); }
    bool StartAdd(IAddPhoneNumber* pListener, CAddPhoneNumberRequest*& pRequest, const std::string& sUserName,
        int32_t iType, const std::string& sNumber) override
    {
        // The cast checks nothing: the caller must pass a number that is a value of EPhoneNrType.
        return UserServer::AddPhoneNumber::Start(pListener, 0, pRequest, sUserName,
            static_cast<CVoipSignalingMessageV2::EPhoneNrType>(iType), sNumber);
    }
    void CancelAdd(CAddPhoneNumberRequest* pRequest) override { UserServer::AddPhoneNumber::Cancel(pRequest); }
    bool StartDelete(IDeletePhoneNumber* pListener, CDeletePhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber) override
    {
        return UserServer::DeletePhoneNumber::Start(pListener, 0, pRequest, sUserName, sNumber);
    }
    void CancelDelete(CDeletePhoneNumberRequest* pRequest) override
    {
        UserServer::DeletePhoneNumber::Cancel(pRequest);
    }
};

} // namespace

IPhoneNumberRequests& GetPhoneNumberRequests()
{
    // Built on the first call; C++ runs this initialisation once even if two threads arrive
    // together.
    static CServicePhoneNumberRequests requests;
    return requests;
}

} // namespace Zeq::Ng

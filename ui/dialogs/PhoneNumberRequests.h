#pragma once
// The user server's phone-number requests as the own-profile dialogs start
// and cancel them, and the signed-in account's name. The program's go to
// the service through the connection server; tests give their own. Callers
// hold the framework lock.
#include <cstdint>
#include <string>

#include "protocol/service/UserServerRequests.h"

namespace Zeq::Ng {

using CAddPhoneNumberRequest
    = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::_Private::CAddPhoneNumber;
using IAddPhoneNumber = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::IAddPhoneNumber;
using CDeletePhoneNumberRequest
    = Session::Outbound::ConnectionServer::UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber;
using IDeletePhoneNumber = Session::Outbound::ConnectionServer::UserServer::DeletePhoneNumber::IDeletePhoneNumber;

class IPhoneNumberRequests
{
public:
    virtual ~IPhoneNumberRequests() = default;
    virtual std::string GetUserName() = 0;
    // True with the request in pRequest when it went out; its listener is
    // called once, on a framework thread, unless it is cancelled first.
    virtual bool StartAdd(IAddPhoneNumber* pListener, CAddPhoneNumberRequest*& pRequest, const std::string& sUserName,
        int32_t iType, const std::string& sNumber)
        = 0;
    virtual void CancelAdd(CAddPhoneNumberRequest* pRequest) = 0;
    virtual bool StartDelete(IDeletePhoneNumber* pListener, CDeletePhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber)
        = 0;
    virtual void CancelDelete(CDeletePhoneNumberRequest* pRequest) = 0;
};

IPhoneNumberRequests& GetPhoneNumberRequests();

} // namespace Zeq::Ng

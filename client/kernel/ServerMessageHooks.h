#pragma once
// Hooks through which the kernel hands messages to layers above it: the
// calls library registers the factory of sessions that a peer sets up, and
// the account-message handler takes every message that belongs to no call.
// Both are called under the framework lock.
#include "platform/winmsg/WindowMessages.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class IIncomingSessionFactory
{
public:
    // Creates a peer-to-peer session bound to the window and message and
    // starts it as the answering side of the set-up; with
    // bRequireMinimumVersion the peer must run 4.1.462 or later. False when
    // it did not start (the session is gone again).
    virtual bool StartInboundSession(CVoipSignalingMessageV2& setup, Platform::HWND hWnd, Platform::UINT uiMsg,
        bool bRequireMinimumVersion)
        = 0;

protected:
    ~IIncomingSessionFactory() = default;
};

class IAccountMessageHandler
{
public:
    virtual void HandleServerMessage(CVoipSignalingMessageV2& message) = 0;

protected:
    ~IAccountMessageHandler() = default;
};

} // namespace Zeq::Ng

#pragma once
// Starts the call object of an incoming call by the kind of its set-up: a
// direct call from another client (source kinds 1 and 3) or a call through
// the service. Shared by the main window and the headless peer.
#include <cstdint>
#include <memory>

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CCall;

// A set-up whose source names another client directly.
bool IsDirectCallSetup(const CVoipSignalingMessageV2& setup);

// The call id, or -1 when the call did not start (the object is gone then).
// A started call lives in the engine's table until the kernel deletes it.
// bRefused: the direct call is refused quietly with iRefuseCause.
int32_t StartIncomingCall(
    std::unique_ptr<CCall> pCall, const CVoipSignalingMessageV2& setup, int32_t iRefuseCause, bool bRefused);

} // namespace Zeq::Ng

#pragma once
// The way to a messenger that other programs drive with text commands: the
// importer asks every such program on the desktop to attach, sends one
// command at a time and hears replies and notifications as texts. This
// system has no such messenger, so the program's transport is the null one;
// tests use the scripted peer in testing/skype_peer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Zeq::Ng {

// What a peer answers to an attach request.
enum ESkypeAttachStatus : uint32_t {
    eSkypeAttachSuccess = 0,
    eSkypeAttachPendingAuthorization = 1,
    eSkypeAttachRefused = 2,
    eSkypeAttachNotAvailable = 3,
    eSkypeApiAvailable = 0x8001,
};

// A reply or notification longer than this is refused.
inline constexpr size_t kMaxSkypeReplyBytes = 64 * 1024;

// Called on any thread of the transport, never while the caller of
// ISkypeTransport holds a lock of its own that the sink could need.
class ISkypeTransportSink
{
public:
    // uiStatus: an ESkypeAttachStatus, or a value the sink ignores.
    virtual void OnAttach(uint32_t uiStatus) = 0;
    // False when the text is refused (longer than kMaxSkypeReplyBytes).
    virtual bool OnReply(std::string_view sText) = 0;
    // The attached peer went away.
    virtual void OnDetached() = 0;

protected:
    ~ISkypeTransportSink() = default;
};

// Called on the importer's thread only.
class ISkypeTransport
{
public:
    virtual ~ISkypeTransport() = default;
    // Asks every peer to attach; answers reach the sink until Detach.
    virtual void Attach(ISkypeTransportSink& sink) = 0;
    // One command text; false when no peer is attached or it did not take it.
    virtual bool Send(std::string_view sCommand) = 0;
    // After it returns the sink is not called again.
    virtual void Detach() = 0;
};

// No peer ever answers.
std::unique_ptr<ISkypeTransport> MakeNullSkypeTransport();

} // namespace Zeq::Ng

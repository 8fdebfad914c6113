// V2 messages of a connected session into both sessions and the file
// transfers that listen on them (a sender that has offered a file and a
// receiver that took the offer). Each record is a tag byte, a length byte
// and its bytes. Tag bit 7 clear: the bytes are a message from its flag byte
// on. Set: a message built here, type by bits 0-2 (302, 305, 310, 319 to
// 323), bits 3-6 choosing FileIdV2 (with the transfer's id), ResultV1 (from
// the first byte), EndCauseV1 and BinaryDataV1 (the bytes).
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/P2PFileTransfer.h"
#include "fuzz/FuzzCheck.h"
#include "client/calls/P2PSession.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTesting.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerService.h"

namespace {

using namespace Zeq::Ng;
using Message = CVoipSignalingMessageV2;

// One end of the call: the session's host and its engine in one object, on a fake connection that
// records what is sent. The fuzz entry carries messages across by hand, taking them with
// TakeLast() on one side and passing them to the other side's session or transfer. connection and
// detector must stay declared before engine, whose initializer uses them.
class CSide : public IP2PSessionHost
{
public:
    explicit CSide(const char* pszUser)
        : sUser(pszUser)
    {
        kernel.Start(engine);
        std::string sError;
        engine.ConnectToServer(MakeP2PAddress(inet_addr("127.0.0.10"), 5000), sError);
    }
    // Decodes just the newest record and drops the rest, so call it right after the step whose
    // message is wanted. Null means that nothing was recorded or that the record did not decode.
    std::unique_ptr<Message> TakeLast()
    {
        if (connection.records.empty())
            return nullptr;
        auto pMessage = std::make_unique<Message>();
        const auto& bytes = connection.records.back().bytes;
        const bool bOk = pMessage->Decode(Message::ptClientCall, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
        // Must follow the decode, because bytes refers into the record destroyed here.
        connection.records.clear();
        return bOk ? std::move(pMessage) : nullptr;
    }
    P2PEngine& GetEngine() override { return engine; }
    void ReleaseCallId(int32_t iCallId) override { engine.ReleaseCallId(iCallId, false, false); }
    int32_t GetSessionValue() override { return 1; }
    std::string GetOwnUserName() override { return sUser; }
    std::string GetOwnDisplayText() override { return ""; }
    std::string LookupDisplayName(const std::string&) override { return ""; }
    std::string GetLocalAddress() override { return "127.0.0.21"; }
    bool GetProductVersion(int32_t& iMajor, int32_t& iMinor, int32_t& iBuild) override
    {
        iMajor = 4;
        iMinor = 1;
        iBuild = 462;
        return true;
    }

    std::string sUser;
    Testing::CFakeP2PConnection connection;
    Testing::CFakeNatDetector detector;
    P2PEngine engine {connection, detector};
    Testing::CP2PKernelRecorder kernel;
};

class CNoTimers : public TimersV2::Timers
{
public:
    // Every timer gets the same handle, which is enough because the calls below ignore it. No
    // callback is made, so whatever a transfer leaves to a timer does not happen in a run.
    void SetTimer(uint32_t, bool, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override { handle = 1; }
    void SetTimer(uint32_t, TimersV2::ITimers&, uintptr_t, TimersV2::TimerHandle& handle) override { handle = 1; }
    void ResetTimer(TimersV2::TimerHandle, uint32_t) override { }
    void ResetTimer(TimersV2::TimerHandle) override { }
    void KillTimer(TimersV2::TimerHandle) override { }
};

void Ignore(void*, uint32_t, const void*) { }

struct TFolders
{
    TFolders()
    {
        // A writable array, since mkdtemp() replaces the six X in place.
        char szTemplate[] = "/tmp/zd-session-fuzz-XXXXXX";
        sRoot = mkdtemp(szTemplate);
        for (const char* pszName : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            setenv(pszName, sRoot.c_str(), 1);
        // The temporary stream closes with this statement, so the 20000 bytes are written out
        // before a transfer reads them.
        std::ofstream(sRoot + "/source.bin") << std::string(20000, 'z');
    }
    std::string sRoot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    // Built on the first run ahead of the engines, so the XDG variables are set before an engine
    // exists.
    static TFolders folders;
    Synchronization::CFrameworkLock lock;
    Zeq::CTimerService timers;
    CNoTimers transferTimers;
    // The two engines (a timer thread each) serve every run; each run's
    // sessions give back every call id they took (checked at the end).
    static CSide& a = *new CSide("alice");
    static CSide& b = *new CSide("bob");
    // The sides outlive a run, so records left by the previous one, such as those of its deletes,
    // must go before TakeLast() is used.
    a.connection.records.clear();
    b.connection.records.clear();
    auto* pA = new CP2PSession(a, 0, 0, timers);
    auto* pB = new CP2PSession(b, 0, 0, timers);
    int32_t iCallId = -1;
    std::unique_ptr<Message> pRequest;
    // If a step fails, the later ones are skipped and the run goes on with sessions that are not
    // connected; the input still reaches them.
    if (pA->StartOutbound(5, "bob", "", iCallId, 1000) && (pRequest = a.TakeLast()) != nullptr
        && pB->StartInbound(*pRequest, -1)) {
        pB->Accept(1000);
        if (auto pResponse = b.TakeLast())
            pA->OnServerMessage(*pResponse);
    }
    CP2PFileTransfer sender(&Ignore, nullptr, [&](int32_t) -> CP2PSession* { return pA; }, transferTimers);
    CP2PFileTransfer receiver(&Ignore, nullptr, [&](int32_t) -> CP2PSession* { return pB; }, transferTimers);
    sender.StartSend(pA->GetCallId(), folders.sRoot + "/source.bin");
    // The offer goes straight to the receiver, not through pB.
    if (auto pOffer = a.TakeLast()) {
        receiver.OnOffer(pB->GetCallId(), *pOffer);
        receiver.Accept(folders.sRoot + "/target.bin");
    }
    static const uint32_t kTypes[] = {302, 305, 310, 319, 320, 321, 322, 323};
    size_t uiPosition = 0;
    while (uiSize - uiPosition >= 2) {
        const uint8_t uiTag = pData[uiPosition];
        const size_t uiLength = pData[uiPosition + 1];
        uiPosition += 2;
        // Cut to what is left, so uiPosition cannot pass uiSize and the unsigned subtraction
        // cannot wrap: with 3 bytes of input and a length byte of 200, uiTake is 1.
        const size_t uiTake = uiLength < uiSize - uiPosition ? uiLength : uiSize - uiPosition;
        std::vector<uint8_t> bytes(pData + uiPosition, pData + uiPosition + uiTake);
        uiPosition += uiTake;
        Message message;
        if ((uiTag & 0x80) == 0) {
            if (!message.Decode(Message::ptClientCall, bytes.data(), static_cast<uint32_t>(bytes.size()), true))
                continue;
        } else {
            message.HasHeader = true;
            // The mask fits the eight entries. Tag 0x9B, for example, gives type 319 with FileIdV2
            // and ResultV1 but without EndCauseV1.
            message.Header.uiMessageType = kTypes[uiTag & 7];
            message.HasFileIdV2 = (uiTag & 0x08) != 0;
            // Bit 6 only fills the first member of FileIdV2; BinaryDataV1 is present in every
            // built message, even with no bytes.
            message.FileIdV2 = {(uiTag & 0x40) != 0, sender.GetTransferId()};
            message.HasResultV1 = (uiTag & 0x10) != 0;
            message.ResultV1.uiResultCode = bytes.empty() ? 1 : bytes[0];
            message.HasEndCauseV1 = (uiTag & 0x20) != 0;
            message.HasBinaryDataV1 = true;
            message.BinaryDataV1.SetData(bytes.data(), static_cast<uint16_t>(bytes.size()));
        }
        // Both sessions get the same message, whichever direction it is meant for. What they send
        // in answer is dropped below, not passed on to the other side.
        pA->OnServerMessage(message);
        pB->OnServerMessage(message);
        a.connection.records.clear();
        b.connection.records.clear();
    }
    delete pA;
    delete pB;
    // Valid only after both deletes, since a session may hold its call id until then.
    FuzzCheck(a.engine.GetCallIdCount() == 0 && b.engine.GetCallIdCount() == 0);
    return 0;
}

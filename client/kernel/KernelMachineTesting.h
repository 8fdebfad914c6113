#pragma once
// For tests of the connection machine and the account messages: a kernel
// on fake services with its main window, a state listener and a hand-driven
// clock, and what it did as comparable texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/kernel/KernelTesting.h"
#include "platform/TickSource.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

// The notification payloads as short texts for comparisons ("" for none).
inline std::string DescribePayload(const Platform::TPayload* pPayload)
{
    if (pPayload == nullptr)
        return "";
    if (auto* p = dynamic_cast<const TKernelMessagePayload*>(pPayload))
        return " message " + std::to_string(p->pMessage ? p->pMessage->Header.uiMessageType : 0);
    if (auto* p = dynamic_cast<const TKernelTextAndValuePayload*>(pPayload))
        return " " + p->sText + "/" + std::to_string(p->iValue);
    if (auto* p = dynamic_cast<const TKernelTextPayload*>(pPayload))
        return " " + p->sText;
    if (auto* p = dynamic_cast<const TKernelIntPayload*>(pPayload))
        return " int " + std::to_string(p->iValue);
    if (auto* p = dynamic_cast<const TKernelContactPayload*>(pPayload))
        return " contact " + p->contact.userName + "/" + std::to_string(p->contact.kind);
    if (auto* p = dynamic_cast<const TKernelGroupPayload*>(pPayload))
        return " group " + std::to_string(p->group.number) + " " + p->group.name;
    if (auto* p = dynamic_cast<const TKernelStatusPayload*>(pPayload)) {
        std::string sText = " status " + p->sUserName + " " + std::to_string(p->iPreviousStatus) + ">"
            + std::to_string(p->iNewStatus);
        if (p->bHasReachFlags)
            sText += " reach " + std::to_string(p->abReachFlags[0]) + std::to_string(p->abReachFlags[1])
                + std::to_string(p->abReachFlags[2]);
        if (p->bHasConnectionMethod)
            sText += " method " + std::to_string(p->iConnectionMethod);
        return sText;
    }
    if (auto* p = dynamic_cast<const TKernelProfileChangePayload*>(pPayload))
        return " profile " + p->sPreviousName + ">" + p->sUserName;
    return " ?";
}

inline constexpr Platform::UINT kTestKernelMsg = Platform::WM_APP + 5;
inline constexpr Platform::UINT kTestListenerMsg = Platform::WM_APP + 50;

// A kernel on fake services with its main window and a state listener,
// on a hand-driven clock.
struct CMachineUnderTest
{
    CMachineUnderTest()
    {
        int32_t iStage = 0, iCode = 0;
        EXPECT_TRUE(kernel.Init(nullptr, window.Handle(), kTestKernelMsg, Platform::WM_APP + 6, Platform::WM_APP + 7, Platform::WM_APP + 18, &iStage, &iCode));
        kernel.RegisterStateListener(true, window.Handle(), kTestListenerMsg);
        EXPECT_TRUE(kernel.GetCryptoSession().AcquireContext("connection machine test"));
        Take();
    }

    CFakeConnectionServices& Connection() { return services.connection; }
    CTimerQueue& Timers() { return services.kernelTimers; }

    // What happened since the last call: calls outside the kernel, sent
    // message types, and the window's messages ("k<code>:<value>" for
    // notifications, "s<state>" for the listener, "config" for Platform::WM_APP+12).
    struct TSeen
    {
        std::vector<std::string> actions;
        std::vector<uint32_t> sent;
        std::vector<std::string> notes;
    };
    TSeen Take()
    {
        TSeen seen;
        seen.actions = Connection().Take();
        for (const auto& record : services.records) {
            CVoipSignalingMessageV2 message;
            CVoipSignalingMessageV2::IEHeader header;
            if (message.PeekHeader(record.bytes.data(), static_cast<uint32_t>(record.bytes.size()), header))
                seen.sent.push_back(header.uiMessageType);
        }
        services.records.clear();
        for (const auto& message : window.TakeAll()) {
            if (message.uiMsg == kTestKernelMsg)
                seen.notes.push_back("k" + std::to_string(message.wParam) + ":" + std::to_string(message.lParam)
                    + DescribePayload(message.pPayload.get()));
            else if (message.uiMsg == kTestListenerMsg)
                seen.notes.push_back("s" + std::to_string(message.wParam));
            else if (message.uiMsg == Platform::WM_APP + 12)
                seen.notes.push_back("config");
        }
        return seen;
    }

    // Lets the clock run and every timer that falls due act.
    void Run(uint64_t uiMs)
    {
        ticks.Advance(uiMs);
        for (int i = 0; i < 8; ++i)
            CKernel::OnTimer(reinterpret_cast<uintptr_t>(&kernel));
    }

    Platform::CTestTickSource ticks {0x10000000};
    Platform::CScopedTickSource scope {ticks};
    CWindowThread window;
    std::vector<std::string> calls;
    CFakeKernelServices& services = *new CFakeKernelServices({}, calls);
    CKernel kernel {std::unique_ptr<IKernelServices>(&services)};
};

} // namespace Zeq::Ng

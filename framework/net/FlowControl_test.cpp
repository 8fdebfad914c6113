/*
 * Drives the flow control through its limits without a network, by feeding it hand-made
 * acknowledgement and data frames. The first test fills the window and the queue by message count
 * and then releases one message; the second reaches the byte ceiling and checks the count when
 * nothing is queued. Each test has its own CFlowControl, so the process-wide instance and its
 * connections play no part.
 */
#include "framework/net/FlowControl.h"

#include <gtest/gtest.h>
#include <string>

namespace Zeq::Ng::Connections {
namespace {

// Joins the buffers in sending order, giving the frame as it would appear on the wire.
std::string Joined(const CFlowControl::TBuffers& buffers)
{
    std::string s;
    for (uint32_t i = 0; i < buffers.uiCount; ++i)
        s.append(reinterpret_cast<const char*>(buffers.apData[i]), buffers.auiSizes[i]);
    return s;
}

TEST(FlowControl, WindowQueueAndAcknowledgements)
{
    CFlowControl flow;
    const uint8_t message[] = {'m'};
    CAsyncTcp64Error result;
    CFlowControl::TBuffers buffers;
    EXPECT_EQ(flow.Send(9, message, 1, 2, buffers, &result), CFlowControl::eSendDirect); // not registered
    flow.Register(9);
    // Exactly kMaxInFlight messages go out directly; the next one is the first to wait.
    for (int i = 1; i <= 200; ++i)
        ASSERT_EQ(flow.Send(9, message, 1, 2, buffers, &result), CFlowControl::eSendBuffers) << i;
    EXPECT_EQ(Joined(buffers), std::string("\x01\x01m", 3));
    // Messages 201 to 700 are the 500 that fill the queue.
    for (int i = 201; i <= 700; ++i)
        ASSERT_EQ(flow.Send(9, message, 1, 2, buffers, &result), CFlowControl::eQueued) << i;
    EXPECT_EQ(flow.Send(9, message, 1, 2, buffers, &result), CFlowControl::eRefusedFull);
    EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eFlowControlMaxQueuedMessagesReached);
    // The refusal carries the queue limit, kMaxQueued, as its number.
    EXPECT_EQ(result.GetSystemError(), 500u);

    // An acknowledgement sends the oldest waiting message; in flight stays.
    const uint8_t ack[] = {1, 2};
    uint32_t uiSkip = 0;
    EXPECT_EQ(flow.Receive(9, ack, 2, 1, uiSkip, buffers), CFlowControl::eSendAndDrop);
    EXPECT_EQ(Joined(buffers), std::string("\x01\x01m", 3));
    EXPECT_EQ(flow.GetInFlight(9), 200u);
    // The acknowledgement left 499 waiting, so this message brings the queue back to 500.
    EXPECT_EQ(flow.Send(9, message, 1, 2, buffers, &result), CFlowControl::eQueued); // room for one again

    const uint8_t data[] = {1, 1, 'x', 'y'};
    EXPECT_EQ(flow.Receive(9, data, 4, 1, uiSkip, buffers), CFlowControl::eSendAndDeliver);
    EXPECT_EQ(uiSkip, 2u);
    EXPECT_EQ(Joined(buffers), std::string("\x01\x02", 2));
    const uint8_t foreign[] = {2, 1, 'x'};
    EXPECT_EQ(flow.Receive(9, foreign, 3, 1, uiSkip, buffers), CFlowControl::eDrop);
    // One free buffer is too few, since a direct send needs one for the header and one for the
    // message.
    EXPECT_EQ(flow.Send(9, message, 1, 1, buffers, &result), CFlowControl::eRefusedCapacity);
    EXPECT_EQ(result.GetCode(), CAsyncTcp64Error::eFlowControlArraySizeError);
}

TEST(FlowControl, QueuedBytesCeilingAndEmptyQueueAcknowledgement)
{
    CFlowControl flow;
    flow.Register(3);
    CAsyncTcp64Error result;
    CFlowControl::TBuffers buffers;
    const std::string sSmall(1, 's');
    for (int i = 0; i < 200; ++i)
        flow.Send(3, reinterpret_cast<const uint8_t*>(sSmall.data()), 1, 2, buffers, &result);
    // Exactly at the ceiling, so it is still accepted; one more byte is refused although only 1 of
    // 500 queue places is taken.
    const std::string sBig(CFlowControl::kMaxQueuedBytes, 'b');
    EXPECT_EQ(flow.Send(3, reinterpret_cast<const uint8_t*>(sBig.data()), static_cast<uint32_t>(sBig.size()),
                  2, buffers, &result),
        CFlowControl::eQueued);
    EXPECT_EQ(flow.Send(3, reinterpret_cast<const uint8_t*>(sSmall.data()), 1, 2, buffers, &result),
        CFlowControl::eRefusedFull);
    // A fresh entry, so the full window and the big message are gone and the next send goes out at
    // once.
    flow.Unregister(3);
    flow.Register(3);
    const uint8_t ack[] = {1, 2};
    uint32_t uiSkip = 0;
    flow.Send(3, reinterpret_cast<const uint8_t*>(sSmall.data()), 1, 2, buffers, &result);
    // With an empty queue the acknowledgement sends nothing and lowers the count from 1 to 0.
    EXPECT_EQ(flow.Receive(3, ack, 2, 1, uiSkip, buffers), CFlowControl::eDrop);
    EXPECT_EQ(flow.GetInFlight(3), 0u);
}

} // namespace
} // namespace Zeq::Ng::Connections

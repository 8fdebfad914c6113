#include "framework/net/SocketFrameReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace Zeq::Ng::Net {
namespace {

// Records what the reader reports; decides automatic connections as the
// engine does.
class CRecordingHandler : public ISocketFrameHandler
{
public:
    explicit CRecordingHandler(uint32_t uiType)
        : m_uiType(uiType)
    {
    }
    uint32_t GetConnectionType() override { return m_uiType; }
    void OnHeader(uint32_t uiLength) override
    {
        if (uiLength == 0 && m_uiType == 0)
            m_uiType = 1;
        else if (uiLength != 0 && m_uiType != 1)
            m_uiType = 2;
    }
    void OnControlFrame(uint8_t byFrameType) override
    {
        events.push_back("ctl" + std::to_string(byFrameType));
    }
    void OnFrame(uint8_t byFrameType, const uint8_t* pPayload, uint32_t uiLength) override
    {
        events.push_back((byFrameType == 3 ? "data:" : "id" + std::to_string(byFrameType) + ":")
            + std::string(reinterpret_cast<const char*>(pPayload), uiLength));
    }
    std::vector<std::string> events;
    uint32_t m_uiType;
};

std::string SocketFrameReaderBytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

struct TStreamCase
{
    const char* pszName;
    uint32_t uiType;
    std::string sStream;
    std::vector<std::string> expected;
    uint32_t uiTypeAfter;
};

class SocketFrameReaderStream : public ::testing::TestWithParam<TStreamCase>
{
};

// Every way of cutting the stream into two reads, and byte by byte, gives
// the same frames exactly once.
TEST_P(SocketFrameReaderStream, SameFramesAtEverySplit)
{
    const TStreamCase& c = GetParam();
    const auto* p = reinterpret_cast<const uint8_t*>(c.sStream.data());
    for (size_t uiCut = 0; uiCut <= c.sStream.size(); ++uiCut) {
        CSocketFrameReader reader;
        CRecordingHandler handler(c.uiType);
        ASSERT_TRUE(reader.Consume(p, uiCut, handler));
        ASSERT_TRUE(reader.Consume(p + uiCut, c.sStream.size() - uiCut, handler));
        EXPECT_EQ(handler.events, c.expected) << "cut at " << uiCut;
        EXPECT_EQ(handler.m_uiType, c.uiTypeAfter);
    }
    CSocketFrameReader reader;
    CRecordingHandler handler(c.uiType);
    for (size_t i = 0; i < c.sStream.size(); ++i)
        ASSERT_TRUE(reader.Consume(p + i, 1, handler));
    EXPECT_EQ(handler.events, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, SocketFrameReaderStream,
    ::testing::Values(TStreamCase {"TypedDataAndControl", 1,
                          SocketFrameReaderBytes({0, 0, 0, 0, 1, 0, 0, 0, 3, 3, 'a', 'b', 'c', 0, 0, 0, 0, 2, 0, 0, 0, 0, 4}),
                          {"ctl1", "data:abc", "ctl2", "ctl4"}, 1},
        TStreamCase {"EmptyTypedFrameAtOnce", 1, SocketFrameReaderBytes({0, 0, 0, 0, 3}), {"data:"}, 1},
        TStreamCase {"UnknownFrameTypeSkipped", 1, SocketFrameReaderBytes({0, 0, 0, 0, 9, 0, 0, 0, 1, 3, 'x'}), {"data:x"}, 1},
        TStreamCase {"LengthPrefixedWithKeepAlive", 2, SocketFrameReaderBytes({0, 0, 0, 2, 'h', 'i', 0, 0, 0, 0, 1}),
            {"data:hi", "ctl1"}, 2},
        TStreamCase {"SelfCountingLength", 4, SocketFrameReaderBytes({0, 0, 0, 7, 'a', 'b', 'c', 0, 0, 0, 4}),
            {"data:abc", "data:"}, 4},
        TStreamCase {
            "AutomaticBecomesTyped", 0, SocketFrameReaderBytes({0, 0, 0, 0, 1, 0, 0, 0, 1, 3, 'z'}), {"ctl1", "data:z"}, 1},
        TStreamCase {"AutomaticBecomesLengthPrefixed", 0, SocketFrameReaderBytes({0, 0, 0, 1, 'q', 0, 0, 0, 1, 'r'}),
            {"data:q", "data:r"}, 2}),
    [](const auto& info) { return std::string(info.param.pszName); });

TEST(SocketFrameReader, IdentificationFramesOnlyOnFrameworkLinks)
{
    const std::string s = SocketFrameReaderBytes({0, 0, 0, 0, 5, 0, 0, 0, 2, 6, 'a', 'b', 0, 0, 0, 1, 7, 'c', 0, 0, 0, 0, 3});
    CSocketFrameReader reader(true);
    CRecordingHandler handler(1);
    ASSERT_TRUE(reader.Consume(reinterpret_cast<const uint8_t*>(s.data()), s.size(), handler));
    EXPECT_EQ(handler.events, (std::vector<std::string> {"ctl5", "id6:ab", "id7:c", "data:"}));

    // The socket engine skips them: the payload bytes are read as headers.
    const std::string sPlain = SocketFrameReaderBytes({0, 0, 0, 0, 5, 0, 0, 0, 1, 3, 'x'});
    CSocketFrameReader plain;
    CRecordingHandler plainHandler(1);
    ASSERT_TRUE(plain.Consume(reinterpret_cast<const uint8_t*>(sPlain.data()), sPlain.size(), plainHandler));
    EXPECT_EQ(plainHandler.events, std::vector<std::string> {"data:x"});
}

TEST(SocketFrameReader, RawReadIsOneFrame)
{
    CSocketFrameReader reader;
    CRecordingHandler handler(3);
    const std::string s = SocketFrameReaderBytes({0, 0, 0, 5, 'x'});
    ASSERT_TRUE(reader.Consume(reinterpret_cast<const uint8_t*>(s.data()), s.size(), handler));
    EXPECT_EQ(handler.events, std::vector<std::string> {"data:" + s});
}

struct TLimitCase
{
    uint32_t uiType;
    std::string sHeader;
    bool bAccepted;
};

TEST(SocketFrameReader, PayloadCeiling)
{
    const TLimitCase cases[] = {
        {2, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x00}), true}, // 104857600
        {2, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x01}), false},
        {1, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x00, 3}), true},
        {1, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x01, 3}), false},
        {4, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x04}), true},
        {4, SocketFrameReaderBytes({0x06, 0x40, 0x00, 0x05}), false},
        {4, SocketFrameReaderBytes({0, 0, 0, 3}), false},
        {4, SocketFrameReaderBytes({0, 0, 0, 0}), false},
    };
    for (const auto& c : cases) {
        CSocketFrameReader reader;
        CRecordingHandler handler(c.uiType);
        const std::string s = c.sHeader + "abc";
        EXPECT_EQ(reader.Consume(reinterpret_cast<const uint8_t*>(s.data()), s.size(), handler), c.bAccepted)
            << "type " << c.uiType << " header of " << c.sHeader.size() << " bytes";
        EXPECT_TRUE(handler.events.empty());
    }
}

} // namespace
} // namespace Zeq::Ng::Net

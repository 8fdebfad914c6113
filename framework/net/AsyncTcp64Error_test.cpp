/*
 * Checks the text and the name of each result code against a written-out copy of the table, so
 * that a moved or reworded row shows up with its code. The plain codes share one loop with a fixed
 * system error. The TLS code has a test of its own, because its text comes from SetSslError and
 * not from a number.
 */
#include "framework/net/AsyncTcp64Error.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Connections {
namespace {

TEST(AsyncTcp64Error, EveryCodeWithItsNameAndText)
{
    // Code 40 is left out here and tested below. Code 41 is the first one past the table and
    // checks the fallback of both GetText and GetCodeName.
    const struct
    {
        uint32_t uiCode;
        const char* pszName;
        const char* pszText; // with system error 7
    } rows[] = {
        {0, "NoError", "No Error"},
        {1, "InitAlreadyInitialized", "Object was already initialzied"},
        {2, "WSAStartupFailed", "WSAStartup failed with error 7"},
        {3, "WSAConnectError", "WSAConnect failed with error 7"},
        {4, "WSASendFailed", "WSASend failed with error 7"},
        {5, "WSASendWouldBlock", "WSASend would have blocked"},
        {6, "WSARecvFailed", "WSARecv failed with error 7"},
        {7, "SocketReadError", "Socket read error : 7"},
        {8, "CompletionPortFailed", "Creation of CompletionPort failed with error 7"},
        {9, "WorkerThreadFailed", "Creation of WorkerThread failed with error 7"},
        {10, "InvalidWinsockVersion", "Invalid winsock version"},
        {11, "NotInitialized", "Object is not initialized"},
        {12, "OpenSocketFailed", "Creation of socket failed with error 7"},
        {13, "BindFailed", "Binding of socket failed with error 7"},
        {14, "ListenFailed", "Listening of socket failed with error 7"},
        {15, "SocketFailedShutdown", "Socket failed, because in shutdown"},
        {16, "InvalidHandle", "Invalid handle used"},
        {17, "InvalidNullHandle", "Invalid NULL handle used"},
        {18, "NoListenSocketActive", "There is no listen socket active"},
        {19, "UnknownConnectionType", "Unknown connection type 7"},
        {20, "GetHostNameFailed", "Get hostname failed with error 7"},
        {21, "MaxOpenConnectsReached", "Max open outstanding connects is reached 7"},
        {22, "EventSelectError", "Even select error 7"},
        {23, "ConnextExFailed", "ConnectEx failed with error 7"},
        {24, "DisConnectExFailed", "DisConnectEx failed with error 7"},
        {25, "CloseAlreadyInProgress", "Close is already in progress"},
        {26, "ShutdownInProgress", "Shutdown is already in progress"},
        {27, "MaxOpenSendBuffer", "Max open send buffers is reached 7"},
        {28, "BufferTooSmall", "Buffer too small"},
        {29, "ReferenceAlreadySet", "Reference already set"},
        {30, "No more Accepts posted", "No more Accepts posted. Watermark dropped to 0: 7"},
        {31, "End by watchdog", "Closed by watchdog: 7"},
        {32, "Closed by local host", "Closed by local party: 7"},
        {33, "Closed by local or remote host", "Closed by local party or remote party: 7"},
        {34, "Closed by remote host", "Closed by remote: 7"},
        {35, "SetSocketOptionFailed", "Set Socket option failed with error 7"},
        {36, "NotSupportedInSycMode", "Not supported in Sync mode"},
        {37, "FlowControlMaxQueuedMessagesReached",
            "The maximum of 7 outstanding messages or message size is reached"},
        {38, "FlowControlArraySizeError", "The size of the flowcontrol data array is to small : 7"},
        {39, "Tcp write queue overrun or too slow", "Tcp write queue overrun or too slow"},
        {41, "UnknownError", "Unknown Error 41 with code 7"},
    };
    for (const auto& row : rows) {
        CAsyncTcp64Error error;
        // The 7 shows up in texts with a place for a number, such as "Closed by watchdog: 7", and
        // must leave others, such as "No Error", unchanged.
        error.Set(row.uiCode, 7);
        EXPECT_EQ(error.GetText(), row.pszText) << row.uiCode;
        EXPECT_STREQ(CAsyncTcp64Error::GetCodeName(row.uiCode), row.pszName);
    }
    // A system error of 0 is still written as a number and not left out.
    CAsyncTcp64Error watchdog;
    watchdog.Set(31, 0);
    EXPECT_EQ(watchdog.GetText(), "Closed by watchdog: 0");
}

TEST(AsyncTcp64Error, TlsTextIsCutAndShown)
{
    CAsyncTcp64Error error;
    error.SetSslError("handshake failed");
    // SetSslError selects code 40 by itself; no call of Set is needed.
    EXPECT_EQ(error.GetCode(), 40u);
    EXPECT_STREQ(CAsyncTcp64Error::GetCodeName(40), "Ssl error");
    EXPECT_EQ(error.GetText(), "Ssl layer error [handshake failed]");
    // The buffer has 150 bytes, so 149 of the 300 characters stay, followed by the terminating
    // zero. The temporary string lives until the end of the statement, which is enough because the
    // text is copied.
    error.SetSslError(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(error.GetSslText()).size(), 149u);
    // A fresh object must read as success, since callers create one before the outcome is known.
    CAsyncTcp64Error fresh;
    EXPECT_EQ(fresh.GetCode(), 0u);
    EXPECT_EQ(fresh.GetSystemError(), 0u);
}

} // namespace
} // namespace Zeq::Ng::Connections

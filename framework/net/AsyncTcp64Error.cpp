/*
 * Turns a result of the TCP engine into readable text and a code name. Both lookups index one
 * table by the code itself, so a row's position is its meaning and a bounds check comes before the
 * indexing. GetText fills the system error into the row's text, except for the TLS code, whose
 * text SetSslError stored in the object beforehand.
 */
#include "framework/net/AsyncTcp64Error.h"

#include "framework/net/FormatText.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace Zeq::Ng::Connections {
namespace {

struct TRow
{
    const char* pszName;
    const char* pszText;
};

// Row n belongs to code n of ECode: code 31, eEndByWatchdog, is the 32nd row. A row inserted or
// removed in the middle shifts the text of every later code. The test compares the texts letter by
// letter, odd spellings included.
constexpr TRow kRows[] = {
    {"NoError", "No Error"},
    {"InitAlreadyInitialized", "Object was already initialzied"},
    {"WSAStartupFailed", "WSAStartup failed with error %d"},
    {"WSAConnectError", "WSAConnect failed with error %d"},
    {"WSASendFailed", "WSASend failed with error %d"},
    {"WSASendWouldBlock", "WSASend would have blocked"},
    {"WSARecvFailed", "WSARecv failed with error %d"},
    {"SocketReadError", "Socket read error : %d"},
    {"CompletionPortFailed", "Creation of CompletionPort failed with error %d"},
    {"WorkerThreadFailed", "Creation of WorkerThread failed with error %d"},
    {"InvalidWinsockVersion", "Invalid winsock version"},
    {"NotInitialized", "Object is not initialized"},
    {"OpenSocketFailed", "Creation of socket failed with error %d"},
    {"BindFailed", "Binding of socket failed with error %d"},
    {"ListenFailed", "Listening of socket failed with error %d"},
    {"SocketFailedShutdown", "Socket failed, because in shutdown"},
    {"InvalidHandle", "Invalid handle used"},
    {"InvalidNullHandle", "Invalid NULL handle used"},
    {"NoListenSocketActive", "There is no listen socket active"},
    {"UnknownConnectionType", "Unknown connection type %d"},
    {"GetHostNameFailed", "Get hostname failed with error %d"},
    {"MaxOpenConnectsReached", "Max open outstanding connects is reached %d"},
    {"EventSelectError", "Even select error %d"},
    {"ConnextExFailed", "ConnectEx failed with error %d"},
    {"DisConnectExFailed", "DisConnectEx failed with error %d"},
    {"CloseAlreadyInProgress", "Close is already in progress"},
    {"ShutdownInProgress", "Shutdown is already in progress"},
    {"MaxOpenSendBuffer", "Max open send buffers is reached %d"},
    {"BufferTooSmall", "Buffer too small"},
    {"ReferenceAlreadySet", "Reference already set"},
    {"No more Accepts posted", "No more Accepts posted. Watermark dropped to 0: %d"},
    {"End by watchdog", "Closed by watchdog: %d"},
    {"Closed by local host", "Closed by local party: %d"},
    {"Closed by local or remote host", "Closed by local party or remote party: %d"},
    {"Closed by remote host", "Closed by remote: %d"},
    {"SetSocketOptionFailed", "Set Socket option failed with error %d"},
    {"NotSupportedInSycMode", "Not supported in Sync mode"},
    {"FlowControlMaxQueuedMessagesReached",
        "The maximum of %d outstanding messages or message size is reached"},
    {"FlowControlArraySizeError", "The size of the flowcontrol data array is to small : %d"},
    {"Tcp write queue overrun or too slow", "Tcp write queue overrun or too slow"},
    {"Ssl error", "Ssl layer error [%s]"},
};

// Catches a missing or extra row at compile time, but not two rows that changed places.
static_assert(std::size(kRows) == 41);

} // namespace

void CAsyncTcp64Error::SetSslError(const char* pszText)
{
    m_uiCode = eSslError;
    // Null becomes an empty text, and passing the text as an argument to %s keeps percent signs in
    // it literal.
    std::snprintf(m_szSslText, sizeof(m_szSslText), "%s", pszText ? pszText : "");
}

std::string CAsyncTcp64Error::GetText() const
{
    if (m_uiCode >= std::size(kRows)) {
        char sText[64];
        // Code 41 with system error 7 gives "Unknown Error 41 with code 7". Two negative ten-digit
        // numbers make 47 characters, so the buffer holds the longest case.
        std::snprintf(sText, sizeof(sText), "Unknown Error %d with code %d", static_cast<int>(m_uiCode),
            static_cast<int>(m_uiSystemError));
        return sText;
    }
    // Handled before the table, because FillNumber puts in a number and this row wants a text.
    if (m_uiCode == eSslError)
        return std::string("Ssl layer error [") + m_szSslText + "]";
    return Net::FillNumber(kRows[m_uiCode].pszText, static_cast<int>(m_uiSystemError));
}

const char* CAsyncTcp64Error::GetCodeName(uint32_t uiCode)
{
    // Returns a literal, so the pointer stays valid and the caller frees nothing.
    return uiCode < std::size(kRows) ? kRows[uiCode].pszName : "UnknownError";
}

} // namespace Zeq::Ng::Connections

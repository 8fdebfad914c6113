#pragma once
// Tests only: a loopback HTTP server on 127.0.0.x that answers every request
// with one set status and body, or with exact raw bytes, and keeps the
// requests it saw.
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Zeq::Platform::Testing {

// A listening TCP socket on the address, its port chosen by the system;
// sHost gets "address:port".
inline int ListenOn(const char* pszAddress, std::string& sHost)
{
    const int iSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, pszAddress, &address.sin_addr);
    bind(iSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(iSocket, 8);
    socklen_t uiLength = sizeof address;
    getsockname(iSocket, reinterpret_cast<sockaddr*>(&address), &uiLength);
    sHost = std::string(pszAddress) + ":" + std::to_string(ntohs(address.sin_port));
    return iSocket;
}

// Serves one connection after another until bStop is set; each is closed
// after serve returns.
inline void AcceptUntil(
    int iSocket, const std::atomic<bool>& bStop, const std::function<void(int iClient)>& serve)
{
    while (!bStop) {
        pollfd pfd {iSocket, POLLIN, 0};
        if (poll(&pfd, 1, 10) <= 0)
            continue;
        const int iClient = accept(iSocket, nullptr, nullptr);
        if (iClient < 0)
            continue;
        serve(iClient);
        close(iClient);
    }
}

// What a connection's bytes go through: plain TCP unless a test gives a
// layer (TestTlsLayer.h). Called on the server's thread only.
class ITestConnectionLayer
{
public:
    // False ends the connection at once.
    virtual bool Open(int iClient) = 0;
    virtual ssize_t Receive(int iClient, char* pBuffer, size_t uiSize) = 0;
    virtual void Send(int iClient, const std::string& sBytes) = 0;
    virtual void Close(int iClient) = 0;

protected:
    ~ITestConnectionLayer() = default;
};

class CTestHttpServer
{
public:
    struct TRequest
    {
        std::string sLine;
        std::string sBody;
        // The header lines after the request line, with their CR LF.
        std::string sHeaders;
    };

    explicit CTestHttpServer(const char* pszAddress = "127.0.0.1", ITestConnectionLayer* pLayer = nullptr)
        : m_pLayer(pLayer)
        , m_iSocket(ListenOn(pszAddress, m_sHost))
    {
        m_thread = std::thread(
            [this] { AcceptUntil(m_iSocket, m_bStop, [this](int iClient) { Answer(iClient); }); });
    }
    ~CTestHttpServer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
            m_released.notify_all();
        }
        m_thread.join();
        close(m_iSocket);
    }

    void SetAnswer(uint32_t uiStatus, std::string sBody)
    {
        std::lock_guard lock(m_mutex);
        m_uiStatus = uiStatus;
        m_sBody = std::move(sBody);
    }
    // Every answer is sFirst as it stands; with sRest the server then waits
    // for SendRest (or its own end, sending nothing more) before sending it.
    // The connection closes after the answer.
    void SetRawAnswer(std::string sFirst, std::optional<std::string> sRest = std::nullopt)
    {
        std::lock_guard lock(m_mutex);
        m_raw = std::move(sFirst);
        m_rawRest = std::move(sRest);
        m_bSendRest = false;
    }
    void SendRest()
    {
        std::lock_guard lock(m_mutex);
        m_bSendRest = true;
        m_released.notify_all();
    }
    // "127.0.0.1:port".
    const std::string& GetHost() const { return m_sHost; }
    std::vector<std::string> GetRequestLines()
    {
        std::vector<std::string> lines;
        for (TRequest& request : GetRequests())
            lines.push_back(std::move(request.sLine));
        return lines;
    }
    std::vector<TRequest> GetRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Answer(int iClient)
    {
        if (m_pLayer && !m_pLayer->Open(iClient))
            return;
        const TRequest request = ReadRequest(iClient);
        std::string sAnswer;
        std::optional<std::string> rest;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            sAnswer = m_raw ? *m_raw
                            : "HTTP/1.1 " + std::to_string(m_uiStatus) + " X\r\nContent-Length: "
                    + std::to_string(m_sBody.size()) + "\r\nConnection: close\r\n\r\n" + m_sBody;
            rest = m_rawRest;
        }
        Send(iClient, sAnswer);
        if (rest) {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [&] { return m_bSendRest || m_bStop; });
            if (m_bSendRest && !m_bStop)
                Send(iClient, *rest);
        }
        if (m_pLayer)
            m_pLayer->Close(iClient);
    }

    // The request line, and the body as long as its Content-Length says.
    void Send(int iClient, const std::string& sBytes)
    {
        if (m_pLayer)
            m_pLayer->Send(iClient, sBytes);
        else
            send(iClient, sBytes.data(), sBytes.size(), MSG_NOSIGNAL);
    }
    ssize_t Receive(int iClient, char* pBuffer, size_t uiSize)
    {
        return m_pLayer ? m_pLayer->Receive(iClient, pBuffer, uiSize) : recv(iClient, pBuffer, uiSize, 0);
    }

    TRequest ReadRequest(int iClient)
    {
        std::string sData;
        char buffer[2048];
        size_t uiHeaderEnd;
        while ((uiHeaderEnd = sData.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t iRead = Receive(iClient, buffer, sizeof buffer);
            if (iRead <= 0)
                return {sData.substr(0, sData.find("\r\n")), "", ""};
            sData.append(buffer, static_cast<size_t>(iRead));
        }
        size_t uiLength = 0;
        const size_t uiField = sData.find("\r\nContent-Length: ");
        if (uiField < uiHeaderEnd)
            uiLength = std::stoul(sData.substr(uiField + 18));
        while (sData.size() < uiHeaderEnd + 4 + uiLength) {
            const ssize_t iRead = Receive(iClient, buffer, sizeof buffer);
            if (iRead <= 0)
                break;
            sData.append(buffer, static_cast<size_t>(iRead));
        }
        const size_t uiLineEnd = sData.find("\r\n");
        return {sData.substr(0, uiLineEnd), sData.substr(uiHeaderEnd + 4),
            sData.substr(uiLineEnd + 2, uiHeaderEnd + 2 - (uiLineEnd + 2))};
    }

    ITestConnectionLayer* const m_pLayer;
    std::string m_sHost;
    const int m_iSocket;
    std::atomic<bool> m_bStop {false};
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::optional<std::string> m_raw;
    std::optional<std::string> m_rawRest;
    bool m_bSendRest = false;
    uint32_t m_uiStatus = 200;
    std::string m_sBody;
    std::vector<TRequest> m_requests;
    std::thread m_thread;
};

} // namespace Zeq::Platform::Testing

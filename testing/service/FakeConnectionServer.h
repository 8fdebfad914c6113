#pragma once
// The connection server's stand-in on the V2 signaling messages, apart from
// any transport: a transport hands it each record a client sent (from the
// V2 flag byte on) and sends what it answers. It exchanges keys with each
// client (the client's public key in, a session key wrapped for it out,
// then every record both ways encrypted whole), logs accounts of its table
// on, answers heartbeats and log-offs, adds contacts, tells logged-on
// contacts of status changes, and can be scripted to misbehave. Every
// record it receives is logged as one line.
//
// Not thread-safe: its transport serialises the calls.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CVoipSignalingMessageV2;

namespace Zeq::Ng {
class CCryptoSession;
}

namespace Zeq::Testing {

struct TFakeAccount
{
    std::string sUserName;
    std::string sPassword;
    std::string sDisplayName;
    // Account contacts (user names of the table) and groups (number, name).
    std::vector<std::string> contacts;
    std::vector<std::pair<uint16_t, std::string>> groups;
};

class CFakeConnectionServer
{
public:
    using TClient = uint64_t;
    // One V2 record for the client, from its flag byte on.
    using TSend = std::function<void(TClient client, const std::vector<uint8_t>& record)>;

    // How it answers from the next record on.
    enum class EScript {
        Normal,
        Silent, // answers nothing
        LoggedOnElsewhere, // 113 after the next heartbeat
        MissingElementError, // 201 after the next heartbeat
        ResultSeven, // the next heartbeat answered with result 7
        ServerDisabled, // the next heartbeat answered with result 16
        MissingElement, // after the next heartbeat, a 110 without its user name
    };

    explicit CFakeConnectionServer(TSend send);
    ~CFakeConnectionServer();
    CFakeConnectionServer(const CFakeConnectionServer&) = delete;
    CFakeConnectionServer& operator=(const CFakeConnectionServer&) = delete;

    // The server's key container (in the process's config folder).
    bool Init(const std::string& sKeyContainer);
    void AddAccount(TFakeAccount account);
    void SetScript(EScript eScript);
    EScript GetScript() const { return m_eScript; }
    // The interval announced in the log-on answer, in milliseconds.
    void SetHeartbeatInterval(int32_t iIntervalMs) { m_iHeartbeatMs = iIntervalMs; }

    void OnRecord(TClient client, const uint8_t* pData, uint32_t uiLength);
    void OnClientGone(TClient client);

    // "<client> type <t> seq <s> enc <0|1>" and the elements, one line per
    // received record; taken.
    std::vector<std::string> TakeLog();
    // A line of the transport's own into the same log.
    void Note(const std::string& sLine);
    bool IsLoggedOn(const std::string& sUserName) const;

private:
    struct TClientState;

    void Handle(TClient client, TClientState& state, CVoipSignalingMessageV2& message);
    void KeyExchange(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void Logon(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void AddContact(TClient client, TClientState& state, const CVoipSignalingMessageV2& message);
    void TellContacts(const TClientState& state, uint16_t uiStatus);
    void Answer(TClient client, TClientState& state, CVoipSignalingMessageV2& message,
        uint16_t uiDropElement = 0);
    const TFakeAccount* FindAccount(const std::string& sUserName) const;
    TClientState* FindLoggedOn(const std::string& sUserName, TClient& client);

    TSend m_send;
    std::string m_sKeyContainer;
    std::map<std::string, TFakeAccount> m_accounts;
    std::map<TClient, std::unique_ptr<TClientState>> m_clients;
    EScript m_eScript = EScript::Normal;
    int32_t m_iHeartbeatMs = 500;
    uint32_t m_uiNextSession = 0x1001;
    mutable std::mutex m_logLock;
    std::vector<std::string> m_log;
};

} // namespace Zeq::Testing

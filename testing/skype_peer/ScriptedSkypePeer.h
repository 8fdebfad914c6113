#pragma once
// A messenger stand-in for the Skype friends importer: an in-process
// ISkypeTransport that answers the importer's commands from a script —
// protocol, user status, friends with statuses and full names — and can
// leave commands unanswered, refuse them, hold answers until the test's
// clock reaches them, or answer with texts of the test's own.
//
// Answers go to the sink at once, inside Send, like a messenger that
// replies while it handles the command; held ones go out from
// DeliverDue. Every call may come from any thread.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/import/SkypeTransport.h"

namespace Zeq::Ng::Testing {

struct TSkypeFriend
{
    std::string sHandle;
    std::string sFullName;
    std::string sOnlineStatus = "ONLINE";
};

struct TSkypeScript
{
    // Whether a messenger runs at all: without one Discover goes unanswered.
    bool bRunning = true;
    // Answered to every Discover, in this order.
    std::vector<uint32_t> attachStatuses {eSkypeAttachSuccess};
    std::string sProtocolReply = "PROTOCOL 8";
    std::string sUserStatus = "ONLINE";
    std::vector<TSkypeFriend> friends;
    // Commands (without their "#id^ " tag) answered with these texts
    // instead, each prefixed with the command's tag.
    std::map<std::string, std::vector<std::string>> replies;
    // Commands taken but never answered.
    std::set<std::string> silent;
    // Commands not taken.
    std::set<std::string> refused;
    // Commands whose answers wait this long on the process tick source.
    std::map<std::string, uint64_t> delaysMs;
};

class CScriptedSkypePeer final : public ISkypeTransport
{
public:
    explicit CScriptedSkypePeer(TSkypeScript script);

    void Attach(ISkypeTransportSink& sink) override;
    bool Send(std::string_view sCommand) override;
    void Detach() override;

    // Every command taken or refused, in order, as sent.
    std::vector<std::string> Commands() const;
    // Waits until the command was sent (also earlier); false after the
    // time-out.
    bool WaitForCommand(const std::string& sCommand, uint32_t uiTimeoutMs = 10000) const;
    size_t GetDiscoverCount() const;
    bool WaitForDiscover(size_t uiCount, uint32_t uiTimeoutMs = 10000) const;
    std::string GetUserStatus() const;

    // Sends the held answers that are due by the tick source.
    void DeliverDue();
    // A notification the messenger sends on its own.
    void Notify(std::string_view sText);
    void SendAttach(uint32_t uiStatus);
    // The messenger goes away.
    void GoAway();

private:
    struct THeld
    {
        uint64_t uiDueMs;
        std::string sText;
    };

    // The answers to one command, each with the command's tag.
    std::vector<std::string> AnswersLocked(std::string_view sTag, std::string_view sCommand);
    const TSkypeFriend* FindFriend(std::string_view sHandle) const;
    void DeliverLocked(const std::string& sText);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    TSkypeScript m_script;
    ISkypeTransportSink* m_pSink = nullptr;
    bool m_bAttached = false;
    size_t m_uiDiscovers = 0;
    int m_iNextMessageId = 100;
    std::vector<std::string> m_commands;
    std::vector<THeld> m_held;
};

} // namespace Zeq::Ng::Testing

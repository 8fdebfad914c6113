/*
 * Plays the messenger's side of the Skype command exchange from a script. Attach stores the sink
 * and replays the attach statuses; Send records the command, then refuses it, stays silent, or
 * takes answers from AnswersLocked, which go out at once or wait in m_held for DeliverDue. One
 * mutex guards all of this state and stays locked while the sink is called, so a sink must not
 * call back into this object from within OnAttach, OnReply or OnDetached. The two Wait methods
 * sleep on m_changed, which Attach and Send signal.
 */
#include "testing/skype_peer/ScriptedSkypePeer.h"

#include <algorithm>
#include <chrono>

#include "platform/TickSource.h"

namespace Zeq::Ng::Testing {

namespace {

bool StartsWith(std::string_view sText, std::string_view sPrefix)
{
    return sText.substr(0, sPrefix.size()) == sPrefix;
}

} // namespace

CScriptedSkypePeer::CScriptedSkypePeer(TSkypeScript script)
    : m_script(std::move(script))
{
}

void CScriptedSkypePeer::Attach(ISkypeTransportSink& sink)
{
    std::lock_guard lock(m_mutex);
    m_pSink = &sink;
    ++m_uiDiscovers;
    if (m_script.bRunning) {
        for (uint32_t uiStatus : m_script.attachStatuses) {
            // Success attaches, eSkypeApiAvailable detaches, and any other status leaves the state
            // as it was. Success followed by eSkypeApiAvailable therefore ends detached.
            m_bAttached = uiStatus == eSkypeAttachSuccess || (m_bAttached && uiStatus != eSkypeApiAvailable);
            sink.OnAttach(uiStatus);
        }
    }
    m_changed.notify_all();
}

bool CScriptedSkypePeer::Send(std::string_view sCommand)
{
    std::lock_guard lock(m_mutex);
    // Recorded before the checks, so a command that is refused or sent while detached still shows
    // in Commands and wakes WaitForCommand.
    m_commands.emplace_back(sCommand);
    m_changed.notify_all();
    if (m_pSink == nullptr || !m_bAttached)
        return false;
    std::string_view sTag;
    std::string_view sBody = sCommand;
    if (StartsWith(sCommand, "#")) {
        const size_t uiBlank = sCommand.find(' ');
        // "#7 GET USERSTATUS" splits into the tag "#7" and the body "GET USERSTATUS". Without a
        // blank the whole text is the tag and the body is empty.
        sTag = sCommand.substr(0, uiBlank);
        sBody = uiBlank == std::string_view::npos ? std::string_view() : sCommand.substr(uiBlank + 1);
    }
    // The script's sets and maps are looked up by the exact body without its tag; a command in
    // both refused and silent is refused.
    const std::string sKey(sBody);
    if (m_script.refused.count(sKey) != 0)
        return false;
    if (m_script.silent.count(sKey) != 0)
        return true;
    // The answers are made now even when they are held, so a delayed SET USERSTATUS changes the
    // status at once.
    const std::vector<std::string> answers = AnswersLocked(sTag, sBody);
    const auto delay = m_script.delaysMs.find(sKey);
    for (const std::string& sAnswer : answers) {
        if (delay != m_script.delaysMs.end())
            m_held.push_back({Platform::GetMonotonicMilliseconds() + delay->second, sAnswer});
        else
            DeliverLocked(sAnswer);
    }
    return true;
}

void CScriptedSkypePeer::Detach()
{
    std::lock_guard lock(m_mutex);
    m_pSink = nullptr;
    m_bAttached = false;
    // Answers held for this sink must not reach the next one attached.
    m_held.clear();
}

std::vector<std::string> CScriptedSkypePeer::AnswersLocked(std::string_view sTag, std::string_view sCommand)
{
    const std::string sPrefix = sTag.empty() ? std::string() : std::string(sTag) + " ";
    // Scripted replies win over the built-in ones and skip their side effects: no status change,
    // no new message id. An empty list sends nothing, yet Send still returns true.
    if (const auto it = m_script.replies.find(std::string(sCommand)); it != m_script.replies.end()) {
        std::vector<std::string> answers;
        for (const std::string& sText : it->second)
            answers.push_back(sPrefix + sText);
        return answers;
    }
    // The answers to the protocol and user status commands go out without the command's tag.
    if (sCommand == "PROTOCOL 99999")
        return {m_script.sProtocolReply};
    if (sCommand == "GET USERSTATUS")
        return {"USERSTATUS " + m_script.sUserStatus};
    if (StartsWith(sCommand, "SET USERSTATUS ")) {
        // 15 is the length of "SET USERSTATUS ". The status is kept in the script, where GET
        // USERSTATUS and GetUserStatus read it.
        m_script.sUserStatus = std::string(sCommand.substr(15));
        std::vector<std::string> answers {"USERSTATUS " + m_script.sUserStatus};
        if (m_script.sUserStatus == "ONLINE" || m_script.sUserStatus == "OFFLINE")
            answers.push_back("CONNSTATUS " + m_script.sUserStatus);
        return answers;
    }
    if (sCommand == "SEARCH FRIENDS") {
        std::string sList = sPrefix + "USERS ";
        for (size_t i = 0; i < m_script.friends.size(); ++i)
            sList += (i == 0 ? "" : ", ") + m_script.friends[i].sHandle;
        return {sList};
    }
    if (StartsWith(sCommand, "GET USER ")) {
        const std::string_view sRest = sCommand.substr(9);
        // The last blank parts handle and property: "alice FULLNAME" gives "alice" and "FULLNAME".
        // A known friend with a missing or other property falls through to the unknown command
        // error.
        const size_t uiBlank = sRest.rfind(' ');
        const std::string_view sHandle = sRest.substr(0, uiBlank);
        const std::string_view sProperty = uiBlank == std::string_view::npos ? "" : sRest.substr(uiBlank + 1);
        const TSkypeFriend* pFriend = FindFriend(sHandle);
        if (pFriend == nullptr)
            return {sPrefix + "ERROR 26 Invalid user handle"};
        if (sProperty == "ONLINESTATUS")
            return {sPrefix + "USER " + pFriend->sHandle + " ONLINESTATUS " + pFriend->sOnlineStatus};
        if (sProperty == "FULLNAME")
            return {sPrefix + "USER " + pFriend->sHandle + " FULLNAME " + pFriend->sFullName};
    }
    if (StartsWith(sCommand, "CHAT CREATE "))
        return {sPrefix + "CHAT #me/$" + std::string(sCommand.substr(12)) + ";1 STATUS DIALOG"};
    if (StartsWith(sCommand, "CHATMESSAGE ") || StartsWith(sCommand, "MESSAGE ")) {
        const std::string sKind = StartsWith(sCommand, "CHAT") ? "CHATMESSAGE " : "MESSAGE ";
        const std::string sId = std::to_string(m_iNextMessageId++);
        // Only the first text carries the tag, as the direct answer; the second reads like a
        // notification. The first message gets id 100, the next 101.
        return {sPrefix + sKind + sId + " STATUS SENDING", sKind + sId + " STATUS SENT"};
    }
    // "ALTER CHAT " has 11 characters and " LEAVE" 6, so more than 17 means that at least one
    // character of a chat name stands between them.
    if (StartsWith(sCommand, "ALTER CHAT ") && sCommand.size() > 17 && sCommand.substr(sCommand.size() - 6) == " LEAVE")
        return {sPrefix + "ALTER CHAT LEAVE"};
    return {sPrefix + "ERROR 2 Unknown command"};
}

const TSkypeFriend* CScriptedSkypePeer::FindFriend(std::string_view sHandle) const
{
    const auto it = std::find_if(m_script.friends.begin(), m_script.friends.end(),
        [sHandle](const TSkypeFriend& f) { return f.sHandle == sHandle; });
    // Points into m_script.friends, so it is for use under the caller's lock only.
    return it == m_script.friends.end() ? nullptr : &*it;
}

void CScriptedSkypePeer::DeliverLocked(const std::string& sText)
{
    if (m_pSink != nullptr)
        m_pSink->OnReply(sText);
}

std::vector<std::string> CScriptedSkypePeer::Commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool CScriptedSkypePeer::WaitForCommand(const std::string& sCommand, uint32_t uiTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(uiTimeoutMs), [&] {
        // Compares the whole text as sent, so a tagged command has to be given with its tag.
        return std::find(m_commands.begin(), m_commands.end(), sCommand) != m_commands.end();
    });
}

size_t CScriptedSkypePeer::GetDiscoverCount() const
{
    std::lock_guard lock(m_mutex);
    return m_uiDiscovers;
}

bool CScriptedSkypePeer::WaitForDiscover(size_t uiCount, uint32_t uiTimeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Counts since construction, including calls to Attach while no messenger runs. Attach keeps
    // the lock until its statuses are delivered, so a waiter wakes after them.
    return m_changed.wait_for(
        lock, std::chrono::milliseconds(uiTimeoutMs), [&] { return m_uiDiscovers >= uiCount; });
}

std::string CScriptedSkypePeer::GetUserStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_script.sUserStatus;
}

void CScriptedSkypePeer::DeliverDue()
{
    std::lock_guard lock(m_mutex);
    const uint64_t uiNow = Platform::GetMonotonicMilliseconds();
    std::vector<THeld> later;
    for (THeld& held : m_held) {
        // An answer due at 1050 stays at 1049 and goes at 1050. Due answers leave in the order
        // they were queued, not by due time.
        if (held.uiDueMs <= uiNow)
            DeliverLocked(held.sText);
        else
            later.push_back(std::move(held));
    }
    m_held = std::move(later);
}

void CScriptedSkypePeer::Notify(std::string_view sText)
{
    std::lock_guard lock(m_mutex);
    if (m_bAttached)
        DeliverLocked(std::string(sText));
}

void CScriptedSkypePeer::SendAttach(uint32_t uiStatus)
{
    std::lock_guard lock(m_mutex);
    if (uiStatus == eSkypeAttachSuccess)
        m_bAttached = true;
    else if (uiStatus == eSkypeApiAvailable)
        m_bAttached = false;
    if (m_pSink != nullptr)
        m_pSink->OnAttach(uiStatus);
}

void CScriptedSkypePeer::GoAway()
{
    std::lock_guard lock(m_mutex);
    m_bAttached = false;
    // A later Attach still stores the sink and counts, but gets no status.
    m_script.bRunning = false;
    if (m_pSink != nullptr)
        m_pSink->OnDetached();
}

} // namespace Zeq::Ng::Testing

/*
 * Stands in for the transport, the timer, the main window and the approval prompt, so that the
 * command service can be tested without them. Each double either records what it is asked or
 * answers from public fields that a test fills beforehand. The Take methods return a record and
 * empty it, so a test can check one step at a time. The callbacks and the gate guard their records
 * with a mutex; the sink and the timer have none and need calls from one thread at a time.
 */
#pragma once
// For tests: a recording sink, a recording friends-cache timer, fake
// main-window callbacks whose answers a test sets and a client gate that
// records its questions.
#include "desktop/VoipApiCallbacks.h"
#include "desktop/VoipApiClientGate.h"
#include "desktop/VoipApiCommands.h"
#include "desktop/VoipApiSink.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace Zeq::Ng::VoipApi {

// Keeps replies and notifications in one list in the order they were sent, so a test can check how
// they interleave.
class CRecordingSink : public IVoipApiSink
{
public:
    struct TSent
    {
        ClientId client;
        std::uint64_t dwData;
        std::string sText;
        // Compares client, dwData and text together, which lets a test compare whole lists of sent
        // items with EXPECT_EQ.
        bool operator==(const TSent&) const = default;
    };

    void SendTo(ClientId client, std::uint64_t dwData, std::string bytes) override
    {
        sent.push_back({client, dwData, std::move(bytes)});
    }
    void SendToAll(const std::function<std::string(int)>& format) override
    {
        // Calls the format at once, once per entry of protocols and in ascending client order, as
        // std::map iterates. A client without an entry gets nothing.
        for (const auto& [client, nProtocol] : protocols)
            sent.push_back({client, 0, format(nProtocol)});
    }
    void SetProtocol(ClientId client, int nProtocol) override { protocols[client] = nProtocol; }
    // Looks before reading, because operator[] alone would add the client with number 0 and
    // SendToAll would then send to it as well.
    int GetProtocol(ClientId client) override { return protocols.count(client) ? protocols[client] : 6; }

    // Every text sent, in order; the list is emptied.
    std::vector<std::string> Take()
    {
        std::vector<std::string> texts;
        for (const TSent& s : sent)
            texts.push_back(s.sText);
        sent.clear();
        return texts;
    }

    // The attached clients and their protocol numbers. SetProtocol on an unknown client adds it
    // here, and later notifications then reach it too.
    std::map<ClientId, int> protocols {{1, 6}};
    std::vector<TSent> sent;
};

class CRecordingFriendsTimer : public IFriendsCacheTimer
{
public:
    void ArmFriendsCacheTimer() override { ++nArmed; }
    // Counts the requests to arm; no time passes here, so a test has to act out the expiry itself.
    int nArmed = 0;
};

// Answers from its fields and logs every call as one text.
class CFakeCallbacks : public IVoipApiCallbacks
{
public:
    bool GetContacts(int nKind, const std::string& sText, std::vector<TContact>& out) override
    {
        // The search text is logged only when there is one, so kind 1 without a text reads
        // "GetContacts 1".
        Log("GetContacts " + std::to_string(nKind) + (sText.empty() ? "" : " " + sText));
        out.clear();
        switch (nKind) {
        case 0:
            // Without an own contact the call still succeeds, with an empty list.
            if (bHasOwn)
                out.push_back(own);
            return true;
        case 1:
            out = contacts;
            // Here an empty list means failure, unlike kind 0 and the search by number.
            return !contacts.empty();
        default:
            for (const TContact& contact : byNumber) {
                // Matches the first number only and exactly, and stops at the first contact found.
                // No match is still a success with an empty list.
                if (contact.numbers[0] == sText) {
                    out.push_back(contact);
                    break;
                }
            }
            return true;
        }
    }
    bool GetCallRecords(std::vector<TVoipApiCallRecord>& out) override
    {
        Log("GetCallRecords");
        out = records;
        return bRecords;
    }
    bool AudioDevice(int nOperation, std::string& sName) override
    {
        // Even operations read a name and odd ones write it, so only the odd ones log the name
        // they were given. Operation 3 stores under key 2, where operation 2 finds it again.
        Log("AudioDevice " + std::to_string(nOperation) + (nOperation % 2 ? " " + sName : ""));
        if (nOperation % 2 == 0)
            sName = devices[nOperation];
        else
            devices[nOperation - 1] = sName;
        return bAudio;
    }
    bool PlaceCall(bool bKnown, const std::string& sTarget, uint32_t& uiCallId, bool bFlag, bool bDirect,
        const std::string& sUserName, uint32_t uiKind) override
    {
        Log("PlaceCall " + std::to_string(bKnown) + " " + sTarget + " " + std::to_string(bFlag) + " "
            + std::to_string(bDirect) + " " + sUserName + " " + std::to_string(uiKind));
        // The id is set even when bPlaceCall is false, so a caller must go by the return value.
        uiCallId = uiNextCallId;
        return bPlaceCall;
    }
    bool CallControl(uint32_t uiCallId, EVoipApiCallControl eOperation) override
    {
        Log("CallControl " + std::to_string(uiCallId) + " " + std::to_string(eOperation));
        return true;
    }
    bool UiAction(EVoipApiUiAction eAction, const std::string& sParameter, std::string& sOut) override
    {
        Log("UiAction " + std::to_string(eAction) + (sParameter.empty() ? "" : " " + sParameter));
        sOut = sUiOut;
        return bUiAction;
    }

    // Swaps the log for an empty one under the lock, so an entry from another thread lands either
    // in this result or in the next.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_log, {});
    }

    TContact own;
    bool bHasOwn = true;
    std::vector<TContact> contacts;
    std::vector<TContact> byNumber;
    std::vector<TVoipApiCallRecord> records;
    bool bRecords = true;
    std::map<int, std::string> devices;
    bool bAudio = true;
    uint32_t uiNextCallId = 7;
    bool bPlaceCall = true;
    std::string sUiOut;
    bool bUiAction = true;

private:
    void Log(std::string sEntry)
    {
        std::lock_guard lock(m_lock);
        m_log.push_back(std::move(sEntry));
    }

    // Guards m_log only. The answer fields above have no lock, so set them before another thread
    // can call.
    std::mutex m_lock;
    std::vector<std::string> m_log;
};

// Approves the executables a test names; every question is logged.
class CFakeClientGate : public IVoipApiClientGate
{
public:
    // Looks for the exact string and records nothing; only AskApproval adds to m_asked.
    bool IsApproved(const std::string& sExecutable) override
    {
        std::lock_guard lock(m_lock);
        return m_approved.count(sExecutable) != 0;
    }
    void AskApproval(const std::string& sExecutable) override
    {
        std::lock_guard lock(m_lock);
        // Repeated questions stay in the list, so a test can tell whether an executable was asked
        // about once or twice. Asking approves nothing; that takes Approve.
        m_asked.push_back(sExecutable);
    }
    void Approve(const std::string& sExecutable)
    {
        std::lock_guard lock(m_lock);
        m_approved.insert(sExecutable);
    }
    std::vector<std::string> TakeAsked()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_asked, {});
    }

private:
    std::mutex m_lock;
    std::set<std::string> m_approved;
    std::vector<std::string> m_asked;
};

// The number goes into numbers[0], the one entry that the fake's search by number compares. Fields
// not set here keep the defaults of TContact.
inline TContact MakeContact(uint32_t uiKind, std::string sUserName, int32_t iStatus, std::string sNumber = {})
{
    TContact contact;
    contact.kind = uiKind;
    contact.userName = std::move(sUserName);
    contact.status = iStatus;
    contact.numbers[0] = std::move(sNumber);
    return contact;
}

} // namespace Zeq::Ng::VoipApi

/*
 * Stands in for the host of a CImportRun in tests: what the run asks for is counted or stored, and
 * the test reads it back from the public fields. Searches and contact adds draw an id from one
 * counter, which stays in the pending set until the run cancels it or the test reports it
 * answered. Timers are kept as absolute due times against a tick that Advance moves, calling back
 * into the run at each expiry. Fields such as bLoggedOn, known, stored and sTellAFriend steer the
 * answers, so a test sets them before it drives the run.
 */
#pragma once
// A scripted host of the import run: the kernel's requests are recorded and
// get query ids 1, 2, …; timers run on a test tick that the test advances.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/import/ImportRun.h"

namespace Zeq::Ng {

class CFakeRunHost : public IImportRunHost
{
public:
    void PostClose() override { ++iCloses; }
    void CloseContactProfile() override { ++iProfileCloses; }
    void ShowContactProfile(const TContact& contact) override { shownProfiles.push_back(contact.userName); }
    bool IsRequestPending(uint16_t uiQueryId) override { return pending.count(uiQueryId) != 0; }
    void CancelRequest(uint16_t uiQueryId) override
    {
        // Recorded even if the id is no longer pending, so a repeated cancel shows up twice here,
        // while erasing an absent id does nothing.
        cancelled.push_back(uiQueryId);
        pending.erase(uiQueryId);
    }
    void CancelSkypeImporter() override { ++iSkypeCancels; }
    bool GetTellAFriendText(std::string& sText) override
    {
        // The caller's text is overwritten in either case; an empty sTellAFriend also makes the
        // call report failure.
        sText = sTellAFriend;
        return !sText.empty();
    }

    bool IsLoggedOn() override { return bLoggedOn; }
    bool SearchUsers(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV2& search) override
    {
        // Logged off, the request fails before an id is drawn: uiQueryId keeps the caller's value
        // and nothing is recorded.
        if (!bLoggedOn)
            return false;
        uiQueryId = NextQuery();
        searchesV2.push_back(search);
        return true;
    }
    bool SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search) override
    {
        if (!bLoggedOn)
            return false;
        uiQueryId = NextQuery();
        searches.push_back(search);
        return true;
    }
    bool AddContact(uint16_t& uiQueryId, const TContact& contact) override
    {
        if (!bLoggedOn)
            return false;
        uiQueryId = NextQuery();
        adds.push_back(contact);
        return true;
    }
    void SendMailRequest(const TMailRequest& request) override { mails.push_back(request); }
    void CancelMailRequest() override { ++iMailCancels; }
    bool IsContact(const std::string& sUserName, uint32_t) override { return known.count(sUserName) != 0; }
    std::vector<TContact> GetContacts() override { return stored; }
    // Keeps the due time, not the delay: 500 ms set at tick 1000 is stored as 1500. Setting a
    // running timer replaces its due time.
    void SetTimer(EImportContactsTimer eTimer, uint32_t uiMs) override { timers[eTimer] = uiNowMs + uiMs; }
    void KillTimer(EImportContactsTimer eTimer) override { timers.erase(eTimer); }
    void ShowBusy(const std::string& sText) override { busyTexts.push_back(sText); }
    void EndBusy() override { ++iBusyEnds; }
    void ShowMessage(const std::string& sText) override { messages.push_back(sText); }
    void BringToFront() override { ++iFronts; }
    void OnContactAdded() override { ++iAddedRefreshes; }
    void SendPicks(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sText) override
    {
        picks.push_back({hWnd, uiMsg, sText});
    }
    std::string GetListSeparator() override { return sSeparator; }

    // Moves the test tick on and lets each timer due by then expire.
    void Advance(CImportRun& run, uint64_t uiMs)
    {
        const uint64_t uiEnd = uiNowMs + uiMs;
        for (;;) {
            auto due = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it) {
                // Picks the earliest due time; on a tie the strict comparison keeps the first in
                // the map's order.
                if (it->second <= uiEnd && (due == timers.end() || it->second < due->second))
                    due = it;
            }
            if (due == timers.end())
                break;
            // The tick stands at the due time during the callback, so a timer set there counts
            // from it: a 100 ms timer that sets itself again expires at 100, 200 and 300 within
            // 300 ms.
            uiNowMs = due->second;
            // The entry stays in the map, so the loop relies on OnTimer to kill the timer or set
            // it to a later time. The search then starts afresh, as the callback may have changed
            // the map.
            run.OnTimer(due->first);
        }
        uiNowMs = uiEnd;
    }
    // Requests sent and still in flight (not answered, not cancelled).
    size_t InFlight() const { return pending.size(); }
    void Answered(uint16_t uiQueryId) { pending.erase(uiQueryId); }

    struct TPick
    {
        Platform::HWND hWnd;
        Platform::UINT uiMsg;
        std::string sText;
    };

    int iCloses = 0;
    int iProfileCloses = 0;
    int iSkypeCancels = 0;
    int iMailCancels = 0;
    int iBusyEnds = 0;
    int iFronts = 0;
    int iAddedRefreshes = 0;
    bool bLoggedOn = true;
    uint64_t uiNowMs = 0;
    uint16_t uiLastQuery = 0;
    std::set<uint16_t> pending;
    std::vector<uint16_t> cancelled;
    std::vector<std::string> shownProfiles;
    std::string sTellAFriend;
    std::string sSeparator = ",";
    std::vector<CVoipSignalingMessageV2::IESearchInfoV2> searchesV2;
    std::vector<CVoipSignalingMessageV2::IESearchInfoV3> searches;
    std::vector<TContact> adds;
    std::vector<TMailRequest> mails;
    std::set<std::string> known;
    std::vector<TContact> stored;
    std::map<EImportContactsTimer, uint64_t> timers;
    std::vector<std::string> busyTexts;
    std::vector<std::string> messages;
    std::vector<TPick> picks;

private:
    uint16_t NextQuery()
    {
        // The counter is raised first, so 1 is the first id, and an id is pending from the moment
        // it is handed out.
        pending.insert(++uiLastQuery);
        return uiLastQuery;
    }
};

} // namespace Zeq::Ng

/*
 * Answers the call-access interface from tables that a test fills in, and records what the code
 * under test asks for and does. Queries check Has before touching the call table, because
 * operator[] on a std::map would insert a default call for an unknown id and so make it known.
 * Text answers share one helper and the two direction queries another, each taking a pointer to
 * the TCall field to read. Of the commands, HoldCall also changes the table; the others just
 * append to their lists, so later queries answer as before.
 */
#pragma once
// For tests: the rows' call access over a table of calls.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/panes/ActiveCallRows.h"

namespace Zeq::Ng {

// Calls as the kernel would answer for them; unknown ids get the neutral
// answers.
class CFakeRowKernel : public IActiveCallKernel
{
public:
    // Every field has its initializer, so that a case names only the
    // fields it needs.
    struct TCall
    {
        // The kind decides more than GetCallKind's answer: GetClick2CallEndCause succeeds for kind
        // 3 alone, so a click-to-call case has to set it.
        int32_t iKind = 1;
        int32_t iType = 1;
        std::string sStatus {};
        int32_t iEndCause = 0;
        std::string sASide {}, sBSide {};
        // Not empty by default, so a test can see the duration and start time reach the row
        // without setting them.
        std::string sDuration = "00:01:05";
        std::string sStartTime = "15-12 17:20";
        std::string sRate {};
        std::string sOtherParty {}; // "" for none
        std::string sNumber {}, sName {};
        bool bHeld = false;
        bool bActive = true;
        int32_t iRinging = 0; // the direction while ringing, 0 when not
        int32_t iSettingUp = 0; // the direction while setting up, 0 when not
        bool bConnectedOrHeld = false;
        bool bInConference = false;
        std::string sDisplayName {};
    };
    // One EndCall with its arguments. The defaulted comparison lets a test compare the whole list
    // of ended calls at once.
    struct TEnd
    {
        int32_t iId;
        std::string sText;
        uint32_t uiReason;
        uint32_t uiCleanupMs;
        bool operator==(const TEnd&) const = default;
    };
    // Keyed by call id. An id counts as known as soon as it has an entry here, even one with
    // nothing but default values.
    std::map<int32_t, TCall> calls;
    std::map<std::string, std::string> contactNames; // user name → display name
    std::map<std::string, std::string> numberNames; // number → contact name
    // The user names asked for, in order, including those without a contact, so a test can also
    // show that no lookup took place.
    std::vector<std::string> lookedUp;
    // The names given by SetCallName, in order. The call's own sName stays as it was, so
    // GetCallNumberAndName still gives the old name afterwards.
    std::vector<std::pair<int32_t, std::string>> named;
    int32_t iConnectedCall = -1;
    // The connected call's levels; none when empty.
    std::vector<float> levels;
    std::vector<std::pair<int32_t, bool>> holds;
    std::vector<TEnd> ended;
    std::vector<int32_t> conferenceAdded, conferenceRemoved;
    // The flag of the latest start time query, kept even when the id was unknown.
    bool lastWithDate = false;
    int32_t lastCountry = 0;

    int32_t GetCallKind(int32_t iId) override { return Has(iId) ? calls[iId].iKind : 0; }
    std::string GetCallStatusText(int32_t iId) override { return Has(iId) ? calls[iId].sStatus : ""; }
    int32_t GetCallEndCause(int32_t iId) override { return Has(iId) ? calls[iId].iEndCause : 0; }
    bool GetClick2CallEndCause(int32_t iId, int32_t& iEndCause) override
    {
        // On false iEndCause is not written, so the caller's value stays.
        if (!Has(iId) || calls[iId].iKind != 3)
            return false;
        iEndCause = calls[iId].iEndCause;
        return true;
    }
    void GetClick2CallNumbers(int32_t iId, std::string& sA, std::string& sB) override
    {
        // For an unknown id both strings stay as the caller passed them.
        if (Has(iId)) {
            sA = calls[iId].sASide;
            sB = calls[iId].sBSide;
        }
    }
    bool GetCallDurationText(int32_t iId, std::string& sText) override { return Text(iId, &TCall::sDuration, sText); }
    bool GetCallStartTimeText(int32_t iId, std::string& sText, bool bWithDate) override
    {
        lastWithDate = bWithDate;
        return Text(iId, &TCall::sStartTime, sText);
    }
    bool GetCallChargeText(int32_t iId, std::string& sText) override { return Text(iId, &TCall::sRate, sText); }
    bool GetCallOtherPartyName(int32_t iId, std::string& sName) override
    {
        // An empty other party counts as none and gives false. An empty number, name or rate text
        // differs: it gives true with "".
        return Has(iId) && !calls[iId].sOtherParty.empty() && Text(iId, &TCall::sOtherParty, sName);
    }
    bool GetCallNumberAndName(int32_t iId, std::string& sNumber, std::string& sName, std::string*) override
    {
        // An unknown id already fails on the number, so neither string is written. The last
        // parameter has no name here: a text asked for through it is not filled.
        return Text(iId, &TCall::sNumber, sNumber) && Text(iId, &TCall::sName, sName);
    }
    bool IsCallLocallyHeld(int32_t iId) override { return Has(iId) && calls[iId].bHeld; }
    int32_t GetCallType(int32_t iId) override { return Has(iId) ? calls[iId].iType : 0; }
    void SetCallName(int32_t iId, const std::string& sName) override { named.emplace_back(iId, sName); }
    std::string GetContactDisplayName(const std::string& sUserName) override
    {
        lookedUp.push_back(sUserName);
        const auto it = contactNames.find(sUserName);
        return it != contactNames.end() ? it->second : "";
    }
    bool FindContactNameByNumber(const std::string& sNumber, int32_t iCountry, std::string& sName) override
    {
        lastCountry = iCountry;
        // The number must equal the key exactly. The country is recorded but plays no part in the
        // match.
        const auto it = numberNames.find(sNumber);
        if (it == numberNames.end())
            return false;
        sName = it->second;
        return true;
    }

    bool IsCallActive(int32_t iId) override { return Has(iId) && calls[iId].bActive; }
    bool IsCallRinging(int32_t iId, int32_t& iDirection) override
    {
        return Direction(iId, &TCall::iRinging, iDirection);
    }
    bool IsCallSettingUp(int32_t iId, int32_t& iDirection) override
    {
        return Direction(iId, &TCall::iSettingUp, iDirection);
    }
    bool IsCallConnectedOrHeld(int32_t iId) override { return Has(iId) && calls[iId].bConnectedOrHeld; }
    bool IsCallInConference(int32_t iId) override { return Has(iId) && calls[iId].bInConference; }
    std::string GetCallDisplayName(int32_t iId) override { return Has(iId) ? calls[iId].sDisplayName : ""; }
    int32_t FindConnectedCall() override { return iConnectedCall; }
    bool GetCallSignalLevels(int32_t iId, float afLevels[4]) override
    {
        // Demanding exactly four levels also keeps the copy below within the caller's array.
        if (iId != iConnectedCall || levels.size() != 4)
            return false;
        std::copy(levels.begin(), levels.end(), afLevels);
        return true;
    }
    void HoldCall(int32_t iId, bool bHold) override
    {
        // The request is recorded even for an unknown id; a known call also changes its state, so
        // that IsCallLocallyHeld follows.
        holds.emplace_back(iId, bHold);
        if (Has(iId))
            calls[iId].bHeld = bHold;
    }
    void EndCall(int32_t iId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override
    {
        ended.push_back({iId, sText, uiReason, uiCleanupMs});
    }
    void AddCallToConference(int32_t iId) override { conferenceAdded.push_back(iId); }
    void RemoveCallFromConference(int32_t iId) override { conferenceRemoved.push_back(iId); }

private:
    // Shared by the ringing and setting-up queries: 0 in the field means the call is not in that
    // state, and iDirection is written only when the answer is true.
    bool Direction(int32_t iId, int32_t TCall::*pField, int32_t& iDirection)
    {
        if (!Has(iId) || calls[iId].*pField == 0)
            return false;
        iDirection = calls[iId].*pField;
        return true;
    }
    bool Has(int32_t iId) const { return calls.count(iId) != 0; }
    // Copies the chosen field of a known call, for example &TCall::sRate, and returns true even
    // when that field is empty. For an unknown id sOut is not written.
    bool Text(int32_t iId, std::string TCall::*pField, std::string& sOut)
    {
        if (!Has(iId))
            return false;
        sOut = calls[iId].*pField;
        return true;
    }
};

} // namespace Zeq::Ng

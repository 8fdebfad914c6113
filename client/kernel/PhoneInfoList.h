#pragma once
// The user's own numbers offered as caller id, and the caller id chosen for
// outgoing calls. The main window and the profile dialogs fill it; the
// request builders ask whether the number is withheld. No lock of its own:
// readers and writers hold the framework lock or run on the UI thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TContact;

class CPhoneInfoList
{
public:
    struct TPhoneInfo
    {
        TPhoneInfo() = default;
        explicit TPhoneInfo(std::string sNumberIn)
            : sNumber(std::move(sNumberIn))
        {
        }
        // The number as shown, or "No CallerID".
        std::string sNumber;
        // Attributes copied from the account's number data by the filler.
        int32_t iValue1 = 0;
        int32_t iValue2 = 0;
        // Position in the account's five numbers.
        int32_t iIndex = 0;
        // 1 one of the five numbers, 2 a number added ahead of them, 3 "No CallerID".
        int32_t iKind = 0;
    };

    static CPhoneInfoList& GetInstance();

    // The user's own record offered as caller ids: its VoipIn number (kind
    // 2) when it has one, each of its five numbers that is set (kind 1, with
    // the number's type and verified flag), then "No CallerID" (kind 3). The
    // chosen caller id becomes the account's setting for calls.
    void FillFromContact(const TContact& contact);
    void FillFromContact(const TContact& contact, const std::string& sCallerIdForCalls);
    void SetCallerId(const std::string& sNewCallerId) { sCallerId = sNewCallerId; }
    std::string GetCallerId() const { return sCallerId; }

    // The first entry whose number equals sNumber once every "+" is removed
    // from both; -1 when none does.
    int Find(const std::string& sNumber) const;
    // Every entry with that number ("+" ignored) gets the verified flag.
    void SetVerified(const std::string& sNumber, bool bVerified);
    // Removes up to iCount entries from iIndex on; indexes outside do nothing.
    void RemoveAt(int iIndex, int iCount = 1);

    // The caller id equals, with case, the installed string "presentation
    // restricted".
    bool IsPresentationRestricted() const { return IsPresentationRestricted(sCallerId); }
    static bool IsPresentationRestricted(const std::string& sCallerId);

    std::vector<TPhoneInfo> elements;
    std::string sCallerId;
};

} // namespace Zeq::Ng

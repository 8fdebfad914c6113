#pragma once
// The client's record of a person (an account contact, a phone contact, an
// Outlook contact, or the user's own profile) and of a contact group. Both
// are plain values with deep copies; they are not synchronised: a record
// reached through a store's pointer lookup may be touched only under the
// framework lock, copies freely.
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Zeq::Ng {

class IDisplayPictureImage;
class ITranslatedTexts;
struct TContact;

// The kernel sends the user's own profile; AddNumberToProfile goes through it.
class IProfileSender
{
public:
    virtual ~IProfileSender() = default;
    // Sends the contact as the user's new profile (nothing when logged off).
    virtual void UpdateProfile(const TContact& profile) = 0;
};

// A date as the profile dialog's date control gives it: days since
// 1899-12-30, the fraction being the time of day, with a validity status.
struct TAutomationDate
{
    double dValue = 0;
    bool bValid = false;
};

// Year, month (1-12) or day (1-31) of the date; -1 when it is marked invalid
// or names no calendar date.
int GetYearOf(const TAutomationDate& date);
int GetMonthOf(const TAutomationDate& date);
int GetDayOf(const TAutomationDate& date);

// One of the user's own phone numbers as the phone list holds it.
struct TOwnPhoneInfo
{
    std::string number;
    int32_t type = 0;
    bool verified = false;
    int32_t slot = 0;
    int32_t active = 0; // 1 = in use
};

// The values of the profile dialog that make the user's own profile.
struct TProfileForm
{
    std::string firstName;
    std::string middleName;
    std::string lastName;
    std::string company;
    int32_t sex = 0;
    std::string email;
    std::string homePage;
    int32_t country = 0;
    std::string province;
    std::string city;
    std::string street;
    std::string zipCode;
    uint32_t language = 0;
    TAutomationDate birthDate;
    std::vector<TOwnPhoneInfo> ownPhones;
};

struct TBirthDate
{
    uint16_t year = 1900;
    uint16_t month = 1;
    uint16_t day = 1;
    bool operator==(const TBirthDate&) const = default;
};

// The fields of a contact, in the record's order, with their values after
// construction. TContact adds the copy rules and the operations.
struct TContactFields
{
    uint64_t groupMask = 1; // bit n: member of group n
    uint32_t kind = 0;
    std::string userName;
    std::string displayName;
    int32_t sex = 0;
    std::string email;
    std::string homePage;
    std::string province;
    std::string city;
    std::string street;
    std::string firstName;
    std::string middleName;
    std::string lastName;
    std::string company;
    std::string zipCode;
    std::string areaCode;
    std::array<int32_t, 5> numberTypes {1, 2, 3, 4, 5};
    std::array<std::string, 5> numbers;
    std::array<bool, 5> numberVerified {};
    int32_t status = 1;
    TBirthDate birthDate;
    std::string voipInNumber;
    bool userInfoFlag = false;
    int32_t country = 0;
    uint32_t language = 0; // two lower-case letters, first * 256 + second
    int32_t forwardMode = 0;
    std::array<bool, 3> forwardEnabled {};
    std::array<std::string, 3> forwardNumbers;
    std::string approvalText;
    bool forwardingActive = false;
    std::array<int32_t, 5> phoneNrInfoTypes {1, 2, 3, 4, 5};
    std::array<std::string, 5> phoneNrInfoNumbers;
    std::vector<std::string> listNumbers;
    std::vector<uint32_t> listNumberTypes; // 1 Home, 2 Office, 3 Mobile, 0 other
    int64_t lastOfflineTime = 0; // seconds since 1970 (UTC)
    uint32_t localPictureSum = 0;
    bool pictureChecksumKnown = false;
    uint32_t pictureChecksum = 0;
    bool reachFlag3 = false;
    bool reachFlag1 = false; // callable on its user name
    bool reachFlag2 = false;
    int32_t platformId = 0;
    int32_t connectionMethod = 0;
    bool reachFlagsKnown = false;
    bool connectionMethodKnown = false;
};

struct TContact : TContactFields
{
    static constexpr int kNumberSlots = 5;
    static constexpr int kForwardSlots = 3;

    // Contact kinds.
    static constexpr uint32_t kNone = 0;
    static constexpr uint32_t kAccount = 1;
    static constexpr uint32_t kPhone = 2;
    static constexpr uint32_t kOutlook = 3;

    // Presence values of status.
    static constexpr int32_t kStatusOffline = 2;
    static constexpr int32_t kStatusOnline = 3;
    static constexpr int32_t kStatusAppearOffline = 7;
    static constexpr int32_t kStatusWaitingForApproval = 100;
    static constexpr int32_t kStatusAsksForApproval = 101;

    // Number types.
    static constexpr int32_t kTypeHome = 1;
    static constexpr int32_t kTypeOffice = 2;
    static constexpr int32_t kTypeMobile = 3;
    static constexpr int32_t kTypeVoip = 4;
    static constexpr int32_t kTypeFax = 5;

    TContact() = default;
    // The copy takes every field; a language of 0xFFFF or 0xFFFFFFFF (no
    // language as the wire sends it) becomes 0. The source is not changed.
    TContact(const TContact& other);
    TContact& operator=(const TContact& other);

    // Empties the record; the birth date, userInfoFlag and the received
    // picture checksum stay.
    void Reset();

    // Field by field, stopping at the first difference; the languages are
    // compared with "no language" read as 0. voipInNumber, the lists and the
    // picture fields are not compared.
    bool operator==(const TContact& other) const;
    bool operator!=(const TContact& other) const { return !(*this == other); }

    void SetForwardInfo(const CVoipSignalingMessageV2::IEForwardInfoV1* pForward);
    void SetPhoneNrInfo(const CVoipSignalingMessageV2::IEPhoneNrInfoV1* pInfo);
    void GetPhoneNrInfo(CVoipSignalingMessageV2::IEPhoneNrInfoV1* pInfo) const;
    void SetApprovalText(const std::string& sText) { approvalText = sText; }
    void SetForwardingActive(bool bActive) { forwardingActive = bActive; }
    bool GetForwardingActive() const { return forwardingActive; }
    void SetGroupMask(uint32_t uiLow, uint32_t uiHigh);

    // The first non-empty number, else empty.
    std::string GetFirstNumber() const;
    // What a call to the contact dials: its user name (bIsUserName set) or
    // a number; may be empty.
    std::string GetCallTarget(std::string& sTarget, bool& bIsUserName) const;
    // The slot of the first number that is the same as the given one for
    // the contact's country, both valid; -1 when none.
    int HasNumber(const std::string& sNumber) const;
    // Puts the number, normalised, into the first free slot of a copy of the
    // user's own profile and sends the copy; the slot, or -1 when no slot is
    // free or the number cannot be normalised. This record stays as it is.
    int AddNumberToProfile(const std::string& sNumber, IProfileSender& sender) const;
    // Non-empty entries of both number sets.
    int CountNumbers() const;
    // Either out argument may be null; asking for the index keeps the search
    // in numbers (the index refers to them).
    bool GetMobileNumber(std::string* pNumber, int* pIndex) const;
    bool GetFirstNonFaxNumber(std::string* pNumber, int* pIndex) const;
    void GetMobileNumbers(std::vector<std::string>& list) const;
    bool IsOnline() const { return IsOnlineStatus(status); }
    static bool IsOnlineStatus(int32_t iStatus);
    bool HasReachFlag() const { return reachFlag1 || reachFlag2 || reachFlag3; }

    // The user name, then every verified number in slot order.
    void GetOwnIdentities(std::vector<std::string>& list) const;
    // Numbers compared with leading "+" and then "0" characters removed.
    bool HasFlaggedNumber(const std::string& sNumber) const;
    int FindNumberSlot(const std::string& sNumber, int32_t& iType) const;
    // Exact comparison; slot -1 means any slot.
    bool IsFlaggedNumberAt(const std::string& sNumber, int iSlot) const;
    bool GetFirstFlaggedNumber(std::string& sNumber) const;
    bool GetFirstFlaggedMobileNumber(std::string& sNumber) const;
    // The VoIP-in number or a verified number, compared for the country.
    bool IsOwnNumber(const std::string& sNumber) const;

    std::string GetFullName() const;
    // Letters F, M, L and C add first, middle and last name and company.
    std::string FormatName(const std::string& sFormat) const;
    // Splits a name edited on several lines (CR LF) into the name fields.
    void SetNameFromEditText(const std::string& sText, uint32_t uiKind);

    // The own profile from the profile dialog's values.
    void FillFromProfile(const TProfileForm& form);

    // Loads the contact's display picture (LoadContactDisplayPicture).
    static bool LoadDisplayPicture(const TContact& contact, IDisplayPictureImage& image);
};

void FormatContactDescription(std::string& sOut, const TContact& contact, const std::string& sFormat);

// "Home", "Office", "Mobile", "Voip", "Fax", any other type "Phone", each in
// the user-interface language.
void GetNumberTypeText(std::string& sOut, int32_t iType, const ITranslatedTexts& texts);

struct TContactGroup
{
    int32_t number = 0; // 0..63, the bit in TContact::groupMask
    int32_t parentNumber = 0; // -1 when none
    std::string name;

    void Reset() { *this = TContactGroup(); }
    bool operator==(const TContactGroup& other) const = default;
};

} // namespace Zeq::Ng

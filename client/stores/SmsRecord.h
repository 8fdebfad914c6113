#pragma once
// An SMS the user sends through the service, one record per destination:
// it sends its own request, follows the service's answer and the delivery
// notification through a small state machine, gives the SMS pane its status
// texts and keeps its lines in the history file. The history store owns the
// records; they are called on the user-interface thread, and the operations
// that change or send take the framework lock.
#include "client/stores/HistoryFile.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

#include <array>
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class ITranslatedTexts;

// What an SMS needs of the rest of the client to send its requests.
class ISmsContext
{
public:
    virtual ~ISmsContext() = default;
    // The kernel's common send path; false when the message did not leave.
    virtual bool SendToServer(CVoipSignalingMessageV2& message) = 0;
    // The logged-on account's user name.
    virtual std::string GetUserName() const = 0;
    // The program's product version; false when it cannot be read.
    virtual bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild) const = 0;
    // The first usable network adapter's address; false when there is none.
    virtual bool GetMacAddress(std::array<uint8_t, 6>& mac) const = 0;
    virtual bool CreateGuid(std::string& sGuid) const = 0;
    // Seconds since 1970.
    virtual int64_t GetCurrentTime() const = 0;
};

// The parts every client answers alike: the program's version block, the
// adapter address, GUIDs from the system and the system clock.
class CSystemSmsContext : public ISmsContext
{
public:
    bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild) const override;
    bool GetMacAddress(std::array<uint8_t, 6>& mac) const override;
    bool CreateGuid(std::string& sGuid) const override;
    int64_t GetCurrentTime() const override;
};

// The delivery status in "//smsdc-notify/notification/Status"; false
// (status unchanged) for a document that is not well-formed, holds a
// DOCTYPE, is larger than 64 KiB or lacks the element.
bool ParseSmsDeliveryNotification(const std::string& sXml, int32_t& iStatus);

struct TSmsRecord : public IHistoryRecord
{
    enum EState : uint32_t {
        kNew = 0,
        kSending = 1,
        kPending = 2, // never set here; shown as "Pending"
        kFailed = 3,
        kSent = 4,
        kScheduled = 5,
        kCancelling = 6,
        kCancelled = 7,
    };
    enum EEvent : int { kEventSend = 0, kEventAnswer = 1, kEventNotification = 2, kEventCancel = 3 };
    static constexpr uint32_t kDirectionReceived = 1;
    static constexpr uint32_t kDirectionSent = 2;
    static constexpr int32_t kEndCauseDelivered = 1;
    static constexpr int32_t kEndCauseTechnical = 4;
    static constexpr int32_t kEndCauseNoRoute = 41;
    static constexpr uint32_t kMessageTypeRequest = 27;
    static constexpr uint32_t kMessageTypeAnswer = 28;

    int64_t time = 0; // handed to the service, seconds since 1970
    std::string guid;
    std::string otherPartyNumber;
    std::string otherPartyName;
    std::string text; // read from older history lines
    std::u16string textW; // as the user wrote it
    bool hasVcard = false;
    CVoipSignalingMessageV2::IESmsVcardV1 vcard;
    int32_t senderCountry = 0;
    uint32_t direction = 0;
    int32_t endCause = 0;
    int32_t failCode = 0;
    std::string callerId;
    bool scheduled = false;
    TDateTime timeToSend; // local
    bool destinationIsContact = false;
    uint32_t state = kNew;

    TSmsRecord() { Clear(); }
    void Clear();

    void SetOtherPartyNumber(const std::string& sNumber) { otherPartyNumber = sNumber; }
    void SetOtherPartyName(const std::string& sName) { otherPartyName = sName; }
    void SetText(const std::string& sText) { text = sText; }
    void SetTextW(const std::u16string& sText) { textW = sText; }
    void SetCallerId(const std::string& sCallerId) { callerId = sCallerId; }
    void SetSenderCountry(int32_t iCountry) { senderCountry = iCountry; }
    void SetDestinationIsContact(bool bIsContact) { destinationIsContact = bIsContact; }
    void SetVcard(const CVoipSignalingMessageV2::IESmsVcardV1& card);
    void SetSchedule(const TDateTime& when);

    // The text; as one line, every CR LF, LF and CR becomes a blank.
    std::string GetText(bool bSingleLine) const;
    std::u16string GetTextW(bool bSingleLine) const;
    // The number with a leading "+" unless it starts with "0" or "+".
    std::string GetOtherPartyDialText() const;
    // "name (+number)", or the number alone without a name.
    std::string GetOtherPartyText() const;
    // The text the SMS pane shows for the state.
    std::string GetStatusText(bool bLong, const ITranslatedTexts& texts) const;

    // Stamps time, direction and a new GUID and sends the request. False
    // when no GUID could be made (nothing sent) or the kernel refused the
    // request (the SMS has then failed).
    bool Send(ISmsContext& context);
    // The user cancels a scheduled SMS.
    void Cancel(ISmsContext& context);
    // An answer of the service (other message types are ignored).
    void OnServerMessage(const CVoipSignalingMessageV2& message, ISmsContext& context);
    void OnDeliveryNotification(const std::string& sXml, ISmsContext& context);
    // The state machine: an event with the answer (event 1) or the delivery
    // status (event 2) it carries.
    void HandleEvent(int iEvent, ISmsContext& context, const CVoipSignalingMessageV2* pAnswer = nullptr,
        int32_t iStatus = 0);

    // The request of type 27 (send or cancel); false when it did not leave.
    bool SendRequest(ISmsContext& context);
    bool SendCancelRequest(ISmsContext& context);

    void Write(CHistoryWriter& writer) const override;
    bool Read(CHistoryReader& reader) override;
    int64_t GetTime() const override { return time; }

private:
    void ApplyAnswer(const CVoipSignalingMessageV2& answer);
    void ApplyStatus(int32_t iStatus, ISmsContext& context);
    void AddVersionAndAddress(CVoipSignalingMessageV2& message, ISmsContext& context) const;
};

} // namespace Zeq::Ng

/*
 * Turns name changes, timer ticks and answers into status texts. OnNameChanged only records the
 * wanted name, OnTick sends it once no lookup is pending, and OnAnswer queues the text that the
 * next OnTick hands out. An answer counts only while its id is pending and the name has not
 * changed since.
 */
#include "ui/contacts/SupportChatLookup.h"

#include <utility>

#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng {

namespace {

constexpr const char* kTooShort = "Username too short";
constexpr const char* kSearching = "Searching...";
constexpr const char* kNotFound = "User not found";
constexpr const char* kUnknownResult = "Unknown result";
constexpr const char* kNoResult = "No result";
constexpr uint16_t kFound = 1;
constexpr uint16_t kUserNotFound = 3;

} // namespace

CSupportChatLookup::CSupportChatLookup(TSend send)
    : m_send(std::move(send))
{
}

void CSupportChatLookup::Queue(std::string sText)
{
    if (m_queue.size() >= kMaxQueued)
        m_queue.pop_front();
    m_queue.push_back(std::move(sText));
}

void CSupportChatLookup::OnNameChanged(const std::string& sName)
{
    // Even a change to a too short name makes the answer under way stale.
    m_bPendingStale = !m_sPendingId.empty();
    if (sName.size() < kMinimumLength) {
        m_sWanted.clear();
        Queue(kTooShort);
        return;
    }
    m_sWanted = sName;
    Queue(kSearching);
}

std::vector<std::string> CSupportChatLookup::OnTick()
{
    // The count starts at 0 when a lookup is sent, so it is given up on the 51st tick after that,
    // and the next name can go out in the same tick.
    if (!m_sPendingId.empty() && ++m_iPendingTicks > kAnswerTicks)
        m_sPendingId.clear();
    if (!m_sWanted.empty() && m_sPendingId.empty()) {
        // An empty id leaves nothing pending, and the name is not sent again until another change.
        m_sPendingId = m_send(m_sWanted);
        m_sWanted.clear();
        m_iPendingTicks = 0;
        m_bPendingStale = false;
    }
    std::vector<std::string> shown(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return shown;
}

void CSupportChatLookup::OnAnswer(const std::string& sId, const CVoipSignalingMessageV2& answer)
{
    if (m_sPendingId.empty() || sId != m_sPendingId)
        return;
    // Cleared before the stale check, so even a dropped answer frees the way for the wanted name.
    m_sPendingId.clear();
    if (m_bPendingStale)
        return;
    if (!answer.HasResultV1) {
        Queue(kNoResult);
        return;
    }
    switch (answer.ResultV1.uiResultCode) {
    case kFound: {
        int32_t iStatus = 0;
        // The single record goes before the list; with neither, the status stays 0 and shows as
        // "Unknown".
        if (answer.HasUserInfoV2)
            iStatus = static_cast<int32_t>(answer.UserInfoV2.eStatus);
        else if (answer.HasUserInfoV2List && !answer.UserInfoV2List.empty())
            iStatus = static_cast<int32_t>(answer.UserInfoV2List.front().eStatus);
        Queue(StatusText(iStatus));
        break;
    }
    case kUserNotFound:
        Queue(kNotFound);
        break;
    default:
        Queue(kUnknownResult);
        break;
    }
}

std::string CSupportChatLookup::StatusText(int32_t iStatus)
{
    switch (iStatus) {
    case 2:
    case 7:
        // Appearing offline looks offline to everyone.
        return LoadTranslatedString(401);
    case 3:
    case 8:
        return LoadTranslatedString(402);
    case 4:
        return LoadTranslatedString(403);
    case 5:
        return LoadTranslatedString(404);
    case 6:
        return LoadTranslatedString(405);
    default:
        return "Unknown";
    }
}

} // namespace Zeq::Ng

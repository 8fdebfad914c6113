/*
 * Compares the current sound card list with the last one seen and posts a message when they
 * differ. The constructor takes the first list and then starts a timer on a window of its own;
 * ticks reach Poll through WindowProc, so the owning thread must serve its messages.
 */
#include "platform/audio/DeviceWatcher.h"

#include <alsa/asoundlib.h>

namespace Zeq::Platform::Audio {

namespace {

constexpr uintptr_t kPollTimer = 1;

class CAlsaSoundCardList final : public ISoundCardList
{
public:
    std::vector<std::string> GetCards() override
    {
        std::vector<std::string> cards;
        int iCard = -1;
        // Starting from -1 asks for the first card; ALSA sets the index back to -1 after the last
        // one, which ends the loop.
        while (cards.size() < kMaxSoundCards && snd_card_next(&iCard) == 0 && iCard >= 0) {
            char* pszName = nullptr;
            std::string sLine = std::to_string(iCard);
            if (snd_card_get_name(iCard, &pszName) == 0 && pszName != nullptr) {
                sLine += ' ';
                sLine += pszName;
            }
            // The name is allocated by ALSA and belongs to the caller; freeing null does nothing.
            std::free(pszName);
            cards.push_back(std::move(sLine));
        }
        return cards;
    }
};

} // namespace

std::unique_ptr<ISoundCardList> CreateAlsaSoundCardList()
{
    return std::make_unique<CAlsaSoundCardList>();
}

// Members are initialised in declaration order: m_known is read through m_cards, so m_cards must
// stay declared before it.
CDeviceWatcher::CDeviceWatcher(ISoundCardList& cards, HWND hTarget)
    : m_cards(cards)
    , m_hTarget(hTarget)
    , m_uiMessage(RegisterWindowMessage(kDeviceChangeMessageName))
    , m_hTimer(CreateWindowHandle(*this))
    , m_known(ReadCards())
{
    SetTimer(m_hTimer, kPollTimer, kPollMs);
}

CDeviceWatcher::~CDeviceWatcher()
{
    DestroyWindowHandle(m_hTimer);
}

std::vector<std::string> CDeviceWatcher::ReadCards()
{
    // The cap is applied here too, because another ISoundCardList may return a longer list.
    std::vector<std::string> cards = m_cards.GetCards();
    if (cards.size() > kMaxSoundCards)
        cards.resize(kMaxSoundCards);
    return cards;
}

bool CDeviceWatcher::Poll()
{
    std::vector<std::string> cards = ReadCards();
    if (cards == m_known)
        return false;
    m_known = std::move(cards);
    PostMessage(m_hTarget, m_uiMessage, 0, 0);
    return true;
}

void CDeviceWatcher::WindowProc(HWND, UINT uiMsg, WPARAM wParam, LPARAM, TPayloadPtr&)
{
    if (uiMsg == WM_TIMER && wParam == kPollTimer)
        Poll();
}

} // namespace Zeq::Platform::Audio

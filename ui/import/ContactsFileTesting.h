#pragma once
// For tests: a contacts-file kernel over a list of stored contacts that
// records lookups, pauses and add requests, and a window that runs a
// contacts-file operation to its end on the test thread.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/winmsg/MessageQueue.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/import/ContactsFile.h"

namespace Zeq::Ng {

class CFakeContactsFileKernel : public IContactsFileKernel
{
public:
    // Kept in the store's key order: user name, then kind.
    void Store(const TContact& contact)
    {
        stored.push_back(contact);
        std::sort(stored.begin(), stored.end(), [](const TContact& a, const TContact& b) {
            return a.userName != b.userName ? a.userName < b.userName : a.kind < b.kind;
        });
    }

    bool GetFirstContact(TContact& contact) override
    {
        if (stored.empty())
            return false;
        contact = stored.front();
        return true;
    }
    bool GetNextContact(TContact& contact) override
    {
        const auto it = std::upper_bound(stored.begin(), stored.end(), contact, [](const TContact& a, const TContact& b) {
            return a.userName != b.userName ? a.userName < b.userName : a.kind < b.kind;
        });
        if (it == stored.end())
            return false;
        contact = *it;
        return true;
    }
    bool IsContactStored(const std::string& sUserName) override
    {
        ++lookups;
        return std::any_of(stored.begin(), stored.end(), [&](const TContact& c) {
            return c.userName == sUserName && (c.kind == TContact::kAccount || c.kind == TContact::kPhone);
        });
    }
    bool AddContact(Platform::HWND, Platform::UINT, uint16_t& uiQueryId, const TContact& contact) override
    {
        std::lock_guard lock(m_mutex);
        m_added.push_back(contact);
        uiQueryId = static_cast<uint16_t>(m_added.size());
        return bLoggedOn;
    }
    void Pause(uint32_t uiMs) override { pausedMs += uiMs; }
    std::string GetAccountUserName() override { return sAccountUserName; }
    TContact GetOwnProfile() override { return ownProfile; }

    std::vector<TContact> Added()
    {
        std::lock_guard lock(m_mutex);
        return m_added;
    }

    std::vector<TContact> stored;
    std::string sAccountUserName;
    TContact ownProfile;
    bool bLoggedOn = true;
    std::atomic<int> lookups {0};
    std::atomic<uint32_t> pausedMs {0};

private:
    std::mutex m_mutex;
    std::vector<TContact> m_added;
};

// What one run told the window.
struct TContactsFileOutcome
{
    int iResult = -1;
    std::string sText;
    // The count the run asked about, when it asked, and the note it gave.
    std::optional<size_t> asked;
    std::string sAskedNote;
};

class CContactsFileWindow : public Platform::IWindowProc
{
public:
    static constexpr Platform::UINT kMessage = Platform::WM_APP + 17;

    CContactsFileWindow()
        : m_hWnd(Platform::CreateWindowHandle(*this))
    {
    }
    ~CContactsFileWindow() override { Platform::DestroyWindowHandle(m_hWnd); }

    // Starts the operation and serves the window until the run's last
    // message; bAdd answers the question before the add requests.
    TContactsFileOutcome Run(CContactsFile& file, int iOperation, const std::string& sPath,
        const std::string& sExtension, bool bAdd = true)
    {
        m_pFile = &file;
        m_bAdd = bAdd;
        m_outcome = {};
        file.Start(m_hWnd, kMessage, iOperation, sPath, sExtension);
        while (m_outcome.iResult < 0)
            Platform::CMessageQueue::ForCurrentThread().PumpOne(true);
        file.Stop(iOperation);
        return m_outcome;
    }

    void WindowProc(Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override
    {
        if (uiMsg != kMessage || wParam >= 0x10000)
            return;
        if (wParam == AskToAdd) {
            m_outcome.asked = static_cast<size_t>(lParam);
            if (const auto* pText = dynamic_cast<const TContactsFileTextPayload*>(pPayload.get()))
                m_outcome.sAskedNote = pText->sText;
            m_pFile->ConfirmAdd(m_bAdd);
            return;
        }
        if (const auto* pText = dynamic_cast<const TContactsFileTextPayload*>(pPayload.get()))
            m_outcome.sText = pText->sText;
        m_outcome.iResult = static_cast<int>(wParam);
    }

private:
    Platform::HWND m_hWnd;
    CContactsFile* m_pFile = nullptr;
    bool m_bAdd = true;
    TContactsFileOutcome m_outcome;
};

} // namespace Zeq::Ng

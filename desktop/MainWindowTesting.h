/*
 * Stands in for the main window in tests by turning each operation into a line of text in one
 * list. Operations that change something append their name and arguments to that list, while the
 * const queries leave no trace and return the public members. A test therefore fills the members
 * first, runs the code under test, and then compares the list, whose order is the order of the
 * calls.
 */
#pragma once
// For tests: a main window that records the operations called on it, in
// order, as text ("SetResizable(false)", "ShowPane(0)",
// "SetClientAreaSize(300, 200)"); the answers are members a test sets.
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/MainWindow.h"
#include "util/LanguageList.h"

namespace Zeq::Ng {

class CRecordingMainWindow : public IMainWindow
{
public:
    void SetResizable(bool bResizable) override { Add("SetResizable", bResizable); }
    void ShowMenuBar(bool bShow) override { Add("ShowMenuBar", bShow); }
    void ShowMainView(bool bShow) override { Add("ShowMainView", bShow); }
    void HideBanner() override { calls.push_back("HideBanner"); }
    void ShowPane(int iPaneId) override { calls.push_back("ShowPane(" + std::to_string(iPaneId) + ")"); }
    void SetClientAreaSize(int iWidth, int iHeight) override
    {
        calls.push_back("SetClientAreaSize(" + std::to_string(iWidth) + ", " + std::to_string(iHeight) + ")");
    }
    void GetDesignClientSize(int& iWidth, int& iHeight) const override
    {
        // The sizes come from two members, so a test can change the design size before the code
        // under test asks for it.
        iWidth = iDesignWidth;
        iHeight = iDesignHeight;
    }
    void ShowMissedCallPopup() override { calls.push_back("ShowMissedCallPopup"); }
    uint32_t GetCurrentOfflineMessage() const override { return uiCurrentOfflineMessage; }
    void OpenChatWindow(const std::string& sContact) override { calls.push_back("OpenChatWindow(" + sContact + ")"); }
    void RefreshHistoryEntry(uint32_t uiId) override
    {
        calls.push_back("RefreshHistoryEntry(" + std::to_string(uiId) + ")");
    }
    TSkinChoice GetSkinChoice() const override { return skinChoice; }
    void SetSkinChoice(const TSkinChoice& choice) override
    {
        // Stored as well as recorded, so a later GetSkinChoice returns what was set, as code that
        // reads its own change back expects.
        skinChoice = choice;
        // Path "a", source 1 and built-in index 0 are recorded as "SetSkinChoice(a, 1, 0)"; the
        // path is not quoted or escaped.
        calls.push_back("SetSkinChoice(" + choice.sPath + ", " + std::to_string(choice.iSource) + ", "
            + std::to_string(choice.iInternalSkin) + ")");
    }
    void ApplySkin() override { calls.push_back("ApplySkin"); }
    void RetranslateOpenWindows() override { calls.push_back("RetranslateOpenWindows"); }
    void SetLanguageFile(const std::string& sPath) override { calls.push_back("SetLanguageFile(" + sPath + ")"); }
    const CLanguageList& GetLanguageList() const override { return languages; }
    void OnPersonalProfile() override { calls.push_back("OnPersonalProfile"); }
    std::vector<int32_t> GetListedCallIds() const override { return listedCallIds; }
    void PlayCallSetupSound() override { calls.push_back("PlayCallSetupSound"); }
    void SetRingback(bool bOn) override { Add("SetRingback", bOn); }
    void StopWanTest() override { calls.push_back("StopWanTest"); }
    void GetSelectedDevices(std::string& sPlayback, std::string& sRecording) const override
    {
        sPlayback = sPlaybackDevice;
        sRecording = sRecordingDevice;
    }
    int32_t GetOwnCountry() const override { return iOwnCountry; }

    // Grows until the test clears it; nothing here empties it between steps.
    std::vector<std::string> calls;
    int iDesignWidth = 435;
    int iDesignHeight = 560;
    uint32_t uiCurrentOfflineMessage = 0;
    TSkinChoice skinChoice;
    std::vector<int32_t> listedCallIds;
    std::string sPlaybackDevice;
    std::string sRecordingDevice;
    int32_t iOwnCountry = 0;
    // Empty until a test puts one with a folder and a header reader here.
    CLanguageList languages {std::string(), LanguageHeaderReaderFactory()};

private:
    // Shared by the operations with a single bool argument, so that they are all written alike:
    // Add("SetRingback", true) records "SetRingback(true)".
    void Add(const char* pszName, bool bValue)
    {
        calls.push_back(std::string(pszName) + (bValue ? "(true)" : "(false)"));
    }
};

} // namespace Zeq::Ng

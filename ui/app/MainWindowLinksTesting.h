/*
 * Stands in for everything the main window reaches outside itself, so that a test can drive
 * start-up, log-on, dialogs and exit without a service or a desktop. The links object and the
 * kernel interface it holds write into one vector owned by the caller, which puts the calls of
 * both into a single order. Actions add a line and then answer from public members; plain getters
 * answer without a line. A test therefore sets the members before the window calls, and keeps the
 * vector and any kernel it gives alive longer than these objects. The profile class stands apart
 * and shares nothing with them.
 */
#pragma once
// For tests and the demo: main-window links that record each call, in
// order, as text ("StartSocketEngine", "InitKernel 32773 32774 32775
// 32786"); the kernel's Init goes to a kernel the test gives, when it gives
// one, and the failures and answers are members a test sets. And a profile
// in memory.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/MainWindowLinks.h"

namespace Zeq::Ng {

// Values under "section\\name"; what does not read as a number gives 0.
class CMemoryProfile : public IProfileStore
{
public:
    // The default serves only a missing entry. A stored "12abc" gives 12 here and a stored "abc"
    // gives 0, not iDefault, while ReadProfileInt refuses both.
    int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) override
    {
        // The joined text is the whole key, so section "A\B" with name "C" is the same entry as
        // section "A" with name "B\C".
        auto it = values.find(sSection + "\\" + sName);
        return it == values.end() ? iDefault : std::atoi(it->second.c_str());
    }
    std::string GetProfileString(const std::string& sSection, const std::string& sName,
        const std::string& sDefault) override
    {
        // An entry stored as empty text counts as present and comes back empty rather than as
        // sDefault.
        auto it = values.find(sSection + "\\" + sName);
        return it == values.end() ? sDefault : it->second;
    }
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override
    {
        // Numbers are kept as decimal text, so both kinds of reader see one entry: after writing
        // 5, GetProfileString gives "5".
        values[sSection + "\\" + sName] = std::to_string(iValue);
        return true;
    }
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override
    {
        values[sSection + "\\" + sName] = sText;
        return true;
    }
    // A text reads as a number only when it is one whole.
    bool ReadProfileInt(const std::string& sSection, const std::string& sName, int& iValue) override
    {
        auto it = values.find(sSection + "\\" + sName);
        if (it == values.end())
            return false;
        // strtol leaves pEnd at the first character it did not use: for "12abc" that is the 'a',
        // so the text is refused.
        char* pEnd = nullptr;
        const long lValue = std::strtol(it->second.c_str(), &pEnd, 10);
        // Empty text needs its own test, because pEnd then points at the terminator and would pass
        // as fully read. On any refusal iValue keeps what the caller put there.
        if (it->second.empty() || *pEnd != 0 || lValue < INT32_MIN || lValue > INT32_MAX)
            return false;
        iValue = int(lValue);
        return true;
    }
    bool ReadProfileString(const std::string& sSection, const std::string& sName, std::string& sText) override
    {
        // A missing entry leaves sText untouched, so a caller can preset its own default.
        auto it = values.find(sSection + "\\" + sName);
        if (it == values.end())
            return false;
        sText = it->second;
        return true;
    }
    bool HasProfileValue(const std::string& sSection, const std::string& sName) override
    {
        return values.count(sSection + "\\" + sName) != 0;
    }
    bool DeleteProfileValue(const std::string& sSection, const std::string& sName) override
    {
        // erase gives the number of entries removed, 0 or 1, so deleting the same value twice
        // answers true and then false.
        return values.erase(sSection + "\\" + sName) != 0;
    }

    // Public so that a test can fill in or check entries directly; it must build the keys in the
    // same joined form.
    std::map<std::string, std::string> values;
};

// A real kernel's stores and state, with what would reach the service or
// the engine written into the log instead: "Ack 7", "OnlineContacts",
// "RemoveContact bob 1", "IncomingCall pstn cause 2 refused 0 speaker
// mic" (then the call's id is the next of 40, 41, ...), "CallName 40 Bob",
// "Reconnect", "Logoff 0 text".
class CTestKernelUi : public CKernelUi
{
public:
    // The log is held by reference and must outlive this object.
    CTestKernelUi(CKernel& kernel, std::vector<std::string>& log)
        : CKernelUi(kernel)
        , m_log(log)
    {
    }

    // Answers from the member alone, so the window sees an initialized kernel even when no Init
    // has run.
    bool IsInitialized() override { return bInitialized; }
    CContactStore& GetContactStore() override
    {
        // The replacement store is not owned; the test keeps it alive for as long as the window
        // may ask. Null falls back to the store of the kernel given at construction.
        return pContactStore != nullptr ? *pContactStore : CKernelUi::GetContactStore();
    }
    CMostUsedStore& GetMostUsedStore() override
    {
        return pMostUsedStore != nullptr ? *pMostUsedStore : CKernelUi::GetMostUsedStore();
    }
    // Follows from the name, so setting or clearing sLoggedOnUser changes both this answer and
    // GetLoggedOnUserName together.
    bool IsLoggedOn() override { return !sLoggedOnUser.empty(); }
    ISmsContext& GetSmsContext() override { return pSmsContext != nullptr ? *pSmsContext : CKernelUi::GetSmsContext(); }
    std::string GetLoggedOnUserName() override { return sLoggedOnUser; }
    std::string GetCallerIdForCalls() override { return sCallerId; }
    int32_t GetActiveCallIds(std::vector<int32_t>* pIds) override
    {
        // Null asks for the count alone; otherwise the caller's list is replaced, not added to.
        if (pIds != nullptr)
            *pIds = activeCalls;
        return int32_t(activeCalls.size());
    }
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override
    {
        // Only the line is written. The contact stays in the store, so a test that needs it gone
        // removes it there.
        m_log.push_back("RemoveContact " + sUserName + " " + std::to_string(uiKind));
    }
    // "AddContact name" and the request text after "|" when there is one:
    // answered with the next query id.
    bool AddContact(Platform::HWND, Platform::UINT, uint16_t& uiQueryId, const TContact& contact) override
    {
        m_log.push_back("AddContact " + contact.userName
            + (contact.approvalText.empty() ? std::string() : " | " + contact.approvalText));
        // Ids run 1, 2, 3 and so on, one for each call; a test can set uiNextQueryId first to fix
        // the id it will answer with.
        uiQueryId = uiNextQueryId++;
        return true;
    }
    void AcceptContactRequest(const std::string& sUserName, uint32_t uiKind) override
    {
        m_log.push_back("AcceptContactRequest " + sUserName + " " + std::to_string(uiKind));
    }
    int32_t GetReconnectCount() override { return iReconnectCount; }
    void Reconnect() override { m_log.push_back("Reconnect"); }
    bool SendDisplayPictureChecksum(int32_t iChecksum) override
    {
        m_log.push_back("SendDisplayPictureChecksum " + std::to_string(iChecksum));
        return true;
    }
    void Logoff(int32_t iCode, const std::string& sText) override
    {
        // Leaves sLoggedOnUser as it is, so IsLoggedOn stays true until the test clears the name.
        m_log.push_back("Logoff " + std::to_string(iCode) + " " + sText);
    }
    bool SendQueuedMessageAck(int32_t iMessageId) override
    {
        m_log.push_back("Ack " + std::to_string(iMessageId));
        return true;
    }
    bool SendOnlineContactsRequest() override
    {
        m_log.push_back("OnlineContacts");
        return true;
    }
    bool GetShowOnlineContacts(int& iIntervalMs) override
    {
        // The interval is written even when the answer is false; 0, the default, or less means the
        // feature is off.
        iIntervalMs = iOnlineContactsMs;
        return iOnlineContactsMs > 0;
    }
    void GetCreditControls(bool& bCredits, bool& bFreeDays, bool& bBuyButton) override
    {
        bCredits = bShowCredits;
        bFreeDays = bShowFreeDays;
        bBuyButton = bShowBuyButton;
    }
    TImportOffers GetImportOffers() override { return importOffers; }
    int GetLowBalanceMessageCents() override { return iLowBalanceCents; }
    int32_t StartIncomingCall(const CVoipSignalingMessageV2& setup, const TIncomingCall& call) override
    {
        // Without a V3 source, or with one of a kind other than 1 or 3, the call is logged as
        // "pstn".
        const bool bDirect = setup.HasSourceV3 && (setup.SourceV3.uiKind == 1 || setup.SourceV3.uiKind == 3);
        m_log.push_back(std::string("IncomingCall ") + (bDirect ? "direct" : "pstn") + " cause "
            + std::to_string(call.iRefuseCause) + " refused " + std::to_string(call.bRefused) + " " + call.sSpeaker
            + " " + call.sMicrophone);
        // Kept whole, so a test can check fields that the log line leaves out. This happens for a
        // call that fails to start as well.
        lastIncomingCall = call;
        // A failed start gives -1 and uses up no id: after call 40, a failure and then a success
        // give -1 and 41.
        return bCallStarts ? iNextCallId++ : -1;
    }
    void SetCallName(int32_t iCallId, const std::string& sName) override
    {
        m_log.push_back("CallName " + std::to_string(iCallId) + " " + sName);
    }

    bool bInitialized = true;
    // A store on a test clock in place of the kernel's.
    CContactStore* pContactStore = nullptr;
    // A store of the test's in place of the kernel's.
    CMostUsedStore* pMostUsedStore = nullptr;
    // Where SMS requests go in place of the kernel.
    ISmsContext* pSmsContext = nullptr;
    std::string sLoggedOnUser;
    std::string sCallerId;
    // StartIncomingCall does not add to this list; a test that wants a started call to count as
    // active puts its id in.
    std::vector<int32_t> activeCalls;
    bool bCallStarts = true;
    int iOnlineContactsMs = 0;
    bool bShowCredits = false;
    bool bShowFreeDays = false;
    bool bShowBuyButton = false;
    TImportOffers importOffers;
    int iLowBalanceCents = 25;
    int32_t iNextCallId = 40;
    int32_t iReconnectCount = 0;
    uint16_t uiNextQueryId = 1;
    TIncomingCall lastIncomingCall;

private:
    std::vector<std::string>& m_log;
};

// With the defaults, the socket engine and the kernel start, the log-on dialog is cancelled,
// yes/no questions get IDNO and message boxes get IDOK. A test changes only the outcome it is
// about.
class CRecordingMainWindowLinks : public IMainWindowLinks
{
public:
    // The object's own kernel is built even when the test gives one, but then stays unused. Its
    // scripted services are handed a separate call list, which keeps their calls out of the test's
    // log.
    explicit CRecordingMainWindowLinks(std::vector<std::string>& log, CKernel* pKernel = nullptr)
        : m_log(log)
        , m_pKernel(pKernel)
        , m_ownKernel(std::make_unique<CFakeKernelServices>(CFakeKernelServices::TScript {}, m_ownKernelCalls))
        , kernelUi(pKernel != nullptr ? *pKernel : m_ownKernel, log)
    {
    }

    bool StartSocketEngine(uint32_t& uiCode, uint32_t& uiSystemCode) override
    {
        m_log.push_back("StartSocketEngine");
        // Both codes are filled in on success as well as failure, with fixed, different values
        // that a test can tell apart.
        uiCode = 7;
        uiSystemCode = 11;
        return !bSocketEngineFails;
    }
    void BeforeKernelInit() override { m_log.push_back("BeforeKernelInit"); }
    bool InitKernel(void* pMainDlg, Platform::HWND hWnd, Platform::UINT uiKernelMsg, Platform::UINT uiCallMsg,
        Platform::UINT uiSessionMsg, Platform::UINT uiClick2CallMsg, int32_t& iStage, int32_t& iCode) override
    {
        m_log.push_back("InitKernel " + std::to_string(uiKernelMsg) + " " + std::to_string(uiCallMsg) + " "
            + std::to_string(uiSessionMsg) + " " + std::to_string(uiClick2CallMsg));
        // A given kernel decides the result, the stage and the code by itself; bKernelFails and
        // the fixed 3 and 5 count only without one.
        if (m_pKernel != nullptr)
            return m_pKernel->Init(
                pMainDlg, hWnd, uiKernelMsg, uiCallMsg, uiSessionMsg, uiClick2CallMsg, &iStage, &iCode);
        iStage = 3;
        iCode = 5;
        return !bKernelFails;
    }
    void AfterKernelInit() override { m_log.push_back("AfterKernelInit"); }
    bool StartCommandService(
        bool bAlternativeNames, VoipApi::IVoipApiCallbacks& callbacks, VoipApi::IVoipApiClientGate& gate) override
    {
        // Kept so that a test can call the window as a client of the command service would.
        // StopCommandService does not clear them, so they are valid only while the window's
        // objects live.
        pCommandCallbacks = &callbacks;
        pCommandGate = &gate;
        m_log.push_back(bAlternativeNames ? "StartCommandService alternative" : "StartCommandService");
        return true;
    }
    std::string GetStoredUserName() override { return sUserName; }
    std::string GetStoredPassword() override { return sPassword; }
    void ForgetStoredPassword() override
    {
        // The name stays; only the password is emptied.
        m_log.push_back("ForgetStoredPassword");
        sPassword.clear();
    }
    void StoreAccount(const std::string& sUser, const std::string& sSecret, bool bAuto) override
    {
        // bAuto goes into the log and nowhere else. The quotes make an empty password visible in
        // the line as ''.
        m_log.push_back("StoreAccount " + sUser + " '" + sSecret + "' " + std::to_string(bAuto));
        sUserName = sUser;
        sPassword = sSecret;
    }
    void StoreChangedPassword(const std::string& sSecret) override
    {
        m_log.push_back("StoreChangedPassword '" + sSecret + "'");
        sPassword = sSecret;
    }
    void RegisterAccount(Platform::HWND, Platform::UINT uiMsg, const TRegistrationData& data) override
    {
        // No answer is posted to the window; a test that needs one sends uiMsg itself.
        m_log.push_back("RegisterAccount " + std::to_string(uiMsg) + " " + data.sEmail);
    }
    void SetStoredAccount(const std::string& sUser, const std::string& sSecret) override
    {
        m_log.push_back("SetStoredAccount " + sUser + " '" + sSecret + "'");
        sUserName = sUser;
        sPassword = sSecret;
    }
    void RunFirstRunWizard() override { m_log.push_back("RunFirstRunWizard"); }
    void RunLiveUpdate(bool bStartNow, uint32_t uiReason, std::function<void(int32_t, const std::string&)>) override
    {
        // The callback is dropped without being called, so the window hears nothing back from the
        // update.
        m_log.push_back("RunLiveUpdate " + std::to_string(bStartNow) + " " + std::to_string(uiReason));
    }
    // Each answer of logonAnswers in turn (then IDCANCEL); an answer comes
    // with the account it stores, when one is given.
    int ShowLogonDialog(bool bRegister) override
    {
        m_log.push_back(bRegister ? "ShowLogonDialog register" : "ShowLogonDialog");
        // Once the answers run out, the cancel leaves the stored account as it was and lets a
        // window that asks repeatedly come to an end.
        if (logonAnswers.empty())
            return Platform::IDCANCEL;
        // Copied, because erasing the front element would leave a reference to it dangling.
        const TLogonAnswer answer = logonAnswers.front();
        logonAnswers.erase(logonAnswers.begin());
        // Name and password are assigned whatever iResult is, so an entry with only a result
        // empties the stored account.
        sUserName = answer.sUserName;
        sPassword = answer.sPassword;
        return answer.iResult;
    }
    void Logon() override { m_log.push_back("Logon"); }
    IKernelUi& GetKernelUi() override { return kernelUi; }
    int ShowMessageBox(
        Platform::CWnd* pOwner, const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override
    {
        // Logged before the answer is chosen, so the line is there with either source of answers.
        m_log.push_back("MessageBox " + std::to_string(uiStyle) + " " + sCaption + ": " + sText);
        pLastMessageBoxOwner = pOwner;
        if (bDesktopBoxes)
            return Platform::GetMessageBoxes().MessageBox(pOwner, sText, sCaption, uiStyle);
        return iMessageBoxAnswer;
    }
    // The desktop's boxes answer in place of iMessageBoxAnswer.
    bool bDesktopBoxes = false;
    // Set by ShowMessageBox only; AskYesNo and ShowFatalMessage leave it alone.
    Platform::CWnd* pLastMessageBoxOwner = nullptr;
    // What the window answers the command service with, once started.
    VoipApi::IVoipApiCallbacks* pCommandCallbacks = nullptr;
    VoipApi::IVoipApiClientGate* pCommandGate = nullptr;
    int AskYesNo(Platform::CWnd*, const std::string& sText, const std::string& sCaption) override
    {
        // Only the first line of the text is logged: "Quit?\r\nCalls will end" gives "Quit?".
        // Without a '\r', find gives npos and substr keeps the whole text.
        m_log.push_back("AskYesNo " + sCaption + ": " + sText.substr(0, sText.find('\r')));
        return iAnswer;
    }
    bool Restart(uint32_t& uiError) override
    {
        m_log.push_back("Restart");
        // One member sets both results: 0 is a successful restart, any other value a failure with
        // that error.
        uiError = uiRestartError;
        return uiRestartError == 0;
    }
    void ShowFatalMessage(Platform::CWnd*, const std::string& sText) override
    {
        m_log.push_back("ShowFatalMessage " + sText.substr(0, sText.find('\r')));
    }

    // The exit: "ExitWatchdog 15000", "UnloadContactsPlugin 0" (answers
    // bPluginUnloads, or true when forced), "Logoff 8 reason",
    // "ResetAccountSettings", "StopCommandService", "KernelStep 3 8 reason",
    // "ShutdownSocketEngine", "EndMessageLoop".
    void StartExitWatchdog(uint32_t uiMs) override { m_log.push_back("ExitWatchdog " + std::to_string(uiMs)); }
    bool UnloadContactsPlugin(bool bForce) override
    {
        m_log.push_back(bForce ? "UnloadContactsPlugin 1" : "UnloadContactsPlugin 0");
        return bForce || bPluginUnloads;
    }
    COutlookContactsPlugin& GetContactsPlugin() override { return contactsPlugin; }
    int32_t CountConnectedCalls() override { return iConnectedCalls; }
    void Logoff(int32_t iCode, const std::string& sReason) override
    {
        // Writes the same form of line as CTestKernelUi::Logoff, so the log alone does not tell
        // which of the two the window used.
        m_log.push_back("Logoff " + std::to_string(iCode) + " " + sReason);
    }
    // Logoff does not change this; the test sets bLoggedOff when the log-off is to count as
    // finished.
    bool IsLoggedOff() override { return bLoggedOff; }
    void ResetAccountSettings() override { m_log.push_back("ResetAccountSettings"); }
    void StopCommandService() override { m_log.push_back("StopCommandService"); }
    void NotifyCommandServiceCallInfo(int32_t iCallId, int iOperation, const std::string& sText) override
    {
        m_log.push_back("CallInfo " + std::to_string(iCallId) + " " + std::to_string(iOperation) + " " + sText);
    }
    void NotifyCommandServiceAudioDevices(
        const std::string& sInput, const std::string& sOutput, bool bSpeakerphone) override
    {
        m_log.push_back("AudioDevices " + sInput + " | " + sOutput + (bSpeakerphone ? " | speakerphone" : ""));
    }
    void ShutdownKernelStep(int iStep, int32_t iCode, const std::string& sReason) override
    {
        // Code and reason are logged for step 3 alone; step 2 gives just "KernelStep 2".
        m_log.push_back("KernelStep " + std::to_string(iStep)
            + (iStep == 3 ? " " + std::to_string(iCode) + " " + sReason : std::string()));
    }
    void ShutdownSocketEngine() override { m_log.push_back("ShutdownSocketEngine"); }
    void EndMessageLoop() override { m_log.push_back("EndMessageLoop"); }

    struct TLogonAnswer
    {
        int iResult;
        std::string sUserName;
        std::string sPassword;
    };
    // Used from the front, and each answer is removed as it is given, so what is left shows how
    // many dialogs were not asked for.
    std::vector<TLogonAnswer> logonAnswers;
    bool bSocketEngineFails = false;
    bool bKernelFails = false;
    int iAnswer = Platform::IDNO;
    std::string sUserName;
    std::string sPassword;
    bool bPluginUnloads = true;
    // A real loader: tests load a stand-in into it before the window asks.
    COutlookContactsPlugin contactsPlugin;
    // Independent of kernelUi.activeCalls; a test where both matter sets both.
    int32_t iConnectedCalls = 0;
    int iMessageBoxAnswer = Platform::IDOK;
    uint32_t uiRestartError = 0;
    bool bLoggedOff = false;

private:
    std::vector<std::string>& m_log;
    // Null when the test gives no kernel, which is what InitKernel tests.
    CKernel* m_pKernel;
    // The kernel whose stores the window uses when the test gives none.
    std::vector<std::string> m_ownKernelCalls;
    // Declared after the call list handed to its services and before kernelUi, which may refer to
    // it. Members are built in this order and destroyed in reverse, so moving one would leave a
    // reference to something not yet built.
    CKernel m_ownKernel;

public:
    // Public so that tests set the kernel's answers through it, and last for the sake of
    // m_ownKernel above.
    CTestKernelUi kernelUi;
};

} // namespace Zeq::Ng

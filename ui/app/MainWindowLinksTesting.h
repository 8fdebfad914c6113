#pragma once
// For tests and the demo: main-window links that record each call, in
// order, as text ("StartSocketEngine", "InitKernel 32773 32774 32775
// 32786"); the kernel's Init goes to a kernel the test gives, when it gives
// one, and the failures and answers are members a test sets. And a profile
// in memory.
#include <map>
#include <string>
#include <vector>

#include "client/kernel/Kernel.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "platform/ui/Dialog.h"
#include "ui/app/MainWindowLinks.h"

namespace Zeq::Ng {

// Values under "section\\name"; what does not read as a number gives 0.
class CMemoryProfile : public IProfileStore
{
public:
    int GetProfileInt(const std::string& sSection, const std::string& sName, int iDefault) override
    {
        auto it = values.find(sSection + "\\" + sName);
        return it == values.end() ? iDefault : std::atoi(it->second.c_str());
    }
    std::string GetProfileString(const std::string& sSection, const std::string& sName,
        const std::string& sDefault) override
    {
        auto it = values.find(sSection + "\\" + sName);
        return it == values.end() ? sDefault : it->second;
    }
    bool WriteProfileInt(const std::string& sSection, const std::string& sName, int iValue) override
    {
        values[sSection + "\\" + sName] = std::to_string(iValue);
        return true;
    }
    bool WriteProfileString(const std::string& sSection, const std::string& sName, const std::string& sText) override
    {
        values[sSection + "\\" + sName] = sText;
        return true;
    }

    std::map<std::string, std::string> values;
};

class CRecordingMainWindowLinks : public IMainWindowLinks
{
public:
    explicit CRecordingMainWindowLinks(std::vector<std::string>& log, CKernel* pKernel = nullptr)
        : m_log(log)
        , m_pKernel(pKernel)
    {
    }

    bool StartSocketEngine(uint32_t& uiCode, uint32_t& uiSystemCode) override
    {
        m_log.push_back("StartSocketEngine");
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
        if (m_pKernel != nullptr)
            return m_pKernel->Init(
                pMainDlg, hWnd, uiKernelMsg, uiCallMsg, uiSessionMsg, uiClick2CallMsg, &iStage, &iCode);
        iStage = 3;
        iCode = 5;
        return !bKernelFails;
    }
    void AfterKernelInit() override { m_log.push_back("AfterKernelInit"); }
    bool StartCommandService(bool bAlternativeNames) override
    {
        m_log.push_back(bAlternativeNames ? "StartCommandService alternative" : "StartCommandService");
        return true;
    }
    std::string GetStoredUserName() override { return sUserName; }
    std::string GetStoredPassword() override { return sPassword; }
    void SetStoredAccount(const std::string& sUser, const std::string& sSecret) override
    {
        m_log.push_back("SetStoredAccount " + sUser + " '" + sSecret + "'");
        sUserName = sUser;
        sPassword = sSecret;
    }
    void RunFirstRunWizard() override { m_log.push_back("RunFirstRunWizard"); }
    void ShowLogonDialog(bool bRegister) override
    {
        m_log.push_back(bRegister ? "ShowLogonDialog register" : "ShowLogonDialog");
    }
    void Logon() override { m_log.push_back("Logon"); }
    bool IsKernelInitialized() override { return m_pKernel != nullptr ? m_pKernel->IsInitialized() : bKernelInitialized; }
    std::string GetCallerIdForCalls() override { return sCallerId; }
    int ShowMessageBox(
        Platform::CWnd*, const std::string& sText, const std::string& sCaption, Platform::UINT uiStyle) override
    {
        m_log.push_back("MessageBox " + std::to_string(uiStyle) + " " + sCaption + ": " + sText);
        return Platform::IDOK;
    }
    int AskYesNo(Platform::CWnd*, const std::string& sText, const std::string& sCaption) override
    {
        m_log.push_back("AskYesNo " + sCaption + ": " + sText.substr(0, sText.find('\r')));
        return iAnswer;
    }
    void Restart() override { m_log.push_back("Restart"); }
    void ShowFatalMessage(Platform::CWnd*, const std::string& sText) override
    {
        m_log.push_back("ShowFatalMessage " + sText.substr(0, sText.find('\r')));
    }

    bool bSocketEngineFails = false;
    bool bKernelFails = false;
    bool bKernelInitialized = true;
    std::string sCallerId;
    int iAnswer = Platform::IDNO;
    std::string sUserName;
    std::string sPassword;

private:
    std::vector<std::string>& m_log;
    CKernel* m_pKernel;
};

} // namespace Zeq::Ng

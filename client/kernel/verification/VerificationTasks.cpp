/*
 * Runs each phone-verification request as a heap-allocated task that owns itself. A Start function
 * creates the task for its kind, and the shared CVerificationTask::Start sends the request or
 * deletes the task. The request's answer comes back through the private result interface, where
 * the task makes its caller's call and then deletes itself; Cancel deletes it without a call. The
 * port and the pending requests are shared by all tasks.
 */
#include "client/kernel/verification/VerificationTasks.h"

#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/verification/TaskBase.h"
#include "protocol/service/VerificationRequests.h"

namespace Zeq::Ng::Task::Verification {

namespace {

// Neither pointer is owned here; SetRequestPort replaces both together.
Kernel::CPendingRequests* g_pPending = nullptr;
Session::Outbound::ConnectionServer::IKernelPort* g_pPort = nullptr;

} // namespace

namespace _Private {

// One request of the kernel's verification requests, told apart by kind;
// the kinds turn its outcome into their callers' calls.
class CVerificationTask : public ICancelable, public CTaskBase, private Kernel::Verification::IVerificationResult
{
public:
    // Cancels the request and ends the task.
    void Cancel() override
    {
        // The request goes first, so that it cannot report to a deleted task. After Cancel the
        // caller's ICancelable pointer is dangling.
        Kernel::Verification::Cancel(*g_pPending, m_pRequest);
        delete this;
    }

    // Starts the request; the task ends itself when it does not go out.
    static bool Start(CVerificationTask* pTask, Kernel::Verification::EKind eKind, const std::string& sUserName,
        int32_t iLabel, const std::string& sNumber, const std::string& sCode, ICancelable*& pOut)
    {
        // This function takes over pTask: both failure paths delete it and leave pOut untouched,
        // so callers can pass a fresh object without keeping it.
        if (g_pPending == nullptr || g_pPort == nullptr) {
            delete pTask;
            return false;
        }
        Kernel::Verification::TRequester requester;
        requester.sUserName = sUserName;
        // One parameter serves two purposes: it is the label for the SMS, narrator and validation
        // kinds and the product number for the list of verified numbers.
        requester.iQevProductNumber = iLabel;
        g_pPort->GetOwnVersion(requester.uiMajor, requester.uiMinor, requester.uiBuild);
        // The conversion of pTask to its result interface works only inside the class, because
        // that base is private.
        pTask->m_pRequest = Kernel::Verification::Start(*g_pPending, *g_pPort, pTask, eKind, requester, sNumber, sCode);
        if (pTask->m_pRequest == nullptr) {
            delete pTask;
            return false;
        }
        pOut = pTask;
        return true;
    }

protected:
    virtual void Succeeded() = 0;
    virtual void Failed(const std::string& sText) = 0;
    // By default the list is dropped and the answer counts as plain success; GetVerifiedNumbers
    // overrides this.
    virtual void Numbers(const std::vector<std::string>&) { Succeeded(); }

private:
    // The request ends itself after each of these; the task ends here.
    void OnSucceeded(Kernel::Verification::CRequest*) override
    {
        // The caller is told before the deletion, because the call reads m_pResult from the task.
        // During the call the task is therefore still in the task list.
        Succeeded();
        delete this;
    }
    void OnFailed(Kernel::Verification::CRequest*, int32_t iResultCode) override
    {
        // No number is passed on, only the code, which GetResultText turns into a text even when
        // it has no row for it.
        Failed(GetResultText(iResultCode));
        delete this;
    }
    void OnNumbers(Kernel::Verification::CRequest*, const std::vector<std::string>& numbers) override
    {
        Numbers(numbers);
        delete this;
    }

    Kernel::Verification::CRequest* m_pRequest = nullptr;
};

// Passes the outcome on to an SMS caller. The result pointer is not owned and must stay valid
// until the task ends or is cancelled; the same holds for the other three kinds.
class CSmsRequest final : public CVerificationTask
{
public:
    explicit CSmsRequest(IVerificationSms* pResult)
        : m_pResult(pResult)
    {
    }

private:
    void Succeeded() override { m_pResult->OnSmsSent(); }
    void Failed(const std::string& sText) override { m_pResult->OnSmsFailed(sText); }
    IVerificationSms* m_pResult;
};

// Success here means that the call speaking the code has been made, not that the number is
// verified.
class CNarratorRequest final : public CVerificationTask
{
public:
    explicit CNarratorRequest(IVerificationNarrator* pResult)
        : m_pResult(pResult)
    {
    }

private:
    void Succeeded() override { m_pResult->OnNarratorCallEnded(); }
    void Failed(const std::string& sText) override { m_pResult->OnNarratorFailed(sText); }
    IVerificationNarrator* m_pResult;
};

// The one kind whose request carries a typed code.
class CValidateRequest final : public CVerificationTask
{
public:
    explicit CValidateRequest(IVerificationValidate* pResult)
        : m_pResult(pResult)
    {
    }

private:
    void Succeeded() override { m_pResult->OnCodeValidated(); }
    void Failed(const std::string& sText) override { m_pResult->OnValidateFailed(sText); }
    IVerificationValidate* m_pResult;
};

// Splits success in two: a list with entries is handed over, while an empty list or a success
// without any list is reported as no verified numbers.
class GetVerifiedNumbers final : public CVerificationTask
{
public:
    explicit GetVerifiedNumbers(IGetVerifiedNumbers* pResult)
        : m_pResult(pResult)
    {
    }

private:
    void Succeeded() override { m_pResult->OnNoVerifiedNumbers(); }
    void Failed(const std::string& sText) override { m_pResult->OnGetVerifiedNumbersFailed(sText); }
    void Numbers(const std::vector<std::string>& numbers) override
    {
        // Keeps OnVerifiedNumbers from ever receiving an empty list.
        if (numbers.empty())
            m_pResult->OnNoVerifiedNumbers();
        else
            m_pResult->OnVerifiedNumbers(numbers);
    }
    IGetVerifiedNumbers* m_pResult;
};

} // namespace _Private

void SetRequestPort(Kernel::CPendingRequests* pPending, Session::Outbound::ConnectionServer::IKernelPort* pPort)
{
    // Cancel reads the pending requests from here at the time it is called, so tasks still running
    // must end before the pointer is cleared or changed.
    g_pPending = pPending;
    g_pPort = pPort;
}

bool StartSmsRequest(const std::string& sUserName, const std::string& sNumber, int32_t iLabel,
    IVerificationSms* pResult, ICancelable*& pTask)
{
    // The empty argument is the code, which does not exist yet at this stage.
    return _Private::CVerificationTask::Start(new _Private::CSmsRequest(pResult),
        Kernel::Verification::EKind::SmsCode, sUserName, iLabel, sNumber, {}, pTask);
}

bool StartNarratorRequest(const std::string& sUserName, const std::string& sNumber, int32_t iLabel,
    IVerificationNarrator* pResult, ICancelable*& pTask)
{
    return _Private::CVerificationTask::Start(new _Private::CNarratorRequest(pResult),
        Kernel::Verification::EKind::SpokenCode, sUserName, iLabel, sNumber, {}, pTask);
}

bool StartValidateRequest(const std::string& sUserName, const std::string& sNumber, const std::string& sCode,
    int32_t iLabel, IVerificationValidate* pResult, ICancelable*& pTask)
{
    return _Private::CVerificationTask::Start(new _Private::CValidateRequest(pResult),
        Kernel::Verification::EKind::Validation, sUserName, iLabel, sNumber, sCode, pTask);
}

bool StartGetVerifiedNumbers(
    const std::string& sUserName, int32_t iQevProductNumber, IGetVerifiedNumbers* pResult, ICancelable*& pTask)
{
    // Number and code stay empty: the user name and product number select what is listed.
    return _Private::CVerificationTask::Start(new _Private::GetVerifiedNumbers(pResult),
        Kernel::Verification::EKind::VerifiedNumbers, sUserName, iQevProductNumber, {}, {}, pTask);
}

std::string GetResultText(int32_t iResultCode, const std::string& sNumber)
{
    struct TRow
    {
        int32_t iCode;
        uint32_t uiString;
    };
    // The codes have gaps, so they are searched for and not used as an index: 108 is followed by
    // 1000, and 1001 has no row.
    static constexpr TRow kRows[] = {
        {2, 1139},
        {100, 1140},
        {101, 1141},
        {102, 1142},
        {103, 1143},
        {104, 1144},
        {105, 1145},
        {106, 1146},
        {107, 1147},
        {108, 1148},
        {1000, 1149},
        {1002, 1150},
        {1003, 1151},
        {1004, 1152},
        {10000, 1153},
        {10001, 1154},
        {100000, 1155},
    };
    // Success stands apart from the table because its text has a place for the number.
    if (iResultCode == 1)
        return FormatTranslatedString(1138, sNumber);
    for (const TRow& row : kRows) {
        if (row.iCode == iResultCode)
            return LoadTranslatedString(row.uiString);
    }
    // Any other code, such as 0, 3 or -1, gets this one general text.
    return LoadTranslatedString(1156);
}

} // namespace Zeq::Ng::Task::Verification

#include "ui/app/base/StartupCommandLine.h"

#include <atomic>
#include <initializer_list>

#include "client/kernel/CommandLine.h"
#include "framework/core/ZeqBase.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

namespace {

std::string TrimSlashes(const std::string& sValue)
{
    const size_t uiFirst = sValue.find_first_not_of('/');
    if (uiFirst == std::string::npos)
        return {};
    return sValue.substr(uiFirst, sValue.find_last_not_of('/') - uiFirst + 1);
}

// The first of the options present.
bool GetFirstOption(std::initializer_list<const char*> names, std::string& sValue)
{
    for (const char* pszName : names) {
        if (GetCommandLineOption(pszName, sValue))
            return true;
    }
    return false;
}

std::atomic<bool>& Handled()
{
    static std::atomic<bool> bHandled {false};
    return bHandled;
}

} // namespace

void MarkStartupCommandLineHandled()
{
    Handled().store(true);
}

bool IsStartupCommandLineHandled()
{
    return Handled().load();
}

void ForgetStartupCommandLineHandled()
{
    Handled().store(false);
}

bool GetCommandLineHandOver(TCommandLineHandOver& handOver)
{
    handOver = {};
    std::string sValue;
    if (GetFirstOption({"callto", "call"}, sValue)) {
        handOver.sNumber = TrimSlashes(sValue);
        return true;
    }
    if (GetFirstOption({"sms", "smsnumber"}, sValue) && GetCommandLineOption("smstext", handOver.sSmsText)) {
        handOver.sSmsNumber = TrimSlashes(sValue);
        return true;
    }
    return false;
}

void WriteHandOverValue(const std::string& sName, const std::string& sValue)
{
    RegWriteString(GetAppCurrentUserKey(), "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName(), sName, sValue);
}

std::string ReadHandOverValue(const std::string& sName)
{
    std::string sValue =
        RegReadString(GetAppCurrentUserKey(), "SOFTWARE\\" + GetCompanyName() + "\\" + GetProductName(), sName, "");
    if (sValue.size() > kMaxHandOverBytes) {
        CZeqBase::GetInstance().Log("Hand-over value %s of %zu bytes refused", sName.c_str(), sValue.size());
        return {};
    }
    return sValue;
}

} // namespace Zeq::Ng

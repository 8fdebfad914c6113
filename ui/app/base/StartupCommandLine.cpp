/*
 * Extracts a call or an SMS from the command line and offers two ways to pass it to a running
 * instance: one encoded text, or named values in the current user's registry. EncodeHandOver and
 * DecodeHandOver are the two ends of one format and must change together. The mark for the handled
 * command line is an independent atomic flag.
 */
#include "ui/app/base/StartupCommandLine.h"

#include <atomic>
#include <initializer_list>

#include "client/kernel/CommandLine.h"
#include "framework/core/ZeqBase.h"
#include "util/LabelSettings.h"
#include "util/Registry.h"

namespace Zeq::Ng {

namespace {

// Only the ends are trimmed: "//0123/" gives "0123", and slashes inside stay. A value of nothing
// but slashes gives an empty string.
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
    // The order of the names is their precedence; later ones are not looked at once one is found.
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
    // A call wins over an SMS when both are given. The result is true even if trimming leaves the
    // number empty.
    if (GetFirstOption({"callto", "call"}, sValue)) {
        handOver.sNumber = TrimSlashes(sValue);
        return true;
    }
    // An SMS number without "smstext" is no hand-over.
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
    // The log gets the name and the length, not the value itself.
    if (sValue.size() > kMaxHandOverBytes) {
        CZeqBase::GetInstance().Log("Hand-over value %s of %zu bytes refused", sName.c_str(), sValue.size());
        return {};
    }
    return sValue;
}

std::string EncodeHandOver(const TCommandLineHandOver& handOver)
{
    std::string sValue;
    if (handOver.sSmsNumber.empty())
        sValue = "call\n" + handOver.sNumber;
    else if (handOver.sSmsNumber.find('\n') == std::string::npos)
        sValue = "sms\n" + handOver.sSmsNumber + "\n" + handOver.sSmsText;
    // The limit includes the prefix, so a call number may have up to 4091 bytes. An SMS number
    // with a line break left sValue empty above, because the break would be taken for the start of
    // the text.
    return sValue.size() <= kMaxHandOverBytes ? sValue : std::string();
}

bool DecodeHandOver(std::string_view sValue, TCommandLineHandOver& handOver)
{
    handOver = {};
    if (sValue.size() > kMaxHandOverBytes)
        return false;
    if (sValue.starts_with("call\n")) {
        handOver.sNumber = sValue.substr(5);
        return true;
    }
    if (!sValue.starts_with("sms\n"))
        return false;
    sValue.remove_prefix(4);
    // The first line break ends the number and later ones belong to the text: "sms\n12\na\nb"
    // gives "12" and "a\nb".
    const size_t uiEnd = sValue.find('\n');
    if (uiEnd == std::string_view::npos)
        return false;
    handOver.sSmsNumber = sValue.substr(0, uiEnd);
    handOver.sSmsText = sValue.substr(uiEnd + 1);
    return true;
}

} // namespace Zeq::Ng

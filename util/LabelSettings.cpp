/*
 * Supplies the names, numbers and web addresses of the label from build constants, the program's
 * version block and a few values set at run time. Names and the client, report and auto-logon
 * addresses are computed on first request and then kept in one locked record, while the www and
 * update addresses are built on each call. An address set by SetWebHostAddress therefore does not
 * reach a kept URL that was asked for earlier. Provider links join the www address, a path chosen
 * by type and the code from the registered language source.
 */
#include "util/LabelSettings.h"

#include "BuildInfo.h"
#include "framework/core/FormatText.h"
#include "platform/Process.h"
#include "util/FileVersion.h"
#include "util/Random.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace Zeq::Ng {

namespace {

// Build values of the label.
constexpr char kProductDomain[] = "zeridarevo.com";
constexpr char kClientHostLabel[] = "client";
constexpr char kReportHostLabel[] = "report";
constexpr char kWebHostLabel[] = "www";
constexpr char kUpdateHostLabel[] = "update";
constexpr char kBuiltCompanyName[] = "ZeriDarevo";
constexpr char kBuiltProductName[] = ZD_PRODUCT_NAME;
constexpr int kProductNumber = 100;
constexpr int kBrandNumber = 452;
constexpr int kQevProductNumber = 146;
// The service's echo-test account: a name the client shows and dials like a
// contact; nothing about it is trusted beyond that.
constexpr char kEchoTestUserName[] = "riva123";

// The lock guards all the other members. An empty text means "not computed yet", which is why the
// names need fallbacks that are not empty.
struct TKept
{
    std::mutex lock;
    std::string sCompanyName;
    std::string sProductName;
    std::string sLabelName;
    std::string sClientUrl;
    std::string sReportHostUrl;
    std::string sAutoLogonUrl;
    const ILanguageCodeSource* pLanguageCodes = nullptr;
};

TKept& Kept()
{
    static TKept s_kept;
    return s_kept;
}

// The host address has a lock of its own because HostUrl runs inside Keep, which already holds the
// lock of the kept values; sharing that one would deadlock.
std::mutex g_hostAddressLock;
std::string g_sHostAddress;

std::string HostUrl(const char* pszScheme, const char* pszLabel)
{
    {
        std::lock_guard lock(g_hostAddressLock);
        if (!g_sHostAddress.empty())
            return pszScheme + g_sHostAddress;
    }
    return std::string(pszScheme) + pszLabel + "." + GetProductDomain();
}

// Fills a kept text while it is empty.
template<typename Compute> std::string Keep(std::string TKept::*pMember, Compute compute)
{
    TKept& kept = Kept();
    std::lock_guard lock(kept.lock);
    std::string& sValue = kept.*pMember;
    if (sValue.empty())
        sValue = compute();
    return sValue;
}

std::string NameOr(std::string sValue, const char* pszBuilt)
{
    return sValue.empty() ? std::string(pszBuilt) : sValue;
}

std::string LanguageCode()
{
    // The source is asked outside the lock: it may ask for settings itself.
    const ILanguageCodeSource* pSource = nullptr;
    {
        TKept& kept = Kept();
        std::lock_guard lock(kept.lock);
        pSource = kept.pLanguageCodes;
    }
    std::string sCode = pSource ? pSource->GetLanguageCode() : std::string();
    return sCode.empty() ? "en" : sCode;
}

} // namespace

std::string GetProductDomain()
{
    return kProductDomain;
}

std::string GetCompanyName()
{
    return Keep(&TKept::sCompanyName,
        [] { return NameOr(CFileVersionST::GetInstance().GetCompanyNameText(), kBuiltCompanyName); });
}

std::string GetProductName(bool bReread)
{
    if (bReread) {
        CFileVersion fresh;
        return NameOr(fresh.GetProductNameText(), kBuiltProductName);
    }
    return Keep(&TKept::sProductName,
        [] { return NameOr(CFileVersionST::GetInstance().GetProductNameText(), kBuiltProductName); });
}

std::string GetLabelName()
{
    {
        TKept& kept = Kept();
        std::lock_guard lock(kept.lock);
        if (!kept.sLabelName.empty())
            return kept.sLabelName;
    }
    // GetProductName takes the same lock through Keep, so it has to be called between the two
    // locked blocks.
    std::string sProduct = GetProductName();
    TKept& kept = Kept();
    std::lock_guard lock(kept.lock);
    // Checked again because SetLabelName may have run while the lock was free; its name must win.
    if (kept.sLabelName.empty())
        kept.sLabelName = sProduct;
    return kept.sLabelName;
}

bool SetLabelName(const std::string& sName)
{
    if (sName.empty())
        return false;
    TKept& kept = Kept();
    std::lock_guard lock(kept.lock);
    kept.sLabelName = sName;
    return true;
}

void SetWebHostAddress(const std::string& sAddress)
{
    std::lock_guard lock(g_hostAddressLock);
    g_sHostAddress = sAddress;
}

std::string GetClientUrl()
{
    return Keep(&TKept::sClientUrl, [] { return HostUrl("http://", kClientHostLabel); });
}

std::string GetReportHostUrl()
{
    return Keep(&TKept::sReportHostUrl, [] { return HostUrl("http://", kReportHostLabel); });
}

std::string FormatReportHostUrl(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // Only the part after the slash is a format, so a percent sign in the host address is never
    // read as a conversion. The text is stored first because va_end must run before the return.
    std::string sOut = GetReportHostUrl() + "/" + FormatTextV(pszFormat, args);
    va_end(args);
    return sOut;
}

std::string GetWwwUrl()
{
    return HostUrl("http://", kWebHostLabel);
}

std::string FormatWwwUrl(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string sOut = GetWwwUrl() + "/" + FormatTextV(pszFormat, args);
    va_end(args);
    return sOut;
}

std::string GetErrorPageUrl()
{
    return GetWwwUrl() + "/errors/default.php";
}

std::string GetAutoLogonUrl()
{
    return Keep(&TKept::sAutoLogonUrl,
        [] { return HostUrl("https://", kWebHostLabel) + "/myaccount/autologon.php"; });
}

std::string FormatAutoLogonUrl(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // No slash is put in between, so the caller's text brings its own separator, such as
    // "?username=bob".
    std::string sOut = GetAutoLogonUrl() + FormatTextV(pszFormat, args);
    va_end(args);
    return sOut;
}

std::string GetUpdateHostUrl()
{
    return HostUrl("http://", kUpdateHostLabel);
}

int GetProductNumber()
{
    return kProductNumber;
}
int GetBrandNumber()
{
    return kBrandNumber;
}
int GetQevProductNumber()
{
    return kQevProductNumber;
}

std::string GetEchoTestUserName()
{
    return kEchoTestUserName;
}

unsigned GetRandomCheckInterval()
{
    // A remainder of 0 gives 3,600,000 ms and the largest, 82,799, gives 86,399,000 ms, which fits
    // 32 bits. The cast comes before the remainder so that the result cannot be negative.
    return (3600u + static_cast<unsigned>(NextRandom()) % 82800u) * 1000u;
}

// A link being built on another thread may already have fetched the old source, so that one must
// live until such calls are done.
void SetLanguageCodeSource(const ILanguageCodeSource* pSource)
{
    TKept& kept = Kept();
    std::lock_guard lock(kept.lock);
    kept.pLanguageCodes = pSource;
}

std::string GetProviderWebLink(int iLinkType)
{
    // The index is the link type, so the order is fixed and a new path belongs at the end.
    static const char* const s_paths[] = {
        "/qualityrating",
        "/directcall",
        "/help",
        "/faq",
        "/feedback",
        nullptr, // the update host, without language
        "/retrievepassword",
        "/rates",
        "/callforwarding",
        "/directcall",
        "/areacode",
        "/voipin",
    };
    // This must return before the table is used, because entry 5 is null and cannot be appended.
    if (iLinkType == 5)
        return GetUpdateHostUrl();
    std::string sLink = GetWwwUrl();
    // Types outside the table, negative ones included, get no path: 12 gives the www address
    // followed by "?lang=en".
    if (iLinkType >= 0 && iLinkType < static_cast<int>(std::size(s_paths)))
        sLink += s_paths[iLinkType];
    return sLink + "?lang=" + LanguageCode();
}

bool OpenProviderWebLink(int iLinkType)
{
    std::string sError;
    return Zeq::Platform::OpenWithDesktop(GetProviderWebLink(iLinkType), sError);
}

} // namespace Zeq::Ng

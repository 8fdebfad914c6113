/*
 * Builds the URL of a web DNS query, fetches it and turns the reply's lines into a structured
 * answer. GetWebDnsBase supplies the base, BuildWebDnsUrl adds the name, and RequestWebDns makes
 * the request and passes a 2xx body to ReadWebDnsAnswer, which sorts the lines with ClassifyLine.
 * The host settings are shared by the whole process behind one mutex; the parsing keeps no state.
 */
#include "framework/net/WebDns.h"

#include <cctype>
#include <mutex>

#include "framework/net/DnsQueryLibrary.h"
#include "platform/web/WebRequest.h"

namespace Zeq::Ng::WebDns {

namespace {

// While sOverride is not empty it replaces the whole base, and the label and scheme go unused.
struct TWebDnsHost
{
    std::mutex mutex;
    std::string sLabel = "webdns";
    std::string sScheme = "https://";
    std::string sOverride;
};

TWebDnsHost& Host()
{
    static TWebDnsHost s_host;
    return s_host;
}

// The casts matter: tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool StartsWithNoCase(std::string_view sText, std::string_view sPrefix)
{
    if (sText.size() < sPrefix.size())
        return false;
    for (size_t i = 0; i < sPrefix.size(); ++i)
        if (tolower(static_cast<unsigned char>(sText[i])) != tolower(static_cast<unsigned char>(sPrefix[i])))
            return false;
    return true;
}

// Stops at the first character that is no digit, so "12abc" gives 12, and "abc" or an empty text
// gives 0.
uint32_t LeadingDecimal(std::string_view sText)
{
    uint32_t uiValue = 0;
    for (const char c : sText) {
        if (c < '0' || c > '9')
            break;
        uiValue = uiValue * 10 + static_cast<uint32_t>(c - '0');
    }
    return uiValue;
}

} // namespace

// sValue is a view into sLine and lasts only as long as the text behind it. It is emptied for an
// unknown line, so no old value remains.
EWebDnsLine ClassifyLine(std::string_view sLine, std::string_view& sValue)
{
    static constexpr struct
    {
        std::string_view sPrefix;
        EWebDnsLine eLine;
    } kPrefixes[] = {
        {"ADDRESS=", EWebDnsLine::Address},
        {"NAME=", EWebDnsLine::Name},
        {"CNAME=", EWebDnsLine::CName},
        {"TEXT=", EWebDnsLine::Text},
        {"ERRORCODE=", EWebDnsLine::ErrorCode},
        {"ERRORMESSAGE=", EWebDnsLine::ErrorMessage},
    };
    // Each prefix must match from the start of the line and includes its "=", so the table's order
    // has no effect: "CNAME=a" does not match "NAME=". Later "=" signs belong to the value.
    for (const auto& prefix : kPrefixes) {
        if (StartsWithNoCase(sLine, prefix.sPrefix)) {
            sValue = sLine.substr(prefix.sPrefix.size());
            return prefix.eLine;
        }
    }
    sValue = {};
    return EWebDnsLine::Other;
}

TWebDnsAnswer ReadWebDnsAnswer(std::string_view sBody)
{
    TWebDnsAnswer answer;
    for (const std::string_view sLine : Platform::SplitBodyLines(sBody)) {
        std::string_view sValue;
        const EWebDnsLine eLine = ClassifyLine(sLine, sValue);
        switch (eLine) {
        case EWebDnsLine::Address: {
            uint32_t uiAddress = 0;
            if (DnsApi::ParseDottedIPv4(std::string(sValue), uiAddress))
                answer.entries.push_back({eLine, DnsApi::FormatIPv4(uiAddress)});
            break;
        }
        case EWebDnsLine::Name:
        case EWebDnsLine::CName:
        case EWebDnsLine::Text:
            answer.entries.push_back({eLine, std::string(sValue)});
            break;
        case EWebDnsLine::ErrorCode:
            // Set even when the value has no leading digits, so a reported code of 0 differs from
            // no code line at all.
            answer.bHasErrorCode = true;
            answer.uiErrorCode = LeadingDecimal(sValue);
            break;
        case EWebDnsLine::ErrorMessage:
            answer.bHasErrorMessage = true;
            answer.sErrorMessage = sValue;
            break;
        case EWebDnsLine::Other:
            break;
        }
    }
    return answer;
}

std::string BuildWebDnsUrl(std::string_view sBase, std::string_view sName)
{
    std::string sUrl;
    if (!StartsWithNoCase(sBase, "http://") && !StartsWithNoCase(sBase, "https://"))
        sUrl = "http://";
    sUrl += sBase;
    sUrl += "?dnsrequest=";
    // Only the name is encoded; the base goes in as given, so "a&x=1 b" cannot add a second query
    // parameter.
    sUrl += Platform::UrlEncode(sName);
    return sUrl;
}

// Returns a copy made under the lock, so a later change of the settings does not touch a base
// already handed out.
std::string GetWebDnsBase(const std::string& sDomain)
{
    TWebDnsHost& host = Host();
    std::lock_guard lock(host.mutex);
    if (!host.sOverride.empty())
        return host.sOverride;
    return host.sScheme + host.sLabel + "." + sDomain + "/dnsserver.aspx";
}

// Both values change under one lock, so a reader cannot get the new label with the old scheme. The
// scheme must carry its "://", as it is joined directly to the label.
void SetWebDnsHostLabel(const std::string& sLabel, const std::string& sScheme)
{
    TWebDnsHost& host = Host();
    std::lock_guard lock(host.mutex);
    host.sLabel = sLabel;
    host.sScheme = sScheme;
}

void SetWebDnsBaseOverride(const std::string& sBase)
{
    TWebDnsHost& host = Host();
    std::lock_guard lock(host.mutex);
    host.sOverride = sBase;
}

TWebDnsResult RequestWebDns(const std::string& sUrl, const char* pszAgent)
{
    TWebDnsResult result;
    Platform::TWebGetOptions options;
    options.sUserAgent = pszAgent;
    Platform::TWebResponse response;
    Platform::TWebError error;
    if (!Platform::WebGet(sUrl, options, response, error)) {
        result.eOutcome = EWebDnsOutcome::NotFetched;
        result.uiCode = error.uiCode;
        result.sText = error.sText;
        return result;
    }
    // Any status outside 200 to 299 ends here with its body unread, so the answer stays empty.
    if (response.uiStatus < 200 || response.uiStatus > 299) {
        result.eOutcome = EWebDnsOutcome::HttpError;
        result.uiCode = response.uiStatus;
        return result;
    }
    // Says only that a 2xx body was read. The answer may still have no entries or carry the
    // server's own error code, which the caller has to check.
    result.eOutcome = EWebDnsOutcome::Answered;
    result.answer = ReadWebDnsAnswer(response.sBody);
    return result;
}

} // namespace Zeq::Ng::WebDns

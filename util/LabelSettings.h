#pragma once
// The values that tie this build to one label of the service: the product
// domain under which every web host lives, the three label numbers, the
// company, product and label names, and the web addresses built from them.
// Any thread may call; kept values are computed once under a lock.
#include <string>

namespace Zeq::Ng {

std::string GetProductDomain();
// "CompanyName" and "ProductName" of the program's version block; the build
// values when the file carries none, so the names are never empty.
std::string GetCompanyName();
// bReread reads the name again from the file on disk without touching the
// kept one.
std::string GetProductName(bool bReread = false);
// The product name until SetLabelName replaces it.
std::string GetLabelName();
// Refuses (false, no change) an empty name.
bool SetLabelName(const std::string& sName);

std::string GetClientUrl();
// Every web host of the label at this one address ("127.0.0.13:8080") in
// place of its name, as the loopback service needs; before the first address
// is asked for. Empty goes back to the names.
void SetWebHostAddress(const std::string& sAddress);
std::string GetReportHostUrl();
// The report host address, "/" and the formatted text.
std::string FormatReportHostUrl(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string GetWwwUrl();
// The web address, "/" and the formatted text.
std::string FormatWwwUrl(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string GetErrorPageUrl();
std::string GetAutoLogonUrl();
// The auto-logon address directly followed by the formatted text.
std::string FormatAutoLogonUrl(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string GetUpdateHostUrl();

int GetProductNumber();
int GetBrandNumber();
int GetQevProductNumber();
// The user name of the service's echo test ("riva123" unless the label sets another).
std::string GetEchoTestUserName();

// Milliseconds until the next version check: a whole number of seconds
// from one hour to one hour plus 82,799 s, drawn from the shared generator.
unsigned GetRandomCheckInterval();

// The user-interface language comes from the translator, which implements
// this; without one the links use "en".
class ILanguageCodeSource
{
public:
    virtual ~ILanguageCodeSource() = default;
    // Two-letter ISO 639-1 code of the current language.
    virtual std::string GetLanguageCode() const = 0;
};
// The source must outlive its use; nullptr goes back to "en".
void SetLanguageCodeSource(const ILanguageCodeSource* pSource);

// Address of a provider web page by link type (0 quality rating, 1 direct
// call, 2 help, 3 FAQ, 4 feedback, 5 update host, 6 retrieve password,
// 7 rates, 8 call forwarding, 9 direct call, 10 area code, 11 VoIP-in;
// above 11 the bare web address), with "?lang=" and the language code.
std::string GetProviderWebLink(int iLinkType);
// Opens that page in the desktop's browser; the address goes to xdg-open as
// one argument, never through a shell. False when the opener cannot start.
bool OpenProviderWebLink(int iLinkType);

} // namespace Zeq::Ng

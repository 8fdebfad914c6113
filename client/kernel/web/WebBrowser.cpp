#include "client/kernel/web/WebBrowser.h"

#include "framework/core/ZeqBase.h"
#include "platform/Process.h"
#include "util/LabelSettings.h"

#include <algorithm>
#include <cctype>

namespace Zeq::Ng {

namespace {

// The scheme of "scheme:rest" in lower case, or empty when the text has none
// (a scheme is a letter followed by letters, digits, "+", "-" or ".").
std::string SchemeOf(const std::string& sText)
{
    const size_t uiColon = sText.find(':');
    if (uiColon == std::string::npos || uiColon == 0 || !std::isalpha(static_cast<unsigned char>(sText[0])))
        return {};
    std::string sScheme = sText.substr(0, uiColon);
    const bool bScheme = std::all_of(sScheme.begin(), sScheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (!bScheme)
        return {};
    std::transform(sScheme.begin(), sScheme.end(), sScheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return sScheme;
}

} // namespace

CWebBrowser::CWebBrowser(TOpener opener)
    : m_opener(opener ? std::move(opener) : TOpener(&Platform::OpenWithDesktop))
{
}

bool CWebBrowser::Navigate(const std::string& sUrl)
{
    if (sUrl.find('\0') != std::string::npos)
        return false;
    const std::string sScheme = SchemeOf(sUrl);
    // Only web pages: a file, a script or another program's scheme is not opened.
    if (!sScheme.empty() && sScheme != "http" && sScheme != "https") {
        CZeqBase::GetInstance().Trace("WebBrowser: refused to open an address of scheme \"%s\"", sScheme.c_str());
        return false;
    }
    std::string sError;
    const std::string sTarget = sScheme.empty() ? GetWwwUrl() : sUrl;
    if (!m_opener(sTarget, sError)) {
        CZeqBase::GetInstance().Trace("WebBrowser: the page could not be opened: %s", sError.c_str());
        return false;
    }
    return true;
}

} // namespace Zeq::Ng

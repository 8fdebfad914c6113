#pragma once
// Opens a page of the service in the desktop's web browser. There is no
// browser window of our own to drive: the page goes to the desktop's opener
// (xdg-open, the address as its one argument, never through a shell), so
// the transport's local browser proxy, which serves only the program's own
// embedded browser, stays as it is, and Close has nothing to close. On the
// user interface's thread.
#include <functional>
#include <string>

namespace Zeq::Ng {

class CWebBrowser
{
public:
    // Opens the address; false with the reason when it cannot start.
    using TOpener = std::function<bool(const std::string& sUrl, std::string& sError)>;

    // The desktop's opener unless one is given.
    explicit CWebBrowser(TOpener opener = {});
    ~CWebBrowser() { Close(); }
    CWebBrowser(const CWebBrowser&) = delete;
    CWebBrowser& operator=(const CWebBrowser&) = delete;

    // An http or https address opens as it is; a text that is no address
    // opens the service's web site. Other schemes and texts holding a NUL
    // are refused (false).
    bool Navigate(const std::string& sUrl);
    void Close() { }

private:
    TOpener m_opener;
};

} // namespace Zeq::Ng

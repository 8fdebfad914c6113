#pragma once
// The one writer of the program's desktop entries, in the user's XDG folders
// only:
//   $XDG_CONFIG_HOME/autostart/zeridarevo.desktop        start with the session
//   $XDG_DATA_HOME/applications/zeridarevo-callto.desktop the callto: handler
// Both run the given executable by its absolute path, quoted for the Exec
// key. The callto: entry becomes the scheme's default through
// "xdg-mime default" and the desktop database is refreshed with
// "update-desktop-database"; neither goes through a shell.
// Called on the UI thread (the registration helpers run to their end).
#include <string>

namespace Zeq::Platform {

class CDesktopEntries
{
public:
    // For the running program (/proc/self/exe).
    CDesktopEntries();
    // For an executable at sExecutable, an absolute path.
    explicit CDesktopEntries(std::string sExecutable);

    // Writes the autostart entry unless it already starts this executable,
    // or removes it; false with the reason in sError.
    bool SetAutorun(bool bEnable, std::string& sError) const;
    // Writes the callto: entry and makes it the scheme's handler, or removes
    // it; true when every step succeeded.
    bool SetCalltoProtocol(bool bEnable, std::string& sError) const;
    // True when the desktop's handler of callto: is our entry and that entry
    // runs this executable.
    bool IsCalltoProtocolRegistered() const;
    // True when the desktop opens callto: links with another program's
    // entry, which we leave alone.
    bool IsCalltoProtocolTakenByOther() const;

    // The entries' contents for this executable; false when its path cannot
    // stand in an entry (not absolute, control characters).
    bool FormatAutostartEntry(std::string& sEntry, std::string& sError) const;
    bool FormatCalltoEntry(std::string& sEntry, std::string& sError) const;

    static bool GetAutostartEntryPath(std::string& sPath, std::string& sError);
    static bool GetCalltoEntryPath(std::string& sPath, std::string& sError);

private:
    // The desktop file name that opens callto: links; empty for none.
    static std::string CalltoHandler();
    bool FormatExec(const char* pszArguments, std::string& sExec, std::string& sError) const;

    std::string m_sExecutable;
};

// The desktop-entry form of one Exec argument: in double quotes, with '"',
// '`', '$' and '\' escaped for the command line, then '\' escaped again for
// the string value and '%' doubled.
std::string QuoteExecArgument(const std::string& sArgument);

} // namespace Zeq::Platform

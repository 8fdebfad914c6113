#pragma once
// Uploads a crash dump by SFTP (libssh underneath). The account and the key
// are settings, never written to a log; the server must show the host key
// that is configured for it, or nothing is sent. Any thread; each call uses
// its own connection.
#include <string>

namespace Zeq::Ng {

struct TCrashUploadSettings
{
    std::string sUser = "zeridarevodump";
    std::string sPassword = "ZdDmp1";
    // An OpenSSH or PEM private key text and its pass phrase; empty: the
    // password alone.
    std::string sPrivateKey;
    std::string sKeyPassphrase = "ZdDmp1";
    // The server's public host key as "<type> <base64>" (a known_hosts or
    // .pub line without the host); empty refuses every upload.
    std::string sHostKey;
    int iPort = 22;
    long lConnectTimeoutSeconds = 5;
    long lIdleTimeoutSeconds = 10;
};

// Connects, checks the host key, authenticates with the key and, when the
// server asks for more or refuses the key, the password, and writes the
// local file to "<directory>/<remote name>" (the remote name alone when the
// directory is empty). False with the library's last error text otherwise.
bool UploadCrashDump(const TCrashUploadSettings& settings, const std::string& sServer,
    const std::string& sDirectory, const std::string& sLocalPath, const std::string& sRemoteName,
    std::string& sError);

} // namespace Zeq::Ng

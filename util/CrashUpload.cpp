/*
 * Uploads one file over SFTP to a server whose host key is known beforehand. The order is what
 * protects the data: the configured key is parsed before connecting, the server's key is compared
 * before any login, and the file is sent only after both. Each step returns false with its reason
 * in sError, and the owning pointers close whatever was open by then.
 */
#include "util/CrashUpload.h"

#include "platform/Files.h"
#include "util/CrashReport.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <unistd.h>

namespace Zeq::Ng {

namespace {

// Declared first in UploadCrashDump, the session is destroyed last, after the SFTP session that
// runs over it.
struct TSessionCloser
{
    void operator()(ssh_session pSession) const
    {
        ssh_disconnect(pSession);
        ssh_free(pSession);
    }
};
struct TKeyFreer
{
    void operator()(ssh_key pKey) const { ssh_key_free(pKey); }
};
struct TSftpFreer
{
    void operator()(sftp_session pSftp) const { sftp_free(pSftp); }
};
struct TSftpFileCloser
{
    void operator()(sftp_file pFile) const { sftp_close(pFile); }
};
using TSession = std::unique_ptr<ssh_session_struct, TSessionCloser>;
using TKey = std::unique_ptr<ssh_key_struct, TKeyFreer>;

// Takes a line as in a .pub file: "ssh-ed25519 AAAA... comment" gives the type up to the first
// space and the key up to the next space or line end. A line without a space is refused.
bool ImportHostKey(const std::string& sLine, TKey& key)
{
    const size_t uiSpace = sLine.find(' ');
    if (uiSpace == std::string::npos)
        return false;
    const std::string sType = sLine.substr(0, uiSpace);
    std::string sBase64 = sLine.substr(uiSpace + 1);
    sBase64 = sBase64.substr(0, sBase64.find_first_of(" \r\n"));
    ssh_key pKey = nullptr;
    if (ssh_pki_import_pubkey_base64(sBase64.c_str(), ssh_key_type_from_name(sType.c_str()), &pKey) != SSH_OK)
        return false;
    key.reset(pKey);
    return true;
}

// Compares with the single configured key; no known_hosts file is consulted and nobody is asked.
bool CheckHostKey(ssh_session pSession, ssh_key pExpected, std::string& sError)
{
    ssh_key pServerKey = nullptr;
    if (ssh_get_server_publickey(pSession, &pServerKey) != SSH_OK) {
        sError = ssh_get_error(pSession);
        return false;
    }
    TKey serverKey(pServerKey);
    if (ssh_key_cmp(serverKey.get(), pExpected, SSH_KEY_CMP_PUBLIC) != 0) {
        sError = "The server's host key is not the configured one";
        return false;
    }
    return true;
}

bool Authenticate(ssh_session pSession, const TCrashUploadSettings& settings, std::string& sError)
{
    // Starts as denied, so settings with neither a key nor a password fail.
    int iResult = SSH_AUTH_DENIED;
    if (!settings.sPrivateKey.empty()) {
        ssh_key pKey = nullptr;
        if (ssh_pki_import_privkey_base64(settings.sPrivateKey.c_str(),
                settings.sKeyPassphrase.empty() ? nullptr : settings.sKeyPassphrase.c_str(), nullptr, nullptr,
                &pKey)
            != SSH_OK) {
            // An unreadable key ends the attempt even when a password is configured. The password
            // is tried when there is no key or the server did not accept it.
            sError = "The configured private key cannot be read";
            return false;
        }
        TKey key(pKey);
        iResult = ssh_userauth_publickey(pSession, nullptr, key.get());
    }
    if (iResult != SSH_AUTH_SUCCESS && !settings.sPassword.empty())
        iResult = ssh_userauth_password(pSession, nullptr, settings.sPassword.c_str());
    if (iResult != SSH_AUTH_SUCCESS) {
        sError = ssh_get_error(pSession);
        return false;
    }
    return true;
}

// Copies in blocks of 16 KB. The remote file is readable by its owner alone, and an existing one
// of that name is overwritten.
bool WriteFile(sftp_session pSftp, ssh_session pSession, const std::string& sLocalPath,
    const std::string& sRemotePath, std::string& sError)
{
    Platform::CFileDescriptor local = Platform::OpenFile(sLocalPath, Platform::EOpenMode::Read, sError);
    if (!local.IsOpen())
        return false;
    std::unique_ptr<sftp_file_struct, TSftpFileCloser> remote(
        sftp_open(pSftp, sRemotePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!remote) {
        sError = ssh_get_error(pSession);
        return false;
    }
    char buffer[16384];
    ssize_t iRead;
    while ((iRead = read(local.Get(), buffer, sizeof(buffer))) > 0) {
        // A short write counts as an error, since the rest of the block would be lost.
        if (sftp_write(remote.get(), buffer, static_cast<size_t>(iRead)) != iRead) {
            sError = ssh_get_error(pSession);
            return false;
        }
    }
    if (iRead < 0) {
        sError = "The dump file cannot be read";
        return false;
    }
    return true;
}

} // namespace

bool UploadCrashDump(const TCrashUploadSettings& settings, const std::string& sServer,
    const std::string& sDirectory, const std::string& sLocalPath, const std::string& sRemoteName,
    std::string& sError)
{
    // Without a key to compare, no connection is even tried.
    TKey expectedHostKey;
    if (!ImportHostKey(settings.sHostKey, expectedHostKey)) {
        sError = "No valid host key is configured for crash uploads";
        return false;
    }
    TSession session(ssh_new());
    if (!session) {
        sError = "No SSH session";
        return false;
    }
    // libssh takes the port and the switch through pointers, so both need variables of the
    // matching type.
    const unsigned int uiPort = static_cast<unsigned int>(settings.iPort);
    const bool bFalse = false;
    ssh_options_set(session.get(), SSH_OPTIONS_HOST, sServer.c_str());
    ssh_options_set(session.get(), SSH_OPTIONS_PORT, &uiPort);
    ssh_options_set(session.get(), SSH_OPTIONS_USER, settings.sUser.c_str());
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &settings.lConnectTimeoutSeconds);
    // The user's own ssh configuration has no say over this connection.
    ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &bFalse);
    if (ssh_connect(session.get()) != SSH_OK) {
        sError = ssh_get_error(session.get());
        return false;
    }
    // Replaces the connect timeout for everything after the connection is made.
    ssh_options_set(session.get(), SSH_OPTIONS_TIMEOUT, &settings.lIdleTimeoutSeconds);
    // The || keeps this order: if the host key differs, Authenticate is not called and no
    // credentials are sent.
    if (!CheckHostKey(session.get(), expectedHostKey.get(), sError)
        || !Authenticate(session.get(), settings, sError))
        return false;

    std::unique_ptr<sftp_session_struct, TSftpFreer> sftp(sftp_new(session.get()));
    if (!sftp || sftp_init(sftp.get()) != SSH_OK) {
        sError = ssh_get_error(session.get());
        return false;
    }
    return WriteFile(sftp.get(), session.get(), sLocalPath, MakeRemotePath(sDirectory, sRemoteName), sError);
}

} // namespace Zeq::Ng

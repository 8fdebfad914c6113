/*
 * Builds a small signed update in memory and answers HTTP requests for it. Init has to succeed
 * before Serve's handler gets a request, because the handler reads the file and the list that Init
 * filled, without a lock. The object must outlive the server's use, as the handler keeps a pointer
 * to it.
 */
#include "testing/service/fake_service/UpdateSite.h"

#include "util/UpdateManifest.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>

namespace Zeq::Testing {

bool CUpdateSite::Init(const std::string& sFolder, std::string& sError)
{
    // The private half lives only in this local and signs the list below; the public half alone is
    // written to the folder.
    std::string sPrivate;
    std::string sPublic;
    if (!Ng::MakeUpdateSigningKeys(sPrivate, sPublic)) {
        sError = "no signing key";
        return false;
    }
    m_sKeyFile = sFolder + "/update-signing.pem";
    std::ofstream(m_sKeyFile, std::ios::trunc) << sPublic;
    // Large enough to show the download's progress.
    for (int i = 0; m_sFile.size() < 300 * 1024; ++i)
        m_sFile += "ZeriDarevo live-update demo file, line " + std::to_string(i) + "\n";
    // Size and hash come from the finished file, so m_sFile must not change after this line or the
    // signed list no longer fits it.
    const Ng::TUpdateManifestEntry entry {kFileName, m_sFile.size(), Ng::HashUpdateBytes(m_sFile)};
    if (!Ng::FormatUpdateManifest({entry}, sPrivate, m_sManifest)) {
        sError = "the list could not be signed";
        return false;
    }
    return true;
}

std::string CUpdateSite::GetVersionReply() const
{
    return std::string("DIRECTORY=update\r\n") + kFileName + "=1.0.0.0\r\n";
}

void CUpdateSite::Serve(httplib::Server& web, const std::function<void(const std::string&)>& print)
{
    web.Get("/update/(.*)", [this, print](const httplib::Request& request, httplib::Response& response) {
        const std::string sName = request.matches[1];
        if (sName == Ng::CUpdateManifest::kFileName) {
            print("web GET " + request.target);
            response.set_content(m_sManifest, "text/plain");
        } else if (sName == kFileName) {
            print("web GET " + request.target);
            response.set_content(m_sFile, "application/octet-stream");
        } else {
            print("web GET " + request.target + " not found");
            response.status = 404;
        }
    });
}

} // namespace Zeq::Testing

#pragma once
// The web host's live update for the demo: one new file, "ZeriDarevoUpdate.bin",
// under "/update/" beside the signed list of the update's files. The list is
// signed with a key made at start, whose public half lies in the stand-ins'
// folder for the client's -updatekey option. The packed ".zip" form is not
// offered, so the client falls back to the plain file.
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace Zeq::Testing {

class CUpdateSite
{
public:
    static constexpr const char* kFileName = "ZeriDarevoUpdate.bin";

    // Makes the key, the file and the signed list; false with the reason.
    bool Init(const std::string& sFolder, std::string& sError);
    const std::string& GetKeyFile() const { return m_sKeyFile; }
    // The version checks' reply while a new version is offered.
    std::string GetVersionReply() const;
    // Answers "/update/<name>", printing each request.
    void Serve(httplib::Server& web, const std::function<void(const std::string&)>& print);

private:
    std::string m_sKeyFile;
    std::string m_sFile;
    std::string m_sManifest;
};

} // namespace Zeq::Testing

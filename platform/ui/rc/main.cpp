// zd_rc SCRIPT OUT_DIR [FOLDER...]: compiles the resource script into
// OUT_DIR/ClientResources.cpp and ClientResourcesData.S, with a depfile
// (ClientResources.d) naming the script and every file it embeds. A file
// not beside the script is looked up in the FOLDERs (files made by the
// build). Fails with "file:line: what" for a script it cannot read or a
// missing file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui/rc/RcGenerate.h"

namespace {

// bForce writes unchanged text too: the assembly embeds the files, so it
// must be assembled again when one of them changed.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& sText, bool bForce = false)
{
    std::ifstream existing(path, std::ios::binary);
    if (existing && !bForce) {
        std::ostringstream old;
        old << existing.rdbuf();
        if (old.str() == sText)
            return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << sText;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: zd_rc SCRIPT OUT_DIR [FOLDER...]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path script = fs::absolute(argv[1]);
    const fs::path outDir = argv[2];
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", script.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Zeq::Platform::TRcScript parsed;
    std::string sError;
    if (!Zeq::Platform::ParseRcScript(text.str(), script.string(), &parsed, &sError)) {
        std::fprintf(stderr, "%s\n", sError.c_str());
        return 1;
    }
    const fs::path folder = script.parent_path();
    const fs::path assembly = outDir / "ClientResourcesData.S";
    std::error_code error;
    const fs::file_time_type assembled = fs::last_write_time(assembly, error);
    bool bFileChanged = error.value() != 0;
    std::string sDepends = (outDir / "ClientResources.cpp").string() + ": " + script.string();
    for (Zeq::Platform::TRcFile& file : parsed.files) {
        fs::path path = folder / file.sPath;
        for (int i = 3; i < argc && !fs::is_regular_file(path, error); ++i)
            path = fs::absolute(fs::path(argv[i]) / file.sPath);
        if (!fs::is_regular_file(path, error)) {
            std::fprintf(stderr, "%s:%d: missing file %s\n", script.c_str(), file.iLine, file.sPath.c_str());
            return 1;
        }
        bFileChanged = bFileChanged || fs::last_write_time(path, error) > assembled;
        file.sPath = fs::relative(path, folder, error).string();
        if (error || file.sPath.empty())
            file.sPath = path.string();
        sDepends += " " + path.string();
    }
    const Zeq::Platform::TRcOutput out = Zeq::Platform::GenerateRcSources(parsed, folder.string());
    fs::create_directories(outDir, error);
    if (!WriteIfChanged(outDir / "ClientResources.cpp", out.sCpp)
        || !WriteIfChanged(assembly, out.sAssembly, bFileChanged)
        || !WriteIfChanged(outDir / "ClientResources.d", sDepends + "\n")) {
        std::fprintf(stderr, "zd_rc: cannot write into %s\n", outDir.c_str());
        return 1;
    }
    return 0;
}

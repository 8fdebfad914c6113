// The signed list of a live update as the web host sends it, split into
// lines as the text request splits them: whatever the sizes (up to and past
// 2^32 and 2^64) and names, an accepted list only holds plain names, once
// each, and sizes within the bound; nothing verifies without the key.
#include "fuzz/FuzzCheck.h"
#include "util/UpdateManifest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The key of RFC 8032's first test vector; the corpus holds a list it signed.
constexpr const char* kPublicKey = "-----BEGIN PUBLIC KEY-----\n"
                                   "MCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
                                   "-----END PUBLIC KEY-----\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string sText(reinterpret_cast<const char*>(pData), uiSize);
    std::vector<std::string> lines;
    for (size_t uiStart = 0; uiStart < sText.size();) {
        const size_t uiEnd = std::min(sText.find('\n', uiStart), sText.size());
        lines.push_back(sText.substr(uiStart, uiEnd - uiStart));
        uiStart = uiEnd + 1;
    }
    std::vector<Zeq::Ng::TUpdateManifestEntry> entries;
    std::string sError;
    if (Zeq::Ng::ParseUpdateManifestEntries(lines, entries, sError)) {
        std::set<std::string> names;
        for (const Zeq::Ng::TUpdateManifestEntry& entry : entries) {
            FuzzCheck(Zeq::Ng::IsUpdateFileName(entry.sName));
            FuzzCheck(entry.uiSize <= Zeq::Ng::CUpdateManifest::kMaxFileBytes);
            FuzzCheck(names.insert(entry.sName).second);
        }
        FuzzCheck(entries.size() <= Zeq::Ng::CUpdateManifest::kMaxFiles);
    }
    Zeq::Ng::CUpdateManifest manifest;
    const bool bLoaded = manifest.Load(lines, kPublicKey, sError);
    FuzzCheck(bLoaded || manifest.GetEntries().empty());
    return 0;
}

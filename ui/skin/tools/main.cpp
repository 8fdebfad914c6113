// zd_skinzip OUT FOLDER...: packs every file below the FOLDERs into the ZIP
// archive OUT, named by their paths relative to their FOLDER in sorted
// order, so the archive's bytes depend only on the files. A name found in
// two folders fails.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ui/skin/tools/SkinZipWriter.h"

int main(int argc, char** argv)
{
    // Wrong usage ends with 2, a failure during the work with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: zd_skinzip OUT FOLDER...\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<Zeq::Ng::TSkinZipItem> items;
    for (int i = 2; i < argc; ++i) {
        const fs::path folder = argv[i];
        std::error_code error;
        // The constructor and increment report through error instead of throwing. A failed listing
        // and a finished one both end the loop, so the check after it tells them apart.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file())
                continue;
            std::ifstream file(it->path(), std::ios::binary);
            std::ostringstream bytes;
            // An empty file sets the fail bit of bytes, not of file, so it is packed as an empty
            // item; a failed open shows in file.
            bytes << file.rdbuf();
            if (!file) {
                std::fprintf(stderr, "zd_skinzip: cannot read %s\n", it->path().c_str());
                return 1;
            }
            // With the folder "skin", "skin/img/a.png" is stored as "img/a.png".
            items.push_back({it->path().lexically_relative(folder).generic_string(), bytes.str()});
        }
        if (error) {
            std::fprintf(stderr, "zd_skinzip: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
    }
    // The order of a directory listing is unspecified. Sorting also makes equal names neighbours,
    // which the search for duplicates needs.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.sName < b.sName; });
    const auto twice = std::adjacent_find(items.begin(), items.end(),
                                          [](const auto& a, const auto& b) { return a.sName == b.sName; });
    if (twice != items.end()) {
        std::fprintf(stderr, "zd_skinzip: %s is in two folders\n", twice->sName.c_str());
        return 1;
    }
    std::error_code error;
    std::string sError;
    // The archive is built beside OUT and renamed over it at the end, so a failed write leaves an
    // earlier OUT untouched.
    const fs::path temporary = std::string(argv[1]) + ".tmp";
    if (!Zeq::Ng::WriteSkinZip(temporary, items, sError)) {
        std::fprintf(stderr, "zd_skinzip: %s\n", sError.c_str());
        return 1;
    }
    fs::rename(temporary, argv[1], error);
    if (error) {
        std::fprintf(stderr, "zd_skinzip: %s\n", error.message().c_str());
        return 1;
    }
    return 0;
}

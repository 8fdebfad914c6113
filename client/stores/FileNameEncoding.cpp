/*
 * Encodes a name byte by byte and builds from it the path of one file in a given folder.
 * BuildPathInFolder relies on EncodeFileName to remove separators, then checks the complete file
 * name. Both write their output only on success, so a refused name leaves the caller's string as
 * it was.
 */
#include "client/stores/FileNameEncoding.h"

#include "platform/Files.h"

namespace Zeq::Ng {
namespace {

constexpr size_t kMaxFileNameLength = 255;

bool IsKept(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '@' || c == '-';
}

} // namespace

bool EncodeFileName(std::string_view sName, std::string& sEncoded)
{
    if (sName.empty() || sName == "." || sName == "..")
        return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string sResult;
    sResult.reserve(sName.size());
    for (char c : sName) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too:
        // 0xC3 becomes "%C3".
        const auto uc = static_cast<unsigned char>(c);
        if (IsKept(uc)) {
            sResult += c;
        } else {
            sResult += '%';
            sResult += kHex[uc >> 4];
            sResult += kHex[uc & 0x0F];
        }
    }
    sEncoded = std::move(sResult);
    return true;
}

bool BuildPathInFolder(const std::string& sFolder, std::string_view sPrefix, std::string_view sName,
    std::string_view sSuffix, std::string& sPath)
{
    std::string sEncoded;
    if (sFolder.empty() || !EncodeFileName(sName, sEncoded))
        return false;
    std::string sFileName;
    // The length is checked after encoding, since one byte can grow to three.
    sFileName.append(sPrefix).append(sEncoded).append(sSuffix);
    // The encoded name holds no separator; the whole name must stay one file
    // inside the folder.
    if (sFileName.size() > kMaxFileNameLength || !Platform::IsPlainName(sFileName))
        return false;
    sPath = sFolder;
    if (sPath.back() != '/')
        sPath += '/';
    sPath += sFileName;
    return true;
}

} // namespace Zeq::Ng

#pragma once
// The stored display pictures of contacts: one PNG file per user name in the
// "Display Pictures" folder of the user's data folder. Any thread.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Zeq::Ng {

// The image control a picture is loaded into; the control library's image
// implements it.
class IDisplayPictureImage
{
public:
    virtual ~IDisplayPictureImage() = default;
    // Replaces the image by one decoded from the bytes; false when nothing
    // could be decoded.
    virtual bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) = 0;
};

// The picture file of a user name ("*" read as "@"), the folder created when
// missing; empty when the data folder is not available, the folder is a link
// or the name cannot make a file name.
std::string GetDisplayPicturePath(const std::string& sUserName);
// The picture file of a user name in a pictures folder already checked;
// empty when the name cannot make a file name.
std::string GetDisplayPicturePathIn(const std::string& sFolder, const std::string& sUserName);

// The picture files as one holder reads them: the folder is made and
// checked on the first call and again only when the data folder moves, so
// a store asking for each of its contacts pays no system call for it.
// Files are still opened without following links. Not synchronised.
class CDisplayPictureFolder
{
public:
    // As GetDisplayPicturePath.
    std::string GetPicturePath(const std::string& sUserName);
    // The folder the picture files are in; empty when not available.
    std::string GetFolder();

private:
    std::string m_sDataFolder;
    std::string m_sFolder; // empty until checked
};

// Loads the user's picture file into the image; false when there is no
// picture or it does not decode.
bool LoadContactDisplayPicture(const std::string& sUserName, IDisplayPictureImage& image);

// The sum, modulo 2^32, of the file's bytes as unsigned values; 0 when the
// file cannot be opened. True when the file had content.
bool ComputeFileByteSum(const std::string& sPath, uint32_t& uiSum);

} // namespace Zeq::Ng

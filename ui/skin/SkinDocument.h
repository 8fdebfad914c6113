#pragma once
// The process-wide holder of the active skin: where it came from (the
// built-in archive, a ZIP skin file or a folder), its parsed layout file and
// the direct queries other windows make on it by XPath expressions, which
// are case-sensitive (the dialogs' own parser is not). A missing or broken
// skin leaves every query false. GUI thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Gdi.h"
#include "ui/skin/base/ZipArchive.h"

namespace Zeq::Ng {

class CXmlDocument;

// Where the skin comes from; the profile keeps these numbers.
enum ESkinSource
{
    SkinSourceBuiltIn = 0,
    SkinSourceZipFile = 1,
    SkinSourceFolder = 2
};

// The built-in skin: a ZIP archive in the program's resources.
inline constexpr uint16_t kBuiltInSkinResource = 871;
inline constexpr const char* kBuiltInSkinType = "SKIN";

// The profile section of the chosen skin and its values.
inline constexpr const char* kActiveSkinSection = "ActiveSkin";
inline constexpr const char* kSkinSourceValue = "iSkinSource";
inline constexpr const char* kSkinPathValue = "sSkinSource";
inline constexpr const char* kInternalSkinValue = "iInternalSkin";

// Opens the archive on a built-in skin resource ("SKIN" type), read in
// place: the resource table lives as long as the program.
bool OpenSkinResource(uint16_t uiId, CZipArchive& archive);
// Finds skin.xml in the archive (any case, any folder), makes its folder
// the skin archive folder and reads it whole.
bool ReadSkinLayout(CZipArchive& archive, std::string& sText);
inline constexpr const char* kSkinLayoutName = "skin.xml";

class SkinDocument
{
public:
    static SkinDocument& GetInstance();

    SkinDocument();
    ~SkinDocument();
    SkinDocument(const SkinDocument&) = delete;
    SkinDocument& operator=(const SkinDocument&) = delete;

    // Creates the document and loads the active skin. The profile's choice
    // counts only with the switch "skinedit" or "editskin"; otherwise the
    // built-in skin. A missing or malformed skin still gives true.
    bool Load();
    // Version 1, no document, no folder, the archive closed.
    void Unload();
    bool IsLoaded() const { return m_pDocument != nullptr; }

    // Parse, then on success remember the folder, or reopen the archive's
    // source as the document's own archive (that result is the answer).
    bool LoadXml(std::string_view sText, const std::string& sFolder);
    bool LoadXmlFromArchive(std::string_view sText, const CZipArchive& archive);
    // Replaces the document's content; the version comes from "skin"'s
    // "version" attribute when it has one. False without a document.
    bool ParseXml(std::string_view sText);
    int GetVersion() const { return m_iVersion; }

    // The attribute of the first node the expression selects.
    bool GetValue(const std::string& sPath, const std::string& sAttribute, std::string& sValue) const;
    // The same on "path[@id='id']".
    bool GetAttribute(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
        std::string& sValue) const;
    // Outputs stay unchanged when the attribute is missing or does not read.
    bool GetColor(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
        Platform::COLORREF& colour) const;
    bool GetInt(const std::string& sPath, const std::string& sId, const std::string& sAttribute, int& iValue) const;
    // "true" or "yes" in any case; the result tells whether it was found.
    bool GetBool(const std::string& sPath, const std::string& sId, const std::string& sAttribute, bool& bValue) const;
    // Appends the "id" of every "path[@id='id']/child" in document order;
    // true when any was appended.
    bool GetChildIds(const std::string& sPath, const std::string& sId, const std::string& sChild,
        std::vector<std::string>& ids) const;

    // A picture of the skin by its name: from the archive (name unchanged,
    // any case) or the skin folder. The bitmap, when asked for, belongs to
    // the caller; outputs stay unchanged on failure.
    bool LoadSkinImage(std::string_view sName, Platform::HBITMAP* pBitmap);
    // The picture of the main view's "ctrl" element sId (the taskbar
    // pop-up's background and buttons), by its "bitmap" attribute.
    bool LoadCtrlImage(const std::string& sId, Platform::HBITMAP* pBitmap);
    // The same from a path outside the skin.
    bool LoadImageFile(const std::string& sPath, Platform::HBITMAP* pBitmap);

    const std::string& GetSkinFolder() const { return m_sFolder; }

private:
    // Finds skin.xml in the open archive and parses it with the archive.
    void LoadFromArchive(CZipArchive& archive);
    void LoadFromFolder(const std::string& sFolder);

    int m_iVersion = 0;
    std::unique_ptr<CXmlDocument> m_pDocument;
    std::string m_sFolder;
    CZipArchive m_archive;
};

} // namespace Zeq::Ng

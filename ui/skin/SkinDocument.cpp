/*
 * Keeps the current skin's layout as a parsed XML document, answers lookups of attributes in it
 * and decodes the pictures that belong to it. Load makes the document and chooses a source;
 * archive and folder then meet in ParseXml, after which the place to fetch pictures from is noted.
 * An open m_archive or a non-empty m_sFolder names that place, and setting one clears the other.
 * The lookups build XPath expressions and return false when nothing matches. Load has to run
 * before a layout can be parsed, and again after Unload.
 */
#include "ui/skin/SkinDocument.h"

#include <pugixml.hpp>

#include <cstdint>
#include <exception>

#include "client/kernel/CommandLine.h"
#include "framework/core/ZeqBase.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "ui/skin/base/SkinFolder.h"
#include "ui/skin/base/XmlDocument.h"
#include "util/Registry.h"
#include "util/ResourceEnumeration.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The nodes an expression selects; false when it does not compile or does
// not select nodes.
bool Select(const pugi::xml_document& document, const std::string& sExpression, pugi::xpath_node_set& nodes)
{
    // pugixml reports an expression that does not compile, or does not yield nodes, by throwing.
    // Catching it here lets callers treat a bad path like a path without a match.
    try {
        const pugi::xpath_query query(sExpression.c_str());
        nodes = query.evaluate_node_set(document);
        return true;
    } catch (const std::exception& error) {
        CZeqBase::GetInstance().Trace("SkinDocument: expression \"%s\" failed: %s", sExpression.c_str(), error.what());
        return false;
    }
}

std::string WithId(const std::string& sPath, const std::string& sId)
{
    // "skin/view/ctrl" with the id "Dial" becomes skin/view/ctrl[@id='Dial']. XPath compares the
    // id exactly, so letter case counts here.
    return sPath + "[@id='" + sId + "']";
}

bool EqualsNoCase(std::string_view sText, std::string_view sWord)
{
    if (sText.size() != sWord.size())
        return false;
    for (size_t i = 0; i < sText.size(); ++i) {
        // Just the letters A to Z of the first text are folded, independent of the locale. The
        // second text must be given in lower case: "TRUE" equals "true", but nothing would equal
        // "True".
        const char c = sText[i] >= 'A' && sText[i] <= 'Z' ? static_cast<char>(sText[i] - 'A' + 'a') : sText[i];
        if (c != sWord[i])
            return false;
    }
    return true;
}

// Hands a decoded bitmap to the caller when asked, else frees it.
bool GiveBitmap(HBITMAP hBitmap, HBITMAP* pBitmap)
{
    // A null handle means that the picture could not be decoded; the caller's variable is then
    // left as it was.
    if (hBitmap == nullptr)
        return false;
    // On success the caller owns the bitmap and has to delete it. Passing null turns a load into a
    // check of whether the picture can be decoded.
    if (pBitmap != nullptr)
        *pBitmap = hBitmap;
    else
        DeleteObject(hBitmap);
    return true;
}

} // namespace

SkinDocument& SkinDocument::GetInstance()
{
    static SkinDocument document;
    return document;
}

// Both are defined here, where CXmlDocument is a complete type, which the owning pointer needs in
// order to delete it.
SkinDocument::SkinDocument() = default;
SkinDocument::~SkinDocument() = default;

// The result tells whether an empty document could be made, not whether a skin was read. A source
// that cannot be opened still gives true, and lookups then find nothing.
bool SkinDocument::Load()
{
    m_pDocument = std::make_unique<CXmlDocument>();
    if (!m_pDocument->Create()) {
        m_pDocument.reset();
        return false;
    }
    int32_t iSource = SkinSourceBuiltIn;
    std::string sPath;
    // Without one of these switches the registry is not consulted and the built-in skin is used.
    if (HasCommandLineSwitch("skinedit") || HasCommandLineSwitch("editskin")) {
        iSource = AppRegGetInt(kActiveSkinSection, kSkinSourceValue, SkinSourceBuiltIn);
        sPath = AppRegGetString(kActiveSkinSection, kSkinPathValue, "");
    }
    switch (iSource) {
    case SkinSourceZipFile: {
        // This archive ends with the block. LoadXmlFromArchive therefore copies it into m_archive,
        // from which pictures are read later.
        CZipArchive archive;
        if (archive.OpenFile(sPath))
            LoadFromArchive(archive);
        break;
    }
    case SkinSourceFolder:
        LoadFromFolder(sPath);
        break;
    case SkinSourceBuiltIn: {
        CZipArchive archive;
        if (OpenSkinResource(kBuiltInSkinResource, archive))
            LoadFromArchive(archive);
        else
            CZeqBase::GetInstance().Trace("SkinDocument: the built-in skin is missing");
        break;
    }
    default:
        break;
    }
    return true;
}

bool OpenSkinResource(uint16_t uiId, CZipArchive& archive)
{
    CRes resource;
    // The steps depend on each other and stop at the first failure: the handle's data is read just
    // after Lock has given a pointer.
    return resource.LoadModule() && resource.Find(uiId, TResourceId {0, kBuiltInSkinType}) && resource.Load()
        && resource.Lock() != nullptr
        && archive.OpenMemory(resource.GetLoadedHandle()->data.data(), resource.GetLoadedHandle()->data.size());
}

bool ReadSkinLayout(CZipArchive& archive, std::string& sText)
{
    std::string sFolder;
    if (!archive.FindItemFolder(kSkinLayoutName, sFolder)) {
        CZeqBase::GetInstance().Trace("Skin: the skin archive holds no %s", kSkinLayoutName);
        return false;
    }
    // The folder is shared by the process and is set before the item is read, so it stays changed
    // even if that read fails. An item stored as skin/Skin.XML gives "skin/".
    SkinArchiveFolder() = sFolder;
    std::vector<uint8_t> text;
    if (!LoadZipItemBytes(archive, sFolder + kSkinLayoutName, text))
        return false;
    sText.assign(text.begin(), text.end());
    return true;
}

void SkinDocument::LoadFromArchive(CZipArchive& archive)
{
    std::string sText;
    if (ReadSkinLayout(archive, sText))
        LoadXmlFromArchive(sText, archive);
}

void SkinDocument::LoadFromFolder(const std::string& sFolder)
{
    std::vector<uint8_t> text;
    // The view covers the bytes in place, with its length given and no terminating zero, so it is
    // valid just while text lives.
    if (LoadSkinFolderItem(sFolder, kSkinLayoutName, text))
        LoadXml(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), sFolder);
    else
        CZeqBase::GetInstance().Trace("SkinDocument: no readable %s in the skin folder", kSkinLayoutName);
}

void SkinDocument::Unload()
{
    m_iVersion = 1;
    // With the pointer empty, lookups and parsing return false until Load makes a new document.
    m_pDocument.reset();
    m_sFolder.clear();
    m_archive.Close();
}

bool SkinDocument::LoadXml(std::string_view sText, const std::string& sFolder)
{
    // Parsing comes first, so a layout that fails leaves the earlier picture source in place.
    if (!ParseXml(sText))
        return false;
    // The pictures come from the folder now, not from an earlier archive.
    m_archive.Close();
    m_sFolder = sFolder;
    return true;
}

bool SkinDocument::LoadXmlFromArchive(std::string_view sText, const CZipArchive& archive)
{
    if (!ParseXml(sText))
        return false;
    // The layout is already in place at this point; false from the copy means that its pictures
    // are not available.
    m_sFolder.clear();
    return m_archive.CopyFrom(archive);
}

bool SkinDocument::ParseXml(std::string_view sText)
{
    // A failed parse leaves an empty document (its report is in the trace).
    if (m_pDocument == nullptr || !m_pDocument->LoadXml(sText))
        return false;
    std::string sVersion;
    if (GetValue("skin", "version", sVersion))
        m_iVersion = SkinAtoi(sVersion);
    return true;
}

bool SkinDocument::GetValue(const std::string& sPath, const std::string& sAttribute, std::string& sValue) const
{
    pugi::xpath_node_set nodes;
    if (m_pDocument == nullptr || m_pDocument->GetDocument() == nullptr
        || !Select(*m_pDocument->GetDocument(), sPath, nodes) || nodes.empty())
        return false;
    // When several nodes match, the first in document order counts. An attribute that is present
    // but empty gives true with an empty text; on false, sValue is unchanged.
    const pugi::xml_attribute attribute = nodes.first().node().attribute(sAttribute.c_str());
    if (!attribute)
        return false;
    sValue = attribute.value();
    return true;
}

bool SkinDocument::GetAttribute(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
    std::string& sValue) const
{
    return GetValue(WithId(sPath, sId), sAttribute, sValue);
}

bool SkinDocument::GetColor(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
    COLORREF& colour) const
{
    std::string sValue;
    // A missing attribute and a text that is no colour both give false, so the caller can set its
    // default beforehand.
    return GetAttribute(sPath, sId, sAttribute, sValue) && ParseSkinColor(sValue, colour);
}

bool SkinDocument::GetInt(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
    int& iValue) const
{
    std::string sValue;
    if (!GetAttribute(sPath, sId, sAttribute, sValue))
        return false;
    iValue = SkinAtoi(sValue);
    return true;
}

bool SkinDocument::GetBool(const std::string& sPath, const std::string& sId, const std::string& sAttribute,
    bool& bValue) const
{
    std::string sValue;
    if (!GetAttribute(sPath, sId, sAttribute, sValue))
        return false;
    // Any other text, the empty one included, sets false while the method still returns true: the
    // result says that the attribute exists, the parameter what it means.
    bValue = EqualsNoCase(sValue, "true") || EqualsNoCase(sValue, "yes");
    return true;
}

bool SkinDocument::GetChildIds(const std::string& sPath, const std::string& sId, const std::string& sChild,
    std::vector<std::string>& ids) const
{
    pugi::xpath_node_set nodes;
    if (m_pDocument == nullptr || m_pDocument->GetDocument() == nullptr
        || !Select(*m_pDocument->GetDocument(), WithId(sPath, sId) + "/" + sChild, nodes))
        return false;
    bool bAppended = false;
    for (const pugi::xpath_node& node : nodes) {
        const pugi::xml_attribute id = node.node().attribute("id");
        if (id) {
            // Ids are added behind those already in the list, which is not cleared, so calls can
            // be combined. Children without an id are skipped, and false means that this call
            // added none.
            ids.emplace_back(id.value());
            bAppended = true;
        }
    }
    return bAppended;
}

bool SkinDocument::LoadSkinImage(std::string_view sName, HBITMAP* pBitmap)
{
    // An open archive decides alone: if the picture is not in it, the folder is not tried. With
    // neither source set, the result is false.
    if (m_archive.IsOpen()) {
        std::vector<uint8_t> bytes;
        return LoadZipItemBytes(m_archive, sName, bytes)
            && GiveBitmap(LoadBitmapFromMemory(bytes.data(), bytes.size()), pBitmap);
    }
    std::vector<uint8_t> bytes;
    return !m_sFolder.empty() && LoadSkinFolderItem(m_sFolder, sName, bytes)
        && GiveBitmap(LoadBitmapFromMemory(bytes.data(), bytes.size()), pBitmap);
}

bool SkinDocument::LoadCtrlImage(const std::string& sId, HBITMAP* pBitmap)
{
    std::string sName;
    // The path covers ctrl elements directly below any top-level view, and the first one with the
    // id supplies the picture's name.
    return GetAttribute("skin/view/ctrl", sId, "bitmap", sName) && LoadSkinImage(sName, pBitmap);
}

bool SkinDocument::LoadImageFile(const std::string& sPath, HBITMAP* pBitmap)
{
    // Reads the given path directly, without regard to the skin in use.
    return GiveBitmap(LoadBitmapFromFile(sPath), pBitmap);
}

} // namespace Zeq::Ng

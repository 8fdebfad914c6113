#pragma once
// One parsed layout file and a depth-first walk over its nodes. The walk
// reports each node, then its attributes in document order, then its
// children, and an end event last. No DTD or external entity is ever loaded.
#include <memory>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
}

namespace Zeq::Ng {

class CXmlDocument
{
public:
    enum EWalkEvent
    {
        WalkNode = 0,
        WalkAttribute = 1,
        WalkEnd = 2
    };

    // (data, event, path, node name, parent id, attribute name, attribute
    // value, flag). The path joins the ancestors' names with "\"; for an
    // attribute it includes the element itself. The parent id is the "id"
    // of the closest element ancestor, empty when that has none.
    using TWalkCallback = void (*)(void* pData, int iEvent, const std::string& sPath, const std::string& sName,
        const std::string& sParentId, const std::string& sAttributeName, const std::string& sAttributeValue,
        bool bFlag);

    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Replaces any earlier document by an empty one.
    bool Create();
    // UTF-8 text; a text that declares Windows-1252 or Latin-1 is converted
    // first. A failure writes its report to the trace.
    bool LoadXml(std::string_view sText);
    bool LoadFile(const std::string& sPath);
    // Without a document element the trace gets a line and the callback
    // no event.
    void Walk(void* pData, TWalkCallback callback, bool bFlag);

    // The report of the last failed load, empty after a success.
    const std::string& GetErrorReport() const { return m_sErrorReport; }
    // The parsed tree, for XPath queries; null before Create.
    const pugi::xml_document* GetDocument() const { return m_pDocument.get(); }

private:
    bool Parse(std::string_view sBytes, bool bFile);

    std::unique_ptr<pugi::xml_document> m_pDocument;
    std::string m_sErrorReport;
};

} // namespace Zeq::Ng

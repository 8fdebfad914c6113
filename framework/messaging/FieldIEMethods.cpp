/*
 * Connects a field with the element under construction and renders it as text. Registration stores
 * the value part first, because labels of unnamed fields, records and printed values are all read
 * through that pointer. The printed line and the record share one label, but only the printed line
 * shows a value, masked for a secret field.
 */
#include "framework/messaging/FieldIEMethods.h"

#include "framework/messaging/CodecText.h"
#include "framework/messaging/IEConstructionStack.h"

namespace Zeq::Ng::Messaging {

void AppendRecordText(std::string& sText, std::string_view sPart)
{
    for (const char c : sPart) {
        sText.push_back(c == '.' || c == '\'' ? 'x' : c);
    }
}

void CFieldIEMethods::RegisterInIE(CEncodableField* pElement)
{
    m_pElement = pElement;
    CIEConstructionStack::Get().RegisterField(this);
}

void CFieldIEMethods::SetLeftOut(uint32_t uiFromVersion)
{
    m_bLeftOut = true;
    m_uiLeftOutVersion = uiFromVersion;
}

void CFieldIEMethods::CopyAttributes(const CFieldIEMethods& other)
{
    m_bLeftOut = other.m_bLeftOut;
    m_uiLeftOutVersion = other.m_uiLeftOutVersion;
    m_sName = other.m_sName;
    m_bSecret = other.m_bSecret;
}

void CFieldIEMethods::AppendLabel(std::string& sText) const
{
    if (m_sName.empty()) {
        m_pElement->AppendTypeName(sText);
    } else {
        sText += m_sName;
    }
    if (m_bSecret) {
        sText += " (secret)";
    }
}

void CFieldIEMethods::AppendRecord(std::string& sText) const
{
    // Built apart from sText so that the replacement reaches only the label and type name, never
    // the quotes and dots that delimit the record.
    std::string label;
    AppendLabel(label);
    std::string typeName;
    m_pElement->AppendTypeName(typeName);
    sText += "f'";
    AppendRecordText(sText, label);
    sText += "','";
    AppendRecordText(sText, typeName);
    sText += "'.";
}

void CFieldIEMethods::Print(int iIndent, std::string& sText) const
{
    AppendIndent(sText, iIndent);
    AppendLabel(sText);
    sText += "= ";
    if (m_bSecret) {
        sText += "*****";
    } else {
        m_pElement->AppendValueText(iIndent, sText);
    }
    sText += '\n';
}

} // namespace Zeq::Ng::Messaging

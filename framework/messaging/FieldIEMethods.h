#pragma once
// The field side of every field class: name, secret flag, left-out mark,
// registration with the element under construction and the printed line.
#include "framework/messaging/EncodableField.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Zeq::Ng::Messaging {

class CFieldIEMethods
{
public:
    virtual ~CFieldIEMethods() = default;
    CFieldIEMethods(const CFieldIEMethods&) = delete;
    CFieldIEMethods& operator=(const CFieldIEMethods&) = delete;

    // Whether clearing the enclosing IE resets this field (arrays, byte
    // strings and nested messages); other fields keep their values.
    virtual bool NeedsResetOnClear() const { return false; }
    virtual void ResetOnClear() { }
    // One line: indent, label, "= ", the value text or "*****", newline.
    virtual void Print(int iIndent, std::string& sText) const;

    // Names serve the text dump only; stored as given, trailing blanks included.
    void SetName(std::string_view sName) { m_sName = sName; }
    const std::string& GetName() const { return m_sName; }
    void SetSecret() { m_bSecret = true; }
    bool IsSecret() const { return m_bSecret; }
    // Senders of version uiFromVersion and later no longer carry the field.
    void SetLeftOut(uint32_t uiFromVersion);
    bool IsLeftOut() const { return m_bLeftOut; }
    uint32_t GetLeftOutVersion() const { return m_uiLeftOutVersion; }
    // Left-out mark and version, name and secret flag; not the value.
    void CopyAttributes(const CFieldIEMethods& other);

    CEncodableField& GetElement() const { return *m_pElement; }
    // The name, or the type name when there is none, then " (secret)" for a secret field.
    void AppendLabel(std::string& sText) const;
    // "f'<label>','<type name>'." with '.' and '\'' turned into 'x'.
    void AppendRecord(std::string& sText) const;

protected:
    CFieldIEMethods() = default;
    // Called by every field constructor with the field's value part.
    void RegisterInIE(CEncodableField* pElement);

private:
    bool m_bSecret = false;
    CEncodableField* m_pElement = nullptr;
    bool m_bLeftOut = false;
    uint32_t m_uiLeftOutVersion = 0;
    std::string m_sName;
};

// Replaces every '.' and apostrophe by 'x', for the one-line records.
void AppendRecordText(std::string& sText, std::string_view sPart);

// A field class made of its value part and the field side.
template<class TElement> class TField : public TElement, public CFieldIEMethods
{
public:
    using CElement = TElement;

    TField() { RegisterInIE(this); }
    TField(const TField& other)
        : TElement()
        , CFieldIEMethods()
    {
        RegisterInIE(this);
        CopyAttributes(other);
        TElement::CopyFrom(other);
    }
    // Copies the value only.
    TField& operator=(const TField& other)
    {
        TElement::CopyFrom(other);
        return *this;
    }
};

} // namespace Zeq::Ng::Messaging

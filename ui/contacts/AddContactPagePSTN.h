#pragma once
// The phone-contact page of the add-contact dialog (template 955): a person
// known by name and up to five telephone numbers. Number rows open one after
// the other as the row above gets a number; "Add Contact" needs a name and
// the first number. The page builds the contact record and hands it to its
// frame, which checks and sends it. GUI thread.
#include <array>
#include <cstdint>
#include <string>

#include "client/stores/Contact.h"
#include "countries/VoipCommonTypes.h"
#include "countries/widgets/CountryComboBox.h"
#include "platform/ui/Controls.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/controls/XHTMLStatic.h"

namespace Zeq::Ng {

class CAddContactV4Dlg;

class CAddContactPagePSTN : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 955;
    static constexpr Platform::UINT kGroupBoxId = 1521;
    static constexpr Platform::UINT kExplanationId = 1513;
    static constexpr Platform::UINT kFirstNameId = 1529;
    static constexpr Platform::UINT kMiddleNameId = 1553;
    static constexpr Platform::UINT kLastNameId = 1540;
    static constexpr Platform::UINT kCompanyId = 1554;
    static constexpr Platform::UINT kEmailId = 1020;
    static constexpr Platform::UINT kAddressId = 1551;
    static constexpr Platform::UINT kZipCodeId = 1550;
    static constexpr Platform::UINT kCityId = 1530;
    static constexpr Platform::UINT kStateId = 1103;
    static constexpr Platform::UINT kCountryId = 1561;
    static constexpr std::array<Platform::UINT, 5> kTypeIds {1095, 1096, 1097, 1098, 1099};
    static constexpr std::array<Platform::UINT, 5> kNumberIds {1101, 1102, 1514, 1515, 1516};
    static constexpr Platform::UINT kAddButton = 1531;
    static constexpr Platform::UINT kClearButton = 1047;
    static constexpr int kRows = 5;
    // The type lists' order is "home", "office", "mobile", "voip", "fax";
    // rows start as mobile, home, office, fax, voip.
    static constexpr std::array<int, 5> kDefaultTypeIndexes {2, 0, 1, 4, 3};

    // One edit field of the record: its control, its limit and where its
    // text goes in the contact.
    struct TField
    {
        Platform::UINT uiId;
        int iLimit;
        std::string TContactFields::*pMember;
    };
    static const std::array<TField, 9> kFields;
    static constexpr int kNumberLimit = 39;

    explicit CAddContactPagePSTN(CAddContactV4Dlg& frame);
    ~CAddContactPagePSTN() override;

    // Fills the page for a new contact: the name as first name, the number
    // with only its digits and "+" in row 1, default types, the country.
    void Prefill(const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask,
        CVoipCommonTypes::ECountry country);
    void ClearFields();
    // Follows the text of the name fields and of phone row iChangedRow
    // (0-based; -1 for a name field).
    void UpdateRows(int iChangedRow = -1);
    // "Add Contact": builds the record and hands it to the frame.
    void AddContact();
    void Retranslate();
    void ApplyColours();
    void SetExplanation(const std::string& sHtml);

    // The record of the fields as the controls hold them.
    TContact BuildContact();
    bool IsRowShown(int iRow) const;
    CInfoWnd& GetInfo() { return m_info; }
    uint64_t GetGroupMask() const { return m_uiGroupMask; }

    // Only digits and "+" of a number given from elsewhere.
    static std::string CleanPrefillNumber(const std::string& sNumber);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    bool PreTranslateMessage(Platform::MSG* pMsg) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnNameChanged() { UpdateRows(-1); }
    void OnPhone1Changed() { UpdateRows(0); }
    void OnPhone2Changed() { UpdateRows(1); }
    void OnPhone3Changed() { UpdateRows(2); }
    void OnPhone4Changed() { UpdateRows(3); }
    void OnPhone5Changed() { UpdateRows(4); }
    DECLARE_MESSAGE_MAP()

private:
    void ShowRow(int iRow, bool bShow);
    void ResetValues();
    bool IsInsideCombo(Platform::HWND hWnd) const;

    CAddContactV4Dlg& m_frame;
    CInfoWnd m_info;
    CXHTMLStatic m_explanation;
    CCountryComboBox m_country;
    std::array<CStaticAdvanced, 9> m_labels;
    std::array<CSeparator, 2> m_separators;
    std::array<Platform::CEdit, 9> m_fieldEdits;
    std::array<Platform::CComboBox, 5> m_typeCombos;
    std::array<Platform::CEdit, 5> m_numberEdits;
    TContactFields m_values;
    std::array<int, 5> m_aiTypes {kDefaultTypeIndexes};
    std::array<std::string, 5> m_asNumbers;
    uint64_t m_uiGroupMask = 1;
    bool m_bReady = false;
};

} // namespace Zeq::Ng

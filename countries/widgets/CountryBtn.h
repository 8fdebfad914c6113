#pragma once
// The flag button of the number fields: the current country's flag and a
// drop-down arrow; a click drops the list of every country (200 pixels
// wider and taller than the button, directly below it) and a choice there
// sets the button's country and tells the parent (WM_COMMAND, code 0x100).
// GUI thread.
#include <memory>
#include <optional>

#include "client/stores/widgets/DropButton.h"
#include "countries/widgets/CountryListBox.h"

namespace Zeq::Ng {

class CCountryBtn : public CDropButton
{
public:
    static constexpr const char* kClassName = "CountryBtn";

    CCountryBtn();
    ~CCountryBtn() override;

    void Create(Platform::DWORD dwStyle, const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId);
    // Creates and fills the list and loads the pictures, once.
    void Initialize();
    // Takes effect (and repaints) only for another country.
    void SetCountry(CVoipCommonTypes::ECountry country);
    CVoipCommonTypes::ECountry GetCountry() const { return m_country.value_or(CVoipCommonTypes::NoCountry); }
    CCountryListBox* GetListBox() const { return m_pList.get(); }

    // Frame, arrow and the flag in the client area.
    void PaintBackground(Platform::CDC& dc) override;

protected:
    void PreSubclassWindow() override;
    CComboList* GetDropList() const override { return m_pList.get(); }
    Platform::RECT GetDropRect(const Platform::RECT& button) const override;
    void OnDropped() override;
    Platform::LRESULT OnListChoice(Platform::WPARAM, Platform::LPARAM) override;

private:
    bool m_bCreated = false;
    CGdiImageGrid m_flags;
    std::optional<CVoipCommonTypes::ECountry> m_country;
    CGdiImage m_flag;
    std::unique_ptr<CCountryListBox> m_pList;
};

} // namespace Zeq::Ng

#pragma once
// A number field with a country flag: the flag button on the left, a
// single-line edit beside it. While the user types, the flag follows the
// number: a number in international form ("+" or the user's own
// international access prefix first) shows the country its leading digits
// belong to, any other number the field's default country. A country
// picked from the flag's list writes "+" and its calling code. The owner
// reads the number back in international form. CCountryHistoryCombo adds a
// history button with the last ten numbers, kept in the application
// profile. GUI thread.
#include <memory>
#include <string>

#include "client/stores/controls/AppProfileStore.h"
#include "client/stores/widgets/HistoryBtn.h"
#include "countries/widgets/CountryBtn.h"

namespace Zeq::Ng {

class CCountryCombo : public Platform::CWnd, public CPaintBackground
{
public:
    static constexpr const char* kClassName = "CountryCombo";
    static constexpr Platform::UINT kEditId = 1001;
    static constexpr Platform::UINT kFlagButtonId = 1002;
    // Width of the flag area at the left.
    static constexpr int kFlagAreaWidth = 31;

    CCountryCombo();
    ~CCountryCombo() override;

    // Creates the window and its children; false (no children) on failure.
    bool Create(std::string_view sClassName, std::string_view sTitle, Platform::DWORD dwStyle,
        const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId);
    // The default country, shown on the flag, and "+" and its calling code
    // in the edit.
    void SetCountry(CVoipCommonTypes::ECountry country);
    CVoipCommonTypes::ECountry GetDefaultCountry() const { return m_defaultCountry; }
    // The user's own country, whose international access prefix marks a
    // number as international.
    void SetUserCountry(CVoipCommonTypes::ECountry country) { m_userCountry = country; }
    // "+" and the number converted for the flag's country; as typed while
    // Shift is held or when it cannot be converted.
    std::string GetNumber() const;
    Platform::CEdit* GetEdit() const { return m_pEdit.get(); }
    CCountryListBox* GetCountryList() const;
    CCountryBtn* GetFlagButton() const { return m_pFlagButton.get(); }

    // The white field and its separator lines.
    void PaintBackground(Platform::CDC& dc) override;

protected:
    void PreSubclassWindow() override;
    // Children made already: nothing, TRUE.
    virtual bool CreateChildren();
    virtual void Layout();
    virtual bool HasChildren() const { return m_pFlagButton != nullptr; }
    // Width the edit leaves at the right.
    virtual int GetEditRightGap() const { return 8; }
    // The flag area in client coordinates.
    Platform::RECT GetFlagArea() const;
    // The edit's text, focus and caret at its end.
    void SetEditTextAndFocus(const std::string& sText);

    void OnPaint();
    void OnSize(Platform::UINT uiType, int iWidth, int iHeight);
    Platform::HBRUSH OnCtlColor(Platform::CDC* pDC, Platform::CWnd* pWnd, Platform::UINT uiCtlColor);
    void OnNumberChanged();
    void OnCountryPicked();
    DECLARE_MESSAGE_MAP()

    std::unique_ptr<CCountryBtn> m_pFlagButton;
    std::unique_ptr<Platform::CEdit> m_pEdit;

private:
    CVoipCommonTypes::ECountry m_defaultCountry = CVoipCommonTypes::NoCountry;
    CVoipCommonTypes::ECountry m_userCountry = CVoipCommonTypes::NoCountry;
    Platform::CFont m_font;
    Platform::CBrush m_backgroundBrush;
    Platform::COLORREF m_background = Platform::RGB(255, 255, 255);
};

class CCountryHistoryCombo : public CCountryCombo
{
public:
    static constexpr Platform::UINT kHistoryButtonId = 1003;
    static constexpr int kMaxEntries = 10;

    // The application profile, or another store (tests).
    CCountryHistoryCombo();
    explicit CCountryHistoryCombo(IProfileStore& profile);

    void LoadHistory(const std::string& sSection, const std::string& sPrefix);
    // Nothing before LoadHistory named the section.
    void SaveHistory();
    void AddToHistory(const std::string& sNumber);
    // Empties the list; the profile keeps its entries.
    void ClearHistory();
    // In the rightmost 40 pixels of the client area.
    bool HitTestHistoryArea(Platform::POINT point) const;
    CHistoryBtn* GetHistoryButton() const { return m_pHistoryButton.get(); }

    void PaintBackground(Platform::CDC& dc) override;

protected:
    bool CreateChildren() override;
    void Layout() override;
    bool HasChildren() const override { return CCountryCombo::HasChildren() || m_pHistoryButton != nullptr; }
    int GetEditRightGap() const override { return 28; }
    // The history area: the right 13 pixels.
    Platform::RECT GetHistoryArea() const;
    // The first entry that is (bWhole) or begins with the text, letter
    // case aside; -1 when none.
    int FindEntry(const std::string& sText, bool bWhole) const;

    void OnHistoryPicked();
    DECLARE_MESSAGE_MAP()

private:
    CAppProfileStore m_appProfile;
    IProfileStore& m_profile;
    std::string m_sSection;
    std::string m_sPrefix;
    std::unique_ptr<CHistoryBtn> m_pHistoryButton;
};

} // namespace Zeq::Ng

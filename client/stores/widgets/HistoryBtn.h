#pragma once
// The small drop-down button at the right end of a number field, whose
// pop-up list (125 pixels wider than the button, 150 high, right-aligned)
// its owner fills with recent numbers. Choosing an entry stores its text
// and tells the parent (WM_COMMAND, code 0x100). GUI thread.
#include <memory>
#include <string>

#include "client/stores/widgets/DropButton.h"

namespace Zeq::Ng {

class CHistoryBtn : public CDropButton
{
public:
    static constexpr const char* kClassName = "HistoryBtn";

    CHistoryBtn();
    ~CHistoryBtn() override;

    bool Create(Platform::DWORD dwStyle, const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId);
    // Builds the pop-up list once.
    void InitDropList();
    std::string GetText() const { return m_model.GetText(); }
    // The pop-up list, for the owner to fill and read; nullptr before the
    // window exists.
    CComboList* GetList() const { return m_pList.get(); }
    void SetReadOnly(bool bReadOnly) { SetLocked(bReadOnly); }

protected:
    void PreSubclassWindow() override;
    CComboList* GetDropList() const override { return m_pList.get(); }
    Platform::RECT GetDropRect(const Platform::RECT& button) const override;
    Platform::LRESULT OnListChoice(Platform::WPARAM, Platform::LPARAM) override;

private:
    bool m_bCreated = false;
    Platform::CFont m_font;
    std::unique_ptr<CComboList> m_pList;
};

} // namespace Zeq::Ng

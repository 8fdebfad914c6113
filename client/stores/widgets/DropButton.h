#pragma once
// The base of the small drop-down buttons beside a number field: a faint
// frame while the pointer is over the button, an arrow, and a pop-up list
// that drops below the button when the left button is released over it.
// Locked (read-only) buttons show neither frame nor arrow and drop nothing.
// The derived button draws its own extras, places the list and handles the
// choice the list reports (WM_APP). GUI thread.
#include "client/stores/controls/HistoryBtnModel.h"
#include "ui/controls/ComboList.h"
#include "ui/controls/GdiImage.h"
#include "ui/controls/PaintBackground.h"

namespace Zeq::Ng {

class CDropButton : public Platform::CWnd, public CPaintBackground
{
public:
    CDropButton();
    ~CDropButton() override;

    // The pictures of the frame and the arrow (PNG bytes).
    void LoadPictures(const unsigned char* pFrame, size_t uiFrameSize);
    void SetLocked(bool bLocked);
    bool IsLocked() const { return m_model.IsReadOnly(); }

    // Frame and arrow in the client area.
    void PaintBackground(Platform::CDC& dc) override;

protected:
    // The pop-up list; nullptr while there is none.
    virtual CComboList* GetDropList() const = 0;
    // Where the list drops for the button's screen rectangle.
    virtual Platform::RECT GetDropRect(const Platform::RECT& button) const = 0;
    virtual void OnDropped() { }
    virtual Platform::LRESULT OnListChoice(Platform::WPARAM, Platform::LPARAM) = 0;
    // The parent's WM_COMMAND: this button's id and code 0x100.
    void NotifyParent();

    void OnPaint();
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseLeave();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    Platform::LRESULT OnMove(Platform::WPARAM, Platform::LPARAM);
    Platform::LRESULT OnAppMessage(Platform::WPARAM wParam, Platform::LPARAM lParam)
    {
        return OnListChoice(wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()

    CHistoryBtnModel m_model;

private:
    CGdiImage m_hoverImage;
    CGdiImage m_arrowImage;
};

} // namespace Zeq::Ng

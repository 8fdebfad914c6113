#pragma once
// A row of blocks in a static control. In busy mode an active block (or a
// growing active run) moves along the row by itself, one step per interval,
// while the program works for an unknown time; in progress mode the row
// fills from the left in proportion to a position in a range. Every setting
// is also reachable through the messages WM_USER+1 to WM_USER+20, so other
// threads change it by posting. GUI thread; the steps run on a window timer.
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"

namespace Zeq::Ng {

class CKCBusyProgressCtrl : public Platform::CStatic
{
public:
    enum EMode { ModeBusy = 1, ModeProgress = 2 };
    enum EBusyType { BusyBounce = 1, BusyForward = 2, BusyBackward = 4 };
    enum EBusyFill { FillBlock = 1, FillSmooth = 2 };

    static constexpr Platform::UINT_PTR kStepTimer = 1;

    explicit CKCBusyProgressCtrl(int iStepCount = 10, int iPosition = 0);
    ~CKCBusyProgressCtrl() override;

    // False, keeping the old count, for a count below 1: the blocks share
    // the width by it.
    bool SetStepCount(int iCount);
    void SetGap(int iPixels);
    // A running animation takes the new interval at once.
    void SetInterval(int iMs);
    void SetRange(int iLower, int iUpper);
    // False, keeping the old value, for a count below 1.
    bool SetSubSteps(int iCount);
    void SetBackgroundColor(Platform::COLORREF colour) { m_background = colour; }
    void SetBlockColor(Platform::COLORREF colour) { m_block = colour; }
    void SetBlockBorderColor(Platform::COLORREF colour) { m_blockBorder = colour; }
    void SetActiveColor(Platform::COLORREF colour) { m_active = colour; }
    void SetActiveBorderColor(Platform::COLORREF colour) { m_activeBorder = colour; }
    void SetPosition(int iPosition);
    void SetMode(int iMode);
    void SetBusyType(int iType);
    void SetBusyFill(int iFill);
    void UseSystemBackground(bool bUse);

    void Reset();
    void Step();
    // Busy mode only: one step at once, then one per interval.
    void Start();
    void Stop();
    void Recalc();

    bool Create(Platform::DWORD dwStyle, const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId);

    int GetStepCount() const { return m_iStepCount; }
    int GetGap() const { return m_iGap; }
    int GetInterval() const { return m_iInterval; }
    int GetLower() const { return m_iLower; }
    int GetUpper() const { return m_iUpper; }
    int GetSubSteps() const { return m_iSubSteps; }
    int GetPosition() const { return m_iPosition; }
    int GetDirection() const { return m_iDirection; }
    int GetMode() const { return m_iMode; }
    int GetBusyType() const { return m_iBusyType; }
    int GetBusyFill() const { return m_iBusyFill; }
    bool IsRunning() const { return m_bRunning; }
    bool UsesSystemBackground() const { return m_bSystemBackground; }
    Platform::COLORREF GetBackgroundColor() const { return m_background; }
    Platform::COLORREF GetBlockColor() const { return m_block; }
    Platform::COLORREF GetBlockBorderColor() const { return m_blockBorder; }
    Platform::COLORREF GetActiveColor() const { return m_active; }
    Platform::COLORREF GetActiveBorderColor() const { return m_activeBorder; }
    double GetBlockWidth() const { return m_dBlockWidth; }

    // Background and blocks as they stand; what the paint draws.
    void Draw(Platform::CDC& dc);

protected:
    void PreSubclassWindow() override;
    virtual void DrawBackground(Platform::CDC& dc, const Platform::RECT& rect);
    virtual void DrawBlock(Platform::CDC& dc, const Platform::RECT& rect);
    virtual void DrawActiveBlock(Platform::CDC& dc, const Platform::RECT& rect);
    virtual void DrawPartialBlock(Platform::CDC& dc, const Platform::RECT& rect, int iPartial);

    void OnPaint();
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    // Block i's rectangle in the drawing rectangle.
    Platform::RECT BlockRect(int i) const;
    void Repaint();

    int m_iStepCount;
    int m_iDirection = 1;
    int m_iPosition;
    Platform::RECT m_drawRect {};
    int m_iGap = 1;
    double m_dBlockHeight = 0.0;
    double m_dBlockWidth = 0.0;
    bool m_bRunning = false;
    int m_iInterval = 100;
    int m_iMode = ModeBusy;
    int m_iLower = 0;
    int m_iUpper = 100;
    bool m_bSystemBackground = true;
    int m_iBusyType = BusyBounce;
    int m_iBusyFill = FillBlock;
    int m_iSubSteps = 5;
    int m_iSmoothTotal;
    Platform::COLORREF m_background;
    Platform::COLORREF m_block;
    Platform::COLORREF m_blockBorder;
    Platform::COLORREF m_active;
    Platform::COLORREF m_activeBorder;
};

} // namespace Zeq::Ng

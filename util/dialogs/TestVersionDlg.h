#pragma once
// The notice window of a special build: the product version and the
// build's special note, shown two seconds after it is made, for at most a
// minute; a double click or closing ends it, Enter and Escape do not. The
// window can be dragged from any point.
#include <string>

#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

class CTestVersionDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 837;
    static constexpr Platform::UINT kTextId = 1420;
    static constexpr Platform::UINT kShowTimer = 1;
    static constexpr Platform::UINT kShowDelayMs = 2000;
    static constexpr Platform::UINT kEndTimer = 2;
    static constexpr Platform::UINT kShownMs = 60000;
    // The special-build text of the one edition that shows no notice.
    static constexpr const char* kEditionLabel = "edition";

    explicit CTestVersionDlg(Platform::CWnd* pParent = nullptr)
        : CDialog(kTemplateId, pParent)
    {
    }

    // A special-build text that asks for a notice: not empty, and neither
    // "beta" nor the edition label in any letter case.
    static bool IsSpecialNote(const std::string& sSpecialBuild);
    // The notice's text for the version values.
    static std::string FormatNotice(const std::string& sProductVersion, const std::string& sSpecialBuild);

    bool OnInitDialog() override;

protected:
    void OnOK() override { }
    void OnCancel() override { }
    void OnTimer(Platform::UINT_PTR uiId);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDblClk(Platform::UINT uiFlags, Platform::POINT point);
    void OnClose();
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng

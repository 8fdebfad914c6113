#pragma once
// The stand-alone list of contacts received from another user (template
// 775): ticked rows and "Add selected". Nothing in the client opens it;
// received contacts go through the import dialog's incoming mode. UI thread.
#include "platform/ui/CommonControls.h"
#include "platform/ui/ImageList.h"
#include "ui/controls/CaptionDialog.h"

namespace Zeq::Ng {

class CIncomingContactsDlg : public CCaptionDialog
{
public:
    static constexpr Platform::UINT IDD = 775;
    static constexpr Platform::UINT kListId = 1098;
    static constexpr uint16_t kIcon = 777;

    explicit CIncomingContactsDlg(Platform::CWnd* pParent);
    ~CIncomingContactsDlg() override;
    // Made when it does not exist, then shown.
    void Show();
    Platform::CListCtrl& GetList() { return m_list; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // Return does not close it.
    void OnOK() override {}

private:
    Platform::CListCtrl m_list;
    Platform::CImageList m_images;
};

} // namespace Zeq::Ng

#pragma once
// The vCard-by-SMS dialog (template 1017): the number a contact's card goes
// to. Modal, on the caller's stack; the caller checks and sends. GUI thread.
#include <string>

#include "platform/ui/Dialog.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

struct TContact;

class CSmsVcardDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1017;
    static constexpr Platform::UINT kNumberId = 1627;

    explicit CSmsVcardDlg(Platform::CWnd* pParent);

    // The card an SMS carries for the contact: full name, (empty), company,
    // the five numbers of the first set, e-mail, web page, street, (empty).
    static CVoipSignalingMessageV2::IESmsVcardV1 MakeCard(const TContact& contact);

    // After IDOK ("Send"): the number as typed.
    std::string m_sNumber;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
};

} // namespace Zeq::Ng

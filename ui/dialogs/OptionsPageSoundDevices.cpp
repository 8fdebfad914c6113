/*
 * Shows the audio devices in five combo boxes and gives the chosen names back. OnInitDialog fills
 * the lists and selects the remembered names, adding a marked entry for a device that is not
 * present. On saving, DoDataExchange copies the selected texts into the names, marker included,
 * and OnApply then cuts the marker off. The exchange therefore has to run before kApplyMsg
 * arrives.
 */
#include "ui/dialogs/OptionsPageSoundDevices.h"

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "ui/dialogs/OptionsPageParts.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr UINT kOptionsPageSoundDevicesTitle = 1207;
constexpr UINT kOptionsPageSoundDevicesGroupLabels[] = {1246, 1245, 1248};
constexpr UINT kSeparators[] = {1247, 1571};
// This order, the positions below and the order in Names() must agree, because one index is used
// for all three.
constexpr UINT kCombos[] = {COptionsPageSoundDevices::kInputCombo, COptionsPageSoundDevices::kOutputCombo,
    COptionsPageSoundDevices::kRingCombo, COptionsPageSoundDevices::kInputSPCombo,
    COptionsPageSoundDevices::kOutputSPCombo};
constexpr UINT kRingControls[] = {1210, COptionsPageSoundDevices::kRingCombo, 1248,
    COptionsPageSoundDevices::kPcSpeakerCheck};
constexpr UINT kNotAvailableText = 162;
// Positions in the combo order.
constexpr size_t kInput = 0;
constexpr size_t kOutput = 1;
constexpr size_t kRing = 2;
constexpr size_t kInputSP = 3;
constexpr size_t kOutputSP = 4;

} // namespace

BEGIN_MESSAGE_MAP(COptionsPageSoundDevices, COptionsPage)
ON_MESSAGE(COptionsPage::kApplyMsg, OnApply)
END_MESSAGE_MAP()

COptionsPageSoundDevices::COptionsPageSoundDevices(IAudioDeviceEnumerator& devices)
    : COptionsPage(IDD)
    , m_devices(devices)
{
}

std::string COptionsPageSoundDevices::NotAvailableMarker()
{
    // The text is translated at each call, so filling and OnApply must run under the same language
    // for the marker to be found again.
    return " (" + LoadTranslatedString(kNotAvailableText) + ")";
}

std::array<std::string*, COptionsPageSoundDevices::kComboCount> COptionsPageSoundDevices::Names()
{
    return {&m_sInput, &m_sOutput, &m_sRing, &m_sInputSP, &m_sOutputSP};
}

void COptionsPageSoundDevices::DoDataExchange(CDataExchange* pDX)
{
    COptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kOptionsPageSoundDevicesTitle, m_title);
    BindGroupLabels(pDX, m_groupLabels, kOptionsPageSoundDevicesGroupLabels);
    for (size_t i = 0; i < m_separators.size(); ++i)
        DDX_Control(pDX, kSeparators[i], m_separators[i]);
    for (size_t i = 0; i < kComboCount; ++i)
        DDX_Control(pDX, kCombos[i], m_combos[i]);
    // The lists select their names as they are filled.
    if (pDX->m_bSaveAndValidate) {
        // Done only on saving. A name is cleared first, so a combo without a selection gives an
        // empty name.
        const auto names = Names();
        for (size_t i = 0; i < kComboCount; ++i) {
            const int iSelected = m_combos[i].GetCurSel();
            names[i]->clear();
            if (iSelected >= 0)
                m_combos[i].GetLBText(iSelected, *names[i]);
        }
    }
    DDX_Check(pDX, kPcSpeakerCheck, m_iPcSpeaker);
    DDX_Check(pDX, kAutoVolumeCheck, m_iAutoVolumeControl);
}

bool COptionsPageSoundDevices::OnInitDialog()
{
    COptionsPage::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetGroupLabelsBold(m_groupLabels);
    FillDeviceLists();
    for (const UINT uiId : kRingControls)
        GetDlgItem(uiId)->ShowWindow(SW_SHOW);
    return true;
}

void COptionsPageSoundDevices::FillDeviceLists()
{
    for (CComboBox& combo : m_combos)
        combo.ResetContent();
    const std::string sMarker = NotAvailableMarker();
    const auto names = Names();
    // One enumeration serves all the combos of a kind. The entries go in before the selection is
    // made, as there is nothing to select earlier.
    const auto fill = [&](uint32_t uiKind, std::initializer_list<size_t> combos) {
        AudioDeviceList list(m_devices);
        list.Enumerate(uiKind);
        for (int i = 0; i < list.GetCount(); ++i)
            for (const size_t iCombo : combos)
                m_combos[iCombo].AddString(list.GetName(i));
        for (const size_t iCombo : combos) {
            CComboBox& combo = m_combos[iCombo];
            const std::string& sName = *names[iCombo];
            // SelectString takes the first entry that begins with the name, searching from the
            // top. An absent "Old Mic" is added as "Old Mic (Not available)", and AddString's
            // result is selected because it tells where the entry landed.
            if (list.Contains(sName))
                combo.SelectString(-1, sName);
            else
                combo.SetCurSel(combo.AddString(sName + sMarker));
        }
    };
    fill(kAudioCapture, {kInput, kInputSP});
    fill(kAudioPlayback, {kOutput, kRing, kOutputSP});
    // Sets the two check boxes; in this direction the exchange leaves the selections just made
    // alone.
    UpdateData(false);
}

LRESULT COptionsPageSoundDevices::OnApply(WPARAM, LPARAM)
{
    const std::string sMarker = NotAvailableMarker();
    for (std::string* pName : Names()) {
        // Everything from the marker on is cut, so the entry for an empty name, which is the
        // marker alone, becomes empty again.
        if (const size_t iAt = pName->find(sMarker); iAt != std::string::npos)
            pName->erase(iAt);
    }
    return 0;
}

} // namespace Zeq::Ng

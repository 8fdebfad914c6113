#pragma once
// Tools' "Conduct a bandwidth test..." (33185): the stand-alone bandwidth
// test, modal, over the program's socket engine and titled with string 845.
// Its voice measurement replaces a WAN test the window runs. UI thread.
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;
class CBandwidthTestParentDlg;

inline constexpr Platform::UINT kBandwidthTestCommand = 33185;

void RunBandwidthTest(CZeriDarevoDlg& window);
// A bandwidth test's voice measurement replaces the WAN test the window
// runs: that one is stopped and forgotten.
void StopWanTestForBandwidthTest(CZeriDarevoDlg& window);
// The dialog while RunBandwidthTest shows it, else null.
CBandwidthTestParentDlg* GetOpenBandwidthTestDialog();

} // namespace Zeq::Ng

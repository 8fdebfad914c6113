/*
 * Shows a message box that can remember its answer. An answer stored under the caller's key is
 * returned at once without showing a box; otherwise the box appears, and a ticked check box stores
 * the answer for the next call.
 */
#include "ui/app/base/MessageBoxMemory.h"

#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/Dialog.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

constexpr uint32_t IDS_DONT_TELL_AGAIN = 475;
constexpr Platform::UINT kKitOptions = MB_DONOTASKAGAIN | MB_DONOTSHOWAGAIN;

} // namespace

int MemoryMessageBox(Platform::CWnd* pOwner, const std::string& sKey, std::string_view sText,
    std::string_view sCaption, Platform::UINT uiStyle)
{
    // Without a key there is nowhere to store the answer, so the plain box is shown even if the
    // style asks for the check box.
    const bool bOffered = (uiStyle & kKitOptions) != 0 && !sKey.empty();
    if (bOffered) {
        CRegistryKey memory;
        uint32_t uiAnswer = 0;
        if (memory.OpenAppSubKey(kMessageBoxMemorySection) && memory.GetDword(sKey, uiAnswer))
            return static_cast<int>(uiAnswer);
    }
    const std::string_view sShownCaption = sCaption.empty() ? std::string_view("Error") : sCaption;
    Platform::IMessageBoxes& boxes = Platform::GetMessageBoxes();
    const Platform::UINT uiType = uiStyle & ~kKitOptions;
    if (!bOffered)
        return boxes.MessageBox(pOwner, sText, sShownCaption, uiType);
    bool bTicked = false;
    const int iAnswer = boxes.MessageBoxWithCheck(
        pOwner, sText, sShownCaption, uiType, LoadTranslatedString(IDS_DONT_TELL_AGAIN), &bTicked);
    // A remembered cancel would silently cancel on every later call, so it is not stored.
    if (bTicked && iAnswer != Platform::IDCANCEL) {
        CRegistryKey memory;
        // If the section cannot be opened, the answer still counts for this call and the question
        // comes again.
        if (memory.OpenAppSubKey(kMessageBoxMemorySection, true))
            memory.SetDword(sKey, static_cast<uint32_t>(iAnswer));
    }
    return iAnswer;
}

} // namespace Zeq::Ng

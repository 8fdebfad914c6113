// Any sequence of call and click-to-call reports, with or without their
// payloads, pop-up buttons, starts, answers and ends, over calls whose
// states change between them: the active-call list keeps each row once, the
// pane to return to is forgotten when the list empties, and the missed-call
// count never goes down.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "client/calls/ClickToCall.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/stores/ContactStore.h"
#include "desktop/shell/TaskbarWnd.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzReader.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowLinksTesting.h"

namespace {

using namespace Zeq::Ng;

// A text of a step: a number or a name.
std::string Text(TFuzzReader& in)
{
    return in.Text(24);
}

// Changes only the fake kernel's call and does not notify the control, so later reports can find a
// state that no event announced.
void ChangeCall(CFakeCallKernel& kernel, TFuzzReader& in)
{
    // Only ids 0 to 7 can exist in the kernel, while the steps name ids from -79 to 79, so many
    // reports concern calls it does not hold.
    const int32_t iId = in.Byte() % 8;
    const uint8_t uiBits = in.Byte();
    if (uiBits == 0) {
        kernel.calls.erase(iId);
        return;
    }
    TFakeCall& call = kernel.calls[iId];
    call.bActive = (uiBits & 1) != 0;
    // The shifts are not masked, so higher bits count too and the fields are not independent. With
    // 0x2B the call is active and connected, setting up is 21 % 3 = 0 and ringing is 5 % 3 = 2.
    call.iSettingUpDirection = (uiBits >> 1) % 3;
    call.iRingingDirection = (uiBits >> 3) % 3;
    call.bConnected = (uiBits & 0x20) != 0;
    call.bLocallyHeld = (uiBits & 0x40) != 0;
    call.iGroupId = (uiBits & 0x80) != 0 ? 65 : -1;
    call.iType = in.Byte() % 32;
    call.iDirection = 1 + in.Byte() % 2;
    call.iEndCause = in.Byte() % 12;
    call.sNumber = Text(in);
    call.sName = Text(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const bool bStrings = [] {
        InstallStringTable(GetEnglishStringTable());
        return true;
    }();
    (void)bStrings;
    std::vector<std::string> log;
    CFakeCallKernel kernel(log);
    CFakeCallFactory factory(log);
    CRecordingCallWindow window(log);
    CContactStore contacts;
    CMemoryProfile profile;
    // Declared after the objects it is given, so it is destroyed before them.
    CCallControl control(kernel, factory, window, contacts, profile);
    TFuzzReader in {pData, uiSize};
    int iMissed = 0;
    while (in.More()) {
        const uint8_t uiWhat = in.Byte() % 6;
        const uint8_t uiCode = in.Byte();
        // The byte is read as signed and the remainder keeps its sign: 100 becomes 20, 200 becomes
        // -56.
        const int32_t iId = static_cast<int8_t>(in.Byte()) % 80;
        // Replaced at each step, so the window starts every step with exactly one answer, IDYES or
        // the value after it.
        window.answers = {Zeq::Platform::IDYES + in.Byte() % 2};
        switch (uiWhat) {
        case 0:
            ChangeCall(kernel, in);
            break;
        case 1:
        case 2: {
            // A text payload, a history copy or none, whatever the code.
            const uint8_t uiPayload = in.Byte() % 3;
            // Owned by this case and freed at its end; the control is lent a raw pointer that is
            // valid only during the call.
            std::unique_ptr<Zeq::Platform::TPayload> pPayload;
            if (uiPayload == 1) {
                auto pText = std::make_unique<CCall::TTextPayload>();
                pText->sText = Text(in);
                pPayload = std::move(pText);
            } else if (uiPayload == 2) {
                auto pCopy = std::make_unique<CCall::TCallCopyPayload>();
                pCopy->pCall = std::make_unique<CCall>();
                pCopy->pCall->SetEndCause(in.Byte() % 12, 0, {});
                pPayload = std::move(pCopy);
            }
            if (uiWhat == 1)
                control.OnCallEvent(uiCode % 32, iId, pPayload.get());
            else
                control.OnClick2CallEvent(uiCode % 20, iId, pPayload.get());
            break;
        }
        case 3: {
            TTaskbarButton button;
            button.iCommand = uiCode % 5;
            button.iValue = iId;
            button.sText = Text(in);
            control.OnTaskbarButton(button);
            break;
        }
        case 4: {
            // The kind comes from the two lowest bits of the code and the flags from its four
            // highest, so they vary independently.
            CCallControl::TCallRequest request;
            request.iKind = uiCode % 4;
            request.sDestination = Text(in);
            request.bQuiet = (uiCode & 0x10) != 0;
            request.bClick2Call = (uiCode & 0x20) != 0;
            request.bSkipSetupCheck = (uiCode & 0x40) != 0;
            window.bShift = (uiCode & 0x80) != 0;
            // An odd id makes the factory fail. This and the shift state stay as set until the
            // next start step.
            factory.bFail = (iId & 1) != 0;
            control.StartCall(request);
            break;
        }
        default:
            if ((uiCode & 1) != 0)
                control.AnswerIncomingCall(iId);
            else
                control.EndSelectedCalls("Hangup", 1);
            // The id is selected whether or not the list has such a row, and the buttons are then
            // updated for that selection.
            control.SetSelectedRows({iId});
            control.UpdateCallButtons();
            break;
        }
        const std::vector<int32_t>& rows = control.GetRows();
        // A set drops duplicates, so rows 3, 5, 3 would give 2 against 3 and fail.
        FuzzCheck(std::set<int32_t>(rows.begin(), rows.end()).size() == rows.size());
        FuzzCheck(!rows.empty() || control.GetReturnPane() == 0);
        const int iNow = control.GetMissedCallCount();
        // Compared with the previous step rather than the start, so a drop is caught at the step
        // that causes it.
        FuzzCheck(iNow >= iMissed);
        iMissed = iNow;
        // The fakes share this log and nothing here reads it; clearing it keeps long inputs from
        // piling up entries.
        log.clear();
    }
    return 0;
}

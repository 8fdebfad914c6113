#pragma once
// The headless peer's contacts import: the import dialog's run over the real
// kernel, on a window of its own, driven by "import MODE ADDRESS..." (each
// address one record named by its part before the '@'; in the invitation
// modes 3 and 6 the one address to invite), "import send [TEXT]" (the
// invitation box ticked, the invitation's text) and "import next", "import cancel"; prints "import search ADDRESS", "import row TEXT", "import add USER",
// "import busy", "import message TEXT" and "import close".
//
// Runs on the window's thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {
class CKernel;
class CImportRun;
} // namespace Zeq::Ng

namespace Zeq::Testing {

class CPeerImport : public Platform::IWindowProc
{
public:
    using TPrint = std::function<void(const std::string& sLine)>;

    CPeerImport(Ng::CKernel& kernel, TPrint print);
    ~CPeerImport() override;
    CPeerImport(const CPeerImport&) = delete;
    CPeerImport& operator=(const CPeerImport&) = delete;

    // False when the words are no import command.
    bool Command(const std::vector<std::string>& words);

    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;

private:
    class CHost;

    TPrint m_print;
    Ng::CKernel& m_kernel;
    Platform::HWND m_hWnd = Platform::kNoWindow;
    std::unique_ptr<CHost> m_pHost;
    std::unique_ptr<Ng::CImportRun> m_pRun;
};

} // namespace Zeq::Testing

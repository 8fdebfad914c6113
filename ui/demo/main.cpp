// ui_demo --list | --scene NAME --out FILE
// Shows one scene, lets it run for its moment, then grabs the whole screen
// (positions, shapes and stacking as a window system shows them) into a PNG.
// Meant for Xvfb (scripts/screenshots.sh); exits non-zero when the scene is
// unknown or the grab cannot be written.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/ui/UiLoop.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/Nudger.h"

namespace {

using namespace Zeq::Platform;

class CScene
{
public:
    virtual ~CScene() = default;
    // Milliseconds from the start to the grab.
    virtual int GrabAfterMs() const = 0;
};

// A chat-like window in the middle of its shake, over a red outline of
// where it stood.
class CNudgerScene : public CScene
{
public:
    CNudgerScene()
    {
        m_outline.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_outline.setGeometry(438, 248, 404, 254);
        m_outline.setStyleSheet("background: #c00000");
        m_outline.show();
        m_window.CreateEx(
            0, "ZdDemoWindow", "Chat", WS_CAPTION | WS_VISIBLE, RECT {440, 250, 840, 500}, nullptr, 0);
        m_text.Create("Static", "The window shakes: 25 jumps of up to 7 pixels, then back.",
            WS_CHILD | WS_VISIBLE, RECT {12, 12, 388, 40}, &m_window, 1);
        m_nudger = std::make_unique<Zeq::Ng::CNudger>(&m_window);
        m_nudger->Shake(7);
    }
    int GrabAfterMs() const override { return 320; }

private:
    QWidget m_outline;
    CWnd m_window;
    CWnd m_text;
    std::unique_ptr<Zeq::Ng::CNudger> m_nudger;
};

struct TSceneEntry
{
    const char* pszName;
    std::function<std::unique_ptr<CScene>()> make;
};

const std::vector<TSceneEntry>& Scenes()
{
    static const std::vector<TSceneEntry> scenes = {
        {"nudger", [] { return std::make_unique<CNudgerScene>(); }},
    };
    return scenes;
}

int Usage()
{
    std::fprintf(stderr, "usage: ui_demo --list | --scene NAME --out FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string sScene;
    std::string sOut;
    bool bList = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0)
            bList = true;
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
            sScene = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            sOut = argv[++i];
        else
            return Usage();
    }
    if (bList) {
        for (const TSceneEntry& entry : Scenes())
            std::printf("%s\n", entry.pszName);
        return 0;
    }
    if (sScene.empty() || sOut.empty())
        return Usage();
    const TSceneEntry* pEntry = nullptr;
    for (const TSceneEntry& entry : Scenes()) {
        if (sScene == entry.pszName)
            pEntry = &entry;
    }
    if (pEntry == nullptr) {
        std::fprintf(stderr, "ui_demo: no scene \"%s\"\n", sScene.c_str());
        return 2;
    }

    QApplication app(argc, argv);
    ApplyFixedLook();
    if (!AttachUiLoop())
        return 1;
    const std::unique_ptr<CScene> pScene = pEntry->make();
    int iResult = 1;
    QTimer::singleShot(pScene->GrabAfterMs(), [&] {
        QScreen* pScreen = QGuiApplication::primaryScreen();
        const QPixmap grab = pScreen != nullptr ? pScreen->grabWindow(0) : QPixmap();
        if (grab.isNull() || !grab.save(QString::fromStdString(sOut), "PNG"))
            std::fprintf(stderr, "ui_demo: cannot grab the screen into %s\n", sOut.c_str());
        else
            iResult = 0;
        QCoreApplication::exit(0);
    });
    RunUiLoop();
    return iResult;
}

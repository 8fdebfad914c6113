// The main of every user-interface test program: one QApplication on the
// offscreen platform (no display needed), 96 DPI, the Fusion style and
// DejaVu fonts, so pixels and sizes are the same on every machine. The XDG
// folders point into a temporary folder, as in every test program.
#include <cstdlib>

#include <gmock/gmock.h>

#include <QApplication>

#include "platform/TestFolder.h"
#include "platform/ui/UiLoop.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    const Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    QApplication app(argc, argv);
    Zeq::Platform::ApplyFixedLook();
    return RUN_ALL_TESTS();
}

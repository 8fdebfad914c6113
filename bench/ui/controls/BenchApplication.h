#pragma once
// The one QApplication of a user-interface benchmark program, offscreen,
// with the layer's fixed look; made on first use.
#include <cstdlib>

#include <QApplication>

#include "platform/ui/UiLoop.h"

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_controls_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    static const bool bLook = (Zeq::Platform::ApplyFixedLook(), true);
    (void)bLook;
}

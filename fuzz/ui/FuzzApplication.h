#pragma once
// The one QApplication of a user-interface fuzz target, offscreen; made on
// first use.
#include <cstdlib>

#include <QApplication>

inline void EnsureFuzzApplication()
{
    static int argc = 1;
    static char name[] = "ui_fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

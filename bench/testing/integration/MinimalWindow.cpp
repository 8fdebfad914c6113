// The start-up benchmark's yardstick: the least a Qt widget program does to
// show a main window with a menu, a list and a status bar.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Minimal window");
    QMenu* pFile = window.menuBar()->addMenu("&File");
    pFile->addAction("&Quit", &app, &QApplication::quit);
    auto* pList = new QListWidget(&window);
    for (const char* psz : {"Alice", "Bob", "Carol", "Dave"})
        pList->addItem(psz);
    window.setCentralWidget(pList);
    window.statusBar()->showMessage("Ready");
    window.resize(435, 601);
    window.show();
    return app.exec();
}

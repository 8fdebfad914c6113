// Building a dialog of 200 controls from its template (statics, edits,
// buttons, check boxes and combo boxes in dialog units) beside QUiLoader
// building the same widgets at the same places from an equal .ui file.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QUiLoader>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiLoop.h"

namespace {

using namespace Zeq::Platform;

void EnsureApplication()
{
    // QApplication keeps references to argc and argv, so they must live as long as the static
    // application does.
    static int argc = 1;
    static char name[] = "ui_dialog_bench";
    static char* argv[] = {name, nullptr};
    // Has to be set before the QApplication is constructed, because Qt chooses its platform plugin
    // there. The offscreen plugin needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    // The static makes ApplyFixedLook run once, after the application exists. The comma expression
    // only supplies a value to initialise it with.
    static const bool bLook = (ApplyFixedLook(), true);
    (void)bLook;
}

struct TKind
{
    const char* pszClass;
    DWORD dwStyle;
    const char* pszUiClass;
};
// The order matters: TTemplate picks a kind by i % 5 and tests for positions 1 and 4 by number.
constexpr TKind kKinds[] = {
    {"Static", 0, "QLabel"},
    {"Edit", WS_TABSTOP, "QLineEdit"},
    {"Button", BS_PUSHBUTTON | WS_TABSTOP, "QPushButton"},
    {"Button", BS_AUTOCHECKBOX | WS_TABSTOP, "QCheckBox"},
    {"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, "QComboBox"},
};

// 200 controls on a 10 x 20 grid, and the dialog that holds them.
struct TTemplate
{
    std::vector<std::string> texts;
    std::vector<TDialogItemTemplate> items;
    TDialogTemplate dialog {};
    TResourceTables tables {};
    QByteArray ui;

    TTemplate()
    {
        texts.reserve(200);
        // All texts are in place before the first item is built, because the items keep c_str()
        // pointers into them. Growing the vector later could move the strings and leave those
        // pointers dangling.
        for (int i = 0; i < 200; ++i)
            texts.push_back("Item " + std::to_string(i));
        std::string sUi = "<ui version=\"4.0\"><class>Form</class><widget class=\"QWidget\" name=\"Form\">"
                          "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>900</width>"
                          "<height>520</height></rect></property>";
        for (int i = 0; i < 200; ++i) {
            // The control's index gives kind and place. For i = 37 the kind is 2, a push button, x
            // is 7 * 60 + 4 = 424 and y is 3 * 16 + 4 = 52.
            const TKind& kind = kKinds[i % 5];
            const int x = (i % 10) * 60 + 4;
            const int y = (i / 10) * 16 + 4;
            items.push_back({kind.pszClass, texts[static_cast<size_t>(i)].c_str(), static_cast<UINT>(1000 + i),
                kind.dwStyle | WS_CHILD | WS_VISIBLE, 0, x, y, 56, 12});
            // The .ui file takes pixels, so the same rectangle is converted from dialog units to
            // put both sets of widgets at equal places.
            const RECT pixels = DialogUnitsToPixels({x, y, x + 56, y + 12});
            sUi += "<widget class=\"" + std::string(kind.pszUiClass) + "\" name=\"w" + std::to_string(i)
                + "\"><property name=\"geometry\"><rect><x>" + std::to_string(pixels.left) + "</x><y>"
                + std::to_string(pixels.top) + "</y><width>" + std::to_string(pixels.Width()) + "</width><height>"
                + std::to_string(pixels.Height()) + "</height></rect></property>";
            // Kinds 1 and 4, the edit and the combo box, get no text property in the .ui file.
            if (i % 5 != 1 && i % 5 != 4)
                sUi += "<property name=\"text\"><string>" + texts[static_cast<size_t>(i)] + "</string></property>";
            sUi += "</widget>";
        }
        sUi += "</widget></ui>";
        ui = QByteArray::fromStdString(sUi);
        // Set after the last push_back, since it stores items.data(). The last control ends at x
        // 600 and y 320, within the 600 x 330 given here.
        dialog = {900, WS_POPUP | WS_CAPTION, 0, 0, 0, 600, 330, "Bench", "", "MS Shell Dlg", 8, 0, items.data(),
            items.size()};
        // Points at this object's own dialog member, so a TTemplate must stay where it was built.
        // Template() therefore hands out a reference to one static instance.
        tables = {nullptr, 0, &dialog, 1, nullptr, 0};
    }
};

const TTemplate& Template()
{
    static const TTemplate bench;
    return bench;
}

void BM_DialogFromTemplate200Controls(benchmark::State& state)
{
    EnsureApplication();
    // The tables must be set before Create(900), whose number is the id of the template above.
    // They are taken back after the loop.
    SetResourceTables(&Template().tables);
    for (auto _ : state) {
        CDialog dialog;
        benchmark::DoNotOptimize(dialog.Create(900));
        dialog.DestroyWindow();
    }
    SetResourceTables(nullptr);
}
BENCHMARK(BM_DialogFromTemplate200Controls)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_QUiLoader200Controls(benchmark::State& state)
{
    EnsureApplication();
    QUiLoader loader;
    for (auto _ : state) {
        // A new buffer per iteration starts at position 0, whereas a used one would already have
        // been read to its end.
        QBuffer buffer;
        buffer.setData(Template().ui);
        buffer.open(QIODevice::ReadOnly);
        QWidget* pWidget = loader.load(&buffer);
        benchmark::DoNotOptimize(pWidget);
        // The widget was loaded without a parent, so nothing else deletes it. The deletion is
        // timed, like DestroyWindow in the other benchmark.
        delete pWidget;
    }
}
BENCHMARK(BM_QUiLoader200Controls)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

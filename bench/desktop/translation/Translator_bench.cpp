// 10,000 look-ups among 2,000 pairs, and one translation of a window with
// 200 controls, beside GNU gettext's dgettext on the same pairs compiled by
// msgfmt (the window: dgettext and SetWindowText per control).
#include <benchmark/benchmark.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "desktop/translation/Translator.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TestFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiLoop.h"

namespace {

using namespace Zeq::Ng;
using namespace Zeq::Platform;

// Measures single look-ups and the translation of a whole window, once through CTranslator and
// once through gettext. Original and Translation derive each pair from its index, and TCatalogues
// hands the same pairs to both sides. The window benchmarks put the original texts back outside
// the timed part, because each pass leaves translated ones behind. Only the gettext side depends
// on msgfmt, and its benchmarks check bReady before they start.
constexpr int kPairs = 2000;
constexpr int kLookups = 10000;
constexpr int kControls = 200;

// Contains no quotes or backslashes, so it can go into the .po source without escaping.
std::string Original(int i)
{
    return "Text number " + std::to_string(i) + " of the user interface";
}

std::string Translation(int i)
{
    return "Text Nummer " + std::to_string(i) + " der Oberflaeche";
}

// The pairs once as a translator and once as a gettext catalogue.
struct TCatalogues
{
    TCatalogues()
    {
        // The entry with the empty msgid is the catalogue's header and declares the charset. The
        // doubled backslash leaves a \n in the file for msgfmt to read.
        std::string sPo = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (int i = 0; i < kPairs; ++i) {
            translator.AddPair(Original(i), Translation(i));
            sPo += "msgid \"" + Original(i) + "\"\nmsgstr \"" + Translation(i) + "\"\n\n";
        }
        std::string sError;
        // gettext looks for locale/LC_MESSAGES/domain.mo below the bound folder, so this path has
        // to match the setlocale call and the domain name "zdbench" below.
        const std::string sMessages = folder.Path() + "/C.UTF-8/LC_MESSAGES";
        std::filesystem::create_directories(sMessages);
        SaveFileAtomically(folder / "bench.po", sPo, sError);
        pid_t pid = 0;
        int iExitCode = -1;
        // The chain stops at the first failure, so WaitForProcess runs only for a process that was
        // started.
        bReady = StartProcess({ZD_MSGFMT, "-o", sMessages + "/zdbench.mo", folder / "bench.po"}, pid, sError)
            && WaitForProcess(pid, iExitCode) && iExitCode == 0;
        // In the plain "C" locale gettext returns the msgid untranslated, so the locale has to be
        // set before the trial look-up.
        std::setlocale(LC_ALL, "C.UTF-8");
        bindtextdomain("zdbench", folder.Path().c_str());
        // dgettext reports no error but returns its argument when it finds nothing. Only comparing
        // a real pair shows that the catalogue is in use.
        bReady = bReady && Translation(1) == dgettext("zdbench", Original(1).c_str());
    }
    CTestFolder folder;
    CTranslator translator;
    bool bReady = false;
};

TCatalogues& Catalogues()
{
    // Built on the first call and then shared. The benchmarks make that call ahead of their timed
    // loops, so msgfmt's run is not measured.
    static TCatalogues catalogues;
    return catalogues;
}

std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    // 7919 and 2000 have no common factor, so the index visits each pair once in 2000 steps, five
    // times in all, in scattered order: 0, 1919, 1838, 1757 and so on.
    for (int i = 0; i < kLookups; ++i)
        texts.push_back(Original((i * 7919) % kPairs));
    return texts;
}

void BM_TranslatorLookup(benchmark::State& state)
{
    const CTranslator& translator = Catalogues().translator;
    const std::vector<std::string> texts = Texts();
    for (auto _ : state) {
        std::string sTranslation;
        for (const std::string& sText : texts)
            benchmark::DoNotOptimize(translator.Lookup(sText, sTranslation));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_TranslatorLookup);

void BM_GettextLookup(benchmark::State& state)
{
    // Without this check a missing catalogue would still give a timing, that of returning the
    // originals.
    if (!Catalogues().bReady) {
        state.SkipWithError("msgfmt or the catalogue failed");
        return;
    }
    const std::vector<std::string> texts = Texts();
    for (auto _ : state) {
        for (const std::string& sText : texts)
            benchmark::DoNotOptimize(dgettext("zdbench", sText.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GettextLookup);

void EnsureApplication()
{
    // QApplication keeps referring to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "translator_bench";
    static char* argv[] = {name, nullptr};
    // Read when the application is constructed, so it has to be set before that; "offscreen" lets
    // the benchmark run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

// A window of 200 labels, set back to English before each pass.
struct TWindow
{
    TWindow()
    {
        EnsureApplication();
        window.CreateEx(0, "ZdBenchWindow", "Window", 0, RECT {0, 0, 800, 600}, nullptr, 0);
        for (int i = 0; i < kControls; ++i) {
            auto pLabel = std::make_unique<CStatic>();
            pLabel->Create("Static", Original(i), WS_CHILD, RECT {0, i, 100, i + 1}, &window, 1000 + static_cast<UINT>(i));
            labels.push_back(std::move(pLabel));
        }
    }
    void Reset()
    {
        for (int i = 0; i < kControls; ++i)
            labels[static_cast<size_t>(i)]->SetWindowText(Original(i));
    }
    // Declared before labels, so the labels are destroyed before their parent window.
    CWnd window;
    std::vector<std::unique_ptr<CStatic>> labels;
};

void BM_TranslateWindow200(benchmark::State& state)
{
    // One window serves the repeated runs of this function. Its constructor creates the
    // QApplication, which is therefore finished earlier and destroyed later than the window.
    static TWindow window;
    CTranslator& translator = Catalogues().translator;
    for (auto _ : state) {
        state.PauseTiming();
        window.Reset();
        state.ResumeTiming();
        translator.TranslateWindow(&window.window, false);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_TranslateWindow200);

void BM_GettextWindow200(benchmark::State& state)
{
    if (!Catalogues().bReady) {
        state.SkipWithError("msgfmt or the catalogue failed");
        return;
    }
    static TWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.Reset();
        state.ResumeTiming();
        for (const auto& pLabel : window.labels)
            pLabel->SetWindowText(dgettext("zdbench", pLabel->GetWindowText().c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_GettextWindow200);

} // namespace

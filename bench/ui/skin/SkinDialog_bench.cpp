// Applying the built-in skin: the main window and its seven panes parse the
// layout into their records (every id of the layout registered, as the
// program does), beside pugixml filling the same records: the pair does the
// same work, one walk of the same parsed document finding each element's
// record by its lower-cased id and interpreting every attribute into it as
// ours does (the records' own interpretation, so the values are the same);
// ours walks the document once per window and copies each element's values
// into its record. A bare pugixml traversal that only lower-cases each value
// stays as the floor of any walk. Repainting the whole
// main window on the built-in skin (the dial pad: header, background, about
// 40 controls, most of them picture buttons) beside the same widgets in
// plain Qt styled with style sheets (border-image backgrounds): both once
// shown, and both on their first paint after being built.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QWidget>

#include "platform/ui/Resources.h"
#include "platform/ui/WindowRecord.h"
#include "resources/ClientResources.h"
#include "ui/skin/SkinControl.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinDialog.h"
#include "ui/skin/SkinDocument.h"
#include "ui/skin/SkinSyntax.h"
#include "ui/skin/base/XmlDocument.h"
#include "ui/skin/base/ZipArchive.h"
#include "ui/skin/testing/StandInMainWindow.h"

namespace {

using namespace Zeq::Platform;
using namespace Zeq::Ng;

const TDialogTemplate kDialogs[] = {
    {1, WS_POPUP, 0, 0, 0, 290, 345, "", "", "MS Shell Dlg", 8, 0, nullptr, 0},
    {2, WS_CHILD, 0, 0, 0, 270, 245, "", "", "MS Shell Dlg", 8, 0, nullptr, 0},
};
const TResourceTables kTables = {nullptr, 0, kDialogs, std::size(kDialogs), nullptr, 0};

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_skin_dialog_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    Zeq::Resources::InstallClientResources();
    SetResourceTables(&kTables);
}

std::string BuiltInLayout()
{
    CZipArchive archive;
    std::string sText;
    if (!OpenSkinResource(kBuiltInSkinResource, archive) || !ReadSkinLayout(archive, sText))
        std::abort();
    return sText;
}

// The main window, its panes, and a record under every id of the layout
// in the window its element applies to.
std::string LowerAscii(std::string sText)
{
    std::transform(sText.begin(), sText.end(), sText.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return sText;
}

struct TWindows
{
    CSkinDialog main {1, true};
    std::vector<std::unique_ptr<CSkinDialog>> panes;
    std::vector<std::unique_ptr<TSkinControl>> records;
    std::vector<std::string> viewIds;

    explicit TWindows(const pugi::xml_document& document)
    {
        main.Create(1);
        main.SetViewId("MainView");
        const pugi::xml_node view = document.document_element().child("view");
        for (const pugi::xml_node& child : view.children()) {
            const std::string sId = child.attribute("id").value();
            if (std::string(child.name()) == "view") {
                panes.push_back(std::make_unique<CSkinDialog>(2, false, &main));
                panes.back()->Create(2, &main);
                main.AttachView(sId, panes.back().get());
                viewIds.push_back(sId);
                for (const pugi::xml_node& element : child.children())
                    Register(*panes.back(), element);
            } else {
                Register(main, child);
            }
        }
    }
    void Register(CSkinDialog& dialog, const pugi::xml_node& element)
    {
        const std::string sId = element.attribute("id").value();
        const int32_t iKind = SkinElementKind(element.name());
        if (sId.empty() || sId[0] == '#' || iKind < 0 || iKind == 10 || iKind == 12 || iKind == 22)
            return;
        const std::string sLowerId = LowerAscii(sId);
        records.push_back(std::make_unique<TSkinControl>());
        // The owner's records take any kind once attached.
        if (dialog.AttachRecord(sId, records.back().get()) != nullptr)
            records.back()->iKind = iKind == kSkinKindList ? SkinListKind(sLowerId, false) : iKind;
    }
};

// The built-in layout read both ways, and the windows built from it.
struct TBuiltInSkin
{
    const std::string sText = (EnsureApplication(), BuiltInLayout()); // read through the application
    pugi::xml_document tree;
    CXmlDocument document;
    const bool bRead = Read(); // before the windows, which walk the tree
    TWindows windows {tree};

private:
    bool Read()
    {
        tree.load_string(sText.c_str());
        return document.LoadXml(sText);
    }
};

void BM_ApplySkinBuiltIn(benchmark::State& state)
{
    TBuiltInSkin skin;
    CXmlDocument& document = skin.document;
    TWindows& windows = skin.windows;
    for (auto _ : state)
        benchmark::DoNotOptimize(windows.main.ApplySkin(document));
    state.SetLabel(std::to_string(windows.records.size()) + " records, " + std::to_string(windows.panes.size())
        + " panes");
}
BENCHMARK(BM_ApplySkinBuiltIn)->Unit(benchmark::kMicrosecond);

// The records ours filled, by lower-cased id, with their kinds, and one
// for each view.
std::unordered_map<std::string, std::unique_ptr<TSkinControl>> PeerRecords(const TWindows& windows)
{
    std::unordered_map<std::string, std::unique_ptr<TSkinControl>> records;
    const auto add = [&](const std::string& sId, int32_t iKind) {
        auto pRecord = std::make_unique<TSkinControl>();
        pRecord->iKind = iKind;
        records.emplace(LowerAscii(sId), std::move(pRecord));
    };
    for (const auto& pRecord : windows.records)
        if (pRecord->bApplied)
            add(pRecord->sId, pRecord->iKind);
    add("MainView", kSkinKindView);
    for (const std::string& sId : windows.viewIds)
        add(sId, kSkinKindView);
    return records;
}

void BM_PugixmlIntoRecords(benchmark::State& state)
{
    TBuiltInSkin skin;
    CXmlDocument& document = skin.document;
    TWindows& windows = skin.windows;
    windows.main.ApplySkin(document);
    const auto records = PeerRecords(windows);
    size_t uiApplied = 0;
    for (auto _ : state) {
        uiApplied = 0;
        std::vector<pugi::xml_node> stack {skin.tree.document_element()};
        while (!stack.empty()) {
            const pugi::xml_node node = stack.back();
            stack.pop_back();
            for (const pugi::xml_node& child : node.children())
                stack.push_back(child);
            const auto it = records.find(LowerAscii(node.attribute("id").value()));
            if (it == records.end())
                continue;
            TSkinControl& record = *it->second;
            const int32_t iKind = record.iKind;
            record.Reset();
            record.iKind = iKind;
            for (const pugi::xml_attribute& attribute : node.attributes()) {
                const std::string sValue = attribute.value();
                record.InterpretAttribute(attribute.name(), LowerAscii(sValue), sValue);
            }
            record.sId = it->first;
            record.bApplied = true;
            ++uiApplied;
        }
        benchmark::DoNotOptimize(uiApplied);
    }
    state.SetLabel(std::to_string(records.size()) + " records, " + std::to_string(uiApplied) + " applied");
}
BENCHMARK(BM_PugixmlIntoRecords)->Unit(benchmark::kMicrosecond);

// Every node and attribute once, the value lower-cased: the least any walk
// of the layout does.
void BM_PugixmlTraversal(benchmark::State& state)
{
    const std::string sText = (EnsureApplication(), BuiltInLayout()); // read through the application
    pugi::xml_document tree;
    tree.load_string(sText.c_str());
    for (auto _ : state) {
        size_t uiCount = 0;
        std::vector<pugi::xml_node> stack {tree.document_element()};
        while (!stack.empty()) {
            const pugi::xml_node node = stack.back();
            stack.pop_back();
            for (const pugi::xml_attribute& attribute : node.attributes()) {
                std::string sValue = attribute.value();
                std::transform(sValue.begin(), sValue.end(), sValue.begin(),
                    [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                uiCount += sValue.size();
            }
            for (const pugi::xml_node& child : node.children())
                stack.push_back(child);
        }
        benchmark::DoNotOptimize(uiCount);
    }
}
BENCHMARK(BM_PugixmlTraversal)->Unit(benchmark::kMicrosecond);

// The main window on the dial pad, built as the program builds it.
std::unique_ptr<CStandInMainWindow> DialPadWindow()
{
    auto pWindow = std::make_unique<CStandInMainWindow>();
    if (!pWindow->Create())
        std::abort();
    pWindow->ShowPane("numpad");
    return pWindow;
}

QWidget* WidgetOf(CStandInMainWindow& window)
{
    return CWindowRecord::Find(window.Main().GetSafeHwnd())->m_pWidget;
}

// Repainting a window already shown: its first paint (below) has filled
// each picture button's copy of the background behind it.
void BM_MainWindowRepaint(benchmark::State& state)
{
    EnsureApplication();
    const std::unique_ptr<CStandInMainWindow> pWindow = DialPadWindow();
    QWidget* pMain = WidgetOf(*pWindow);
    QImage target(pMain->size(), QImage::Format_ARGB32_Premultiplied);
    pMain->render(&target);
    for (auto _ : state) {
        pMain->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    Zeq::Resources::InstallClientResources();
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMicrosecond);

// Rendering a window first hands every widget, hidden ones too, the move
// and resize events it has not had yet; showing did that for the visible
// ones. Ours has six hidden panes (lists, edits) whose events the program
// gets when a pane shows, not in a paint: both sides get them here, before
// the timed paint, as show gave them to every widget of the peer.
void SendPendingGeometryEvents(QWidget& widget)
{
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
        QMoveEvent move(widget.pos(), widget.pos());
        QApplication::sendEvent(&widget, &move);
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(widget.size(), QSize());
        QApplication::sendEvent(&widget, &resize);
    }
    for (QObject* pChild : widget.children()) {
        if (auto* pWidget = qobject_cast<QWidget*>(pChild))
            SendPendingGeometryEvents(*pWidget);
    }
}

// A window paints into its backing store, which showing it made: the
// target is made once and cleared before each paint, so that no paint pays
// for mapping in fresh pages (a new image of a megabyte came from fresh
// pages or from the heap, whichever the allocator's history chose).
void KeepTarget(QImage& target, QSize size)
{
    if (target.size() != size)
        target = QImage(size, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
}

// The first paint of a freshly built window (building it is not timed):
// each picture button prints the part of its parent behind it once.
void BM_MainWindowFirstPaint(benchmark::State& state)
{
    EnsureApplication();
    std::unique_ptr<CStandInMainWindow> pWindow;
    QImage target;
    for (auto _ : state) {
        state.PauseTiming();
        pWindow.reset();
        pWindow = DialPadWindow();
        QWidget* pMain = WidgetOf(*pWindow);
        SendPendingGeometryEvents(*pMain);
        KeepTarget(target, pMain->size());
        state.ResumeTiming();
        pMain->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    pWindow.reset();
    Zeq::Resources::InstallClientResources();
}
BENCHMARK(BM_MainWindowFirstPaint)->Unit(benchmark::kMicrosecond);

// The same surface in Qt's own terms: the dial pad's widgets where the
// skin puts them, of the same kinds (picture buttons, a combo box, two
// sliders, labels, the status bar, the pane with its own background and
// keys), the backgrounds and buttons' pictures border images of a style
// sheet.
class CStyleSheetPictures
{
public:
    CStyleSheetPictures()
        : m_sFolder("/tmp/zd_bench_skin_" + std::to_string(getpid()))
    {
        mkdir(m_sFolder.c_str(), 0700);
        Save("key", 80, 50, QColor(220, 230, 242));
        Save("back", 435, 582, QColor(43, 74, 111));
        Save("pane", 415, 260, QColor(232, 238, 246));
    }
    ~CStyleSheetPictures()
    {
        for (const char* pName : {"key", "back", "pane"})
            std::remove(Path(pName).c_str());
        rmdir(m_sFolder.c_str());
    }
    CStyleSheetPictures(const CStyleSheetPictures&) = delete;
    CStyleSheetPictures& operator=(const CStyleSheetPictures&) = delete;

    std::unique_ptr<QWidget> Window() const
    {
        struct TPlace
        {
            const char* pText;
            int x, y, iWidth, iHeight;
        };
        static const TPlace kButtons[] = {{"", 411, 8, 18, 18}, {"", 367, 8, 18, 18}, {"", 389, 8, 18, 18},
            {"Me", 8, 68, 32, 24}, {"+", 44, 68, 32, 24}, {"Chat", 80, 68, 32, 24}, {"Spk", 116, 68, 32, 24},
            {"Find", 152, 68, 32, 24}, {"Opt", 188, 68, 32, 24}, {"Upd", 224, 68, 32, 24},
            {"Size", 260, 68, 32, 24}, {"Start", 8, 96, 59, 24}, {"Contacts", 68, 96, 59, 24},
            {"Dial pad", 128, 96, 59, 24}, {"Call", 188, 96, 59, 24}, {"SMS", 248, 96, 59, 24},
            {"History", 308, 96, 59, 24}, {"Calls", 368, 96, 59, 24}, {"", 0, 450, 30, 20},
            {"Call", 10, 416, 130, 30}, {"Direct call", 150, 416, 135, 30}, {"Hang up", 295, 416, 130, 30}};
        static const TPlace kLabels[] = {{"fred", 0, 452, 30, 16}, {"fred", 0, 452, 30, 16},
            {"link.addcredits", 10, 474, 130, 16}, {"link.todo", 150, 474, 130, 16},
            {"link.changes", 290, 474, 135, 16}};
        static const TPlace kKeys[] = {{"1", 77, 32, 80, 50}, {"2", 167, 32, 80, 50}, {"3", 257, 32, 80, 50},
            {"4", 77, 88, 80, 50}, {"5", 167, 88, 80, 50}, {"6", 257, 88, 80, 50}, {"7", 77, 144, 80, 50},
            {"8", 167, 144, 80, 50}, {"9", 257, 144, 80, 50}, {"*", 77, 200, 80, 50}, {"0", 167, 200, 80, 50},
            {"#", 257, 200, 80, 50}};
        auto pMain = std::make_unique<QWidget>();
        pMain->resize(435, 582);
        pMain->setObjectName("main");
        pMain->setStyleSheet(QString::fromStdString("#main { border-image: url(" + Path("back") + "); } "
            "#pane { border-image: url(" + Path("pane") + "); } #status { background: #ECECEC; } "
            "QPushButton { border-image: url(" + Path("key") + ") 4 4 4 4; color: #1D2B3A; } "
            "QLabel { color: #0000EE; text-decoration: underline; }"));
        pMain->setAttribute(Qt::WA_StyledBackground);
        const auto place = [](QWidget* pWidget, const TPlace& at) {
            pWidget->setGeometry(at.x, at.y, at.iWidth, at.iHeight);
        };
        for (const TPlace& at : kButtons)
            place(new QPushButton(at.pText, pMain.get()), at);
        for (const TPlace& at : kLabels)
            place(new QLabel(at.pText, pMain.get()), at);
        auto* pCombo = new QComboBox(pMain.get());
        place(pCombo, {"", 300, 69, 127, 22});
        for (int x : {10, 225})
            place(new QSlider(Qt::Horizontal, pMain.get()), {"", x, 388, 200, 24});
        auto* pStatus = new QWidget(pMain.get());
        pStatus->setObjectName("status");
        pStatus->setAttribute(Qt::WA_StyledBackground);
        place(pStatus, {"", 0, 560, 435, 22});
        auto* pPane = new QWidget(pMain.get());
        pPane->setObjectName("pane");
        pPane->setAttribute(Qt::WA_StyledBackground);
        place(pPane, {"", 10, 124, 415, 260});
        place(new QLabel("numpad.info", pPane), {"", 10, 6, 395, 20});
        for (const TPlace& at : kKeys)
            place(new QPushButton(at.pText, pPane), at);
        pMain->show();
        return pMain;
    }

private:
    std::string Path(const char* pName) const { return m_sFolder + "/" + pName + ".png"; }

    void Save(const char* pName, int iWidth, int iHeight, QColor colour) const
    {
        QImage picture(iWidth, iHeight, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(QString::fromStdString(Path(pName)));
    }

    const std::string m_sFolder;
};

void BM_StyleSheetWindowRepaint(benchmark::State& state)
{
    EnsureApplication();
    const CStyleSheetPictures pictures;
    const std::unique_ptr<QWidget> pMain = pictures.Window();
    QImage target(pMain->size(), QImage::Format_ARGB32_Premultiplied);
    pMain->render(&target);
    for (auto _ : state) {
        pMain->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StyleSheetWindowRepaint)->Unit(benchmark::kMicrosecond);

void BM_StyleSheetWindowFirstPaint(benchmark::State& state)
{
    EnsureApplication();
    const CStyleSheetPictures pictures;
    if (getenv("ZD_SAVE")) {
        auto p = pictures.Window(); QImage t(p->size(), QImage::Format_ARGB32_Premultiplied); t.fill(Qt::transparent); p->render(&t); t.save("/tmp/peer.png");
    }
    std::unique_ptr<QWidget> pMain;
    QImage target;
    for (auto _ : state) {
        state.PauseTiming();
        pMain.reset();
        pMain = pictures.Window();
        SendPendingGeometryEvents(*pMain);
        KeepTarget(target, pMain->size());
        state.ResumeTiming();
        pMain->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_StyleSheetWindowFirstPaint)->Unit(benchmark::kMicrosecond);

} // namespace

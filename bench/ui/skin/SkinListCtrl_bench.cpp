// A skinned report list scrolled from top to bottom: 500 rows of 48 pixels,
// each a three-line cell (name, number in the small grey font, a link line
// in the small underlined blue font) in two alternating colour pairs, in a
// 300 x 400 list moved one row at a time and painted after every move,
// through CSkinListCtrl's own drawing; beside a QTreeWidget of the same
// rows whose QStyledItemDelegate paints the same three lines.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "platform/ui/CommonControls.h"
#include "platform/ui/ScrollBars.h"
#include "platform/ui/UiLoop.h"
#include "platform/ui/WindowRecord.h"
#include "ui/skin/SkinListCtrl.h"

namespace {

using namespace Zeq::Platform;

constexpr int kRows = 500;
constexpr int kRowHeight = 48;
constexpr int kWidth = 300;
constexpr int kHeight = 400;
constexpr QRgb kPair1 = qRgb(250, 240, 200);
constexpr QRgb kPair2 = qRgb(200, 230, 250);

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_skin_list_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    static const bool bLook = (ApplyFixedLook(), true);
    (void)bLook;
}

std::string RowText(int i)
{
    return "Contact " + std::to_string(i) + "\r\n+49 30 " + std::to_string(1000000 + i) + "\r\nCall rates";
}

// Scrolls the list's viewport one row at a time, painting each position.
template<class TScroll> void ScrollThrough(QAbstractScrollArea& area, QImage& surface, TScroll scroll)
{
    for (int iRow = 0; iRow < kRows; ++iRow) {
        scroll(iRow);
        area.viewport()->render(&surface);
    }
}

void BM_SkinListCtrlScroll(benchmark::State& state)
{
    EnsureApplication();
    CWnd pane;
    pane.CreateEx(0, "ZdBenchWindow", "", WS_VISIBLE, RECT {0, 0, kWidth, kHeight}, nullptr, 0);
    const HWND hList = CWindowRecord::Create(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT,
        RECT {0, 0, kWidth, kHeight}, pane.m_hWnd, 1400);
    Zeq::Ng::CSkinListCtrl list;
    list.SubclassWindow(hList);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, kWidth - 50);
    list.SetItemHeight(kRowHeight);
    list.SetAlternateRowColors(RGB(0, 0, 0), RGB(qRed(kPair1), qGreen(kPair1), qBlue(kPair1)), RGB(0, 0, 0),
        RGB(qRed(kPair2), qGreen(kPair2), qBlue(kPair2)));
    // The link line is drawn as a link while somebody is told of its clicks.
    list.SetNotify(pane.m_hWnd, WM_USER + 1, WM_USER + 2);
    for (int i = 0; i < kRows; ++i)
        list.InsertItem(i, RowText(i));
    auto* pArea = qobject_cast<QAbstractScrollArea*>(CWindowRecord::Find(hList)->m_pWidget);
    QImage surface(pArea->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ScrollThrough(*pArea, surface, [&list](int iRow) { SetScrollPos(list, SB_VERT, iRow); });
        benchmark::DoNotOptimize(surface.pixel(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    pane.DestroyWindow();
}
BENCHMARK(BM_SkinListCtrlScroll)->Unit(benchmark::kMillisecond);

// The same cell: a centred block of three lines, the first in the list's
// font, the second small and grey, the third small, underlined and blue.
class CThreeLineDelegate : public QStyledItemDelegate
{
public:
    explicit CThreeLineDelegate(const QFont& font)
        : m_font(font)
        , m_small(font)
    {
        m_small.setPixelSize(10);
        m_link = m_small;
        m_link.setUnderline(true);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kWidth, kRowHeight}; }
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect row = option.rect;
        pPainter->fillRect(row, QColor(index.row() % 2 == 0 ? kPair1 : kPair2));
        const QStringList lines = index.data().toString().split("\r\n");
        const QFont* fonts[] = {&m_font, &m_small, &m_link};
        const QColor colours[] = {Qt::black, QColor(0x78, 0x78, 0x78), Qt::blue};
        int iTotal = 0;
        for (int i = 0; i < lines.size() && i < 3; ++i)
            iTotal += QFontMetrics(*fonts[i]).height();
        QRect cell = row.adjusted(2, 0, -2, 0);
        int y = cell.top() + (cell.height() - iTotal) / 2;
        for (int i = 0; i < lines.size() && i < 3; ++i) {
            const QFontMetrics metrics(*fonts[i]);
            pPainter->setFont(*fonts[i]);
            pPainter->setPen(colours[i]);
            const QString sLine = metrics.elidedText(lines[i].trimmed(), Qt::ElideRight, cell.width());
            pPainter->drawText(QRect(cell.left(), y, cell.width(), metrics.height()), Qt::AlignVCenter, sLine);
            y += metrics.height();
        }
    }

private:
    QFont m_font;
    QFont m_small;
    QFont m_link;
};

void BM_QTreeWidgetDelegateScroll(benchmark::State& state)
{
    EnsureApplication();
    QTreeWidget tree;
    tree.resize(kWidth, kHeight);
    tree.setColumnCount(1);
    tree.setHeaderHidden(true);
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    tree.setColumnWidth(0, kWidth - 50);
    CThreeLineDelegate delegate(tree.font());
    tree.setItemDelegate(&delegate);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < kRows; ++i)
        items.push_back(new QTreeWidgetItem(QStringList {QString::fromStdString(RowText(i))}));
    tree.addTopLevelItems(items);
    tree.show();
    QImage surface(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ScrollThrough(tree, surface, [&tree](int iRow) { tree.verticalScrollBar()->setValue(iRow); });
        benchmark::DoNotOptimize(surface.pixel(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    tree.setItemDelegate(nullptr);
}
BENCHMARK(BM_QTreeWidgetDelegateScroll)->Unit(benchmark::kMillisecond);

} // namespace

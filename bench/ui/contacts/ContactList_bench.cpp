// The contact list at 5,000 contacts: the sort, finding a contact by user
// name, and comparing names in the locale's order; the search filter per
// keystroke at 10 to 10,000 contacts beside a QSortFilterProxyModel's
// fixed-string filter.
#include <algorithm>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <QCollator>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QString>

#include "platform/ui/LocaleCollator.h"
#include "ui/contacts/ContactListModel.h"
#include "util/StringHelpers.h"

namespace {

using Zeq::Ng::CContactListModel;
using TItem = CContactListModel::TItem;

// The benchmarks here fall into three sets that share generated test data. The filter pair types a
// search text prefix by prefix into lists of growing size, each with its own data. The sort and
// lookup benchmarks share one list that is built on first use and kept until the program ends, so
// the row pointers they collect from it stay usable. The collation benchmarks sort one set of
// names through a common template, except the QCollator one, which needs QStrings and has its own
// loop.
constexpr int kContacts = 5000;

std::vector<std::string> Names(int iContacts = kContacts)
{
    static const char* const first[] = {"Anna", "bert", "\xC3\x89mile", "dieter", "Eva", "frank", "G\xC3\xBCnther",
        "hans", "Ines", "j\xC3\xB6rg"};
    // The fixed seed makes each call return the same names, so the benchmarks compare like with
    // like, and a shorter list is the beginning of a longer one.
    std::mt19937 random(11);
    std::vector<std::string> names;
    for (int i = 0; i < iContacts; ++i)
        names.push_back(std::string(first[random() % 10]) + " " + std::to_string(random() % 100000));
    return names;
}

// A filled list: 20 groups, contacts spread over them with numbers and
// presence, ten most-used entries.
struct TFilledList
{
    explicit TFilledList(int iContacts = kContacts)
    {
        // The default locale belongs to the whole process, so it stays in force for benchmarks
        // that run after this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (int32_t g = 1; g <= 20; ++g)
            list.AddGroup({-1, g, "Group " + std::to_string(g), true});
        const std::vector<std::string> names = Names(iContacts);
        for (int i = 0; i < iContacts; ++i) {
            TItem* pItem = list.AddContact({"user" + std::to_string(i), 1 + i % 4, names[i], "", "", "", ""});
            list.SetNumber(pItem, 0, "0301" + std::to_string(100000 + i), 1);
            list.SetStatus(pItem, i % 9);
            list.MoveToGroup(pItem, 1 + i % 20);
            // Stored in upper case while the list holds "user0" and so on, so that a lookup has to
            // ignore case to succeed.
            users.push_back("USER" + std::to_string(i));
        }
        list.GetMostUsedGroup();
        // Takes the numbers of contacts 0, 7, 14 up to 63, with call counts 0 to 9. In a list of
        // ten contacts, just the first two belong to a contact.
        for (int i = 0; i < 10; ++i)
            list.SetCallCount(list.AddMostUsed("0301" + std::to_string(100000 + i * 7), 1), i);
    }
    CContactListModel list;
    std::vector<std::string> users;
};

TFilledList& Filled()
{
    static TFilledList filled;
    return filled;
}

const std::string kTyped = "g\xC3\xBCnther 4";

void BM_SetFilterPerKeystroke(benchmark::State& state)
{
    // A list of its own, because the size varies per run and a filter set on the shared list would
    // carry over into the other benchmarks.
    TFilledList filled(static_cast<int>(state.range(0)));
    CContactListModel& list = filled.list;
    const std::string& sTyped = kTyped;
    size_t uiLength = 0;
    for (auto _ : state) {
        // Grows the prefix by one byte and wraps after the full text: the text has 10 bytes, so
        // length 10 is followed by 10 % 10 + 1 = 1.
        uiLength = uiLength % sTyped.size() + 1;
        // Moves past UTF-8 continuation bytes so that a prefix never ends inside a character. At
        // length 2 the next byte is 0xBC, the second half of the "ü", so the length becomes 3. One
        // round therefore has nine prefixes.
        while (uiLength < sTyped.size() && (static_cast<unsigned char>(sTyped[uiLength]) & 0xC0) == 0x80)
            ++uiLength;
        list.SetFilter(sTyped.substr(0, uiLength));
    }
    list.SetFilter("");
}
BENCHMARK(BM_SetFilterPerKeystroke)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ProxyFilterPerKeystroke(benchmark::State& state)
{
    QStandardItemModel model;
    for (const std::string& sName : Names(static_cast<int>(state.range(0))))
        model.appendRow(new QStandardItem(QString::fromStdString(sName)));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    const QString sTyped = QString::fromStdString(kTyped);
    qsizetype iLength = 0;
    for (auto _ : state) {
        // Counts UTF-16 units, of which the "ü" is one, so this text needs no boundary step and
        // also gives nine prefixes.
        iLength = iLength % sTyped.size() + 1;
        proxy.setFilterFixedString(sTyped.left(iLength));
        // The proxy builds its row mapping on demand, so asking for the row count makes sure the
        // filtering has been done inside the timed loop.
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_ProxyFilterPerKeystroke)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each row moves backwards past the rows that compare greater.
void InsertionSort(std::vector<TItem*>& items, int iMode)
{
    for (size_t i = 1; i < items.size(); ++i) {
        TItem* pItem = items[i];
        size_t j = i;
        // Stopping at a result of 0 keeps equal rows in their incoming order. BM_Sort relies on
        // this when it compares the outcome with that of std::stable_sort.
        for (; j > 0 && CContactListModel::CompareItems(items[j - 1], pItem, iMode) > 0; --j)
            items[j] = items[j - 1];
        items[j] = pItem;
    }
}

void StableSort(std::vector<TItem*>& items, int iMode)
{
    std::stable_sort(items.begin(), items.end(),
        [iMode](const TItem* pA, const TItem* pB) { return CContactListModel::CompareItems(pA, pB, iMode) < 0; });
}

std::vector<TItem*> ShuffledContacts()
{
    std::vector<TItem*> items;
    for (TItem* pItem : Filled().list.Flat()) {
        // The flat list also holds rows of other kinds, such as groups, which have no place in a
        // contact sort.
        if (pItem->eKind == CContactListModel::kContact)
            items.push_back(pItem);
    }
    std::shuffle(items.begin(), items.end(), std::mt19937(5));
    return items;
}

void BM_Sort(benchmark::State& state)
{
    const auto sort = state.range(0) == 0 ? InsertionSort : StableSort;
    const int iMode = static_cast<int>(state.range(1));
    const std::vector<TItem*> shuffled = ShuffledContacts();
    // The expected order comes from the algorithm that is not being timed. Both are stable and
    // start from the same shuffle, so even rows that compare equal must end up in the same places.
    std::vector<TItem*> peer = shuffled;
    (state.range(0) == 0 ? StableSort : InsertionSort)(peer, iMode);
    for (auto _ : state) {
        // Each pass needs the shuffled order again, since an insertion sort over sorted rows takes
        // a single comparison per row. Copying the pointers is part of the measured time.
        std::vector<TItem*> items = shuffled;
        sort(items, iMode);
        if (items != peer) {
            state.SkipWithError("the two sorts disagree");
            break;
        }
    }
}
// Arguments: 0 insertion sort, 1 std::stable_sort; sort mode.
BENCHMARK(BM_Sort)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_FindContactWalk(benchmark::State& state)
{
    TFilledList& filled = Filled();
    size_t i = 0;
    for (auto _ : state) {
        // 977 shares no factor with 5,000, so the walk jumps about the list and reaches each
        // contact once before it repeats. The first lookup is "USER977" with type 1 + 977 % 4 = 2,
        // the type that contact was added with.
        i = (i + 977) % kContacts;
        benchmark::DoNotOptimize(filled.list.FindContact(filled.users[i], 1 + static_cast<int32_t>(i % 4)));
    }
}
BENCHMARK(BM_FindContactWalk);

void BM_FindContactHashIndex(benchmark::State& state)
{
    TFilledList& filled = Filled();
    // The key joins the lower-case user name and the type with a line break, as in "user977\n2".
    // Building the index is not timed, but making the key for each lookup is.
    std::unordered_map<std::string, TItem*> index;
    for (TItem* pItem : filled.list.Flat()) {
        if (pItem->eKind == CContactListModel::kContact)
            index.emplace(
                Zeq::Ng::ToLowerAscii(pItem->pData->sUserName) + '\n' + std::to_string(pItem->pData->iType), pItem);
    }
    size_t i = 0;
    for (auto _ : state) {
        i = (i + 977) % kContacts;
        auto found = index.find(
            Zeq::Ng::ToLowerAscii(filled.users[i]) + '\n' + std::to_string(1 + static_cast<int32_t>(i % 4)));
        benchmark::DoNotOptimize(found == index.end() ? nullptr : found->second);
    }
}
BENCHMARK(BM_FindContactHashIndex);

// Sorting the 5,000 names with each comparison.
template <class Less>
void SortNames(benchmark::State& state, Less less)
{
    const std::vector<std::string> names = Names();
    for (auto _ : state) {
        // Sorting a fresh copy keeps later passes from starting with sorted input. The copy costs
        // the same for each comparison that uses this template.
        std::vector<std::string> sorted = names;
        std::stable_sort(sorted.begin(), sorted.end(), less);
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_CollateLayer(benchmark::State& state)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SortNames(state, [](const std::string& a, const std::string& b) {
        return Zeq::Platform::CollateTextNoCase(a, b) < 0;
    });
}
BENCHMARK(BM_CollateLayer)->Unit(benchmark::kMillisecond);

void BM_CollateQCollatorOnQStrings(benchmark::State& state)
{
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The conversion from UTF-8 happens before timing, so this measures comparisons of ready
    // QStrings, unlike the benchmarks that sort std::string.
    std::vector<QString> names;
    for (const std::string& s : Names())
        names.push_back(QString::fromStdString(s));
    for (auto _ : state) {
        std::vector<QString> sorted = names;
        std::stable_sort(sorted.begin(), sorted.end(), collator);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_CollateQCollatorOnQStrings)->Unit(benchmark::kMillisecond);

void BM_CollateIcu(benchmark::State& state)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* pCollator = ucol_open("en_US", &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU collator");
        return;
    }
    // Secondary strength ignores case but still tells accents apart: "anna" equals "Anna", while
    // "Günther" and "Gunther" differ.
    ucol_setStrength(pCollator, UCOL_SECONDARY);
    SortNames(state, [pCollator](const std::string& a, const std::string& b) {
        // ICU calls do nothing when handed a status that already reports a failure, so each
        // comparison starts with a fresh one.
        UErrorCode error = U_ZERO_ERROR;
        return ucol_strcollUTF8(pCollator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                   static_cast<int32_t>(b.size()), &error) == UCOL_LESS;
    });
    // The comparison holds the bare pointer, so the collator may be closed once SortNames has
    // returned and not before.
    ucol_close(pCollator);
}
BENCHMARK(BM_CollateIcu)->Unit(benchmark::kMillisecond);

// The C library's collation in the C.UTF-8 locale (code point order: the
// only UTF-8 locale present on the build machine), without case folding.
void BM_CollateStrcoll(benchmark::State& state)
{
    const char* pszPrevious = std::setlocale(LC_COLLATE, nullptr);
    // A later setlocale call may overwrite the string returned here, so the name is copied before
    // the locale changes.
    const std::string sPrevious = pszPrevious != nullptr ? pszPrevious : "C";
    std::setlocale(LC_COLLATE, "C.UTF-8");
    SortNames(state, [](const std::string& a, const std::string& b) { return std::strcoll(a.c_str(), b.c_str()) < 0; });
    // The collation locale is process-wide and has to be put back for the benchmarks that follow.
    std::setlocale(LC_COLLATE, sPrevious.c_str());
}
BENCHMARK(BM_CollateStrcoll)->Unit(benchmark::kMillisecond);

} // namespace

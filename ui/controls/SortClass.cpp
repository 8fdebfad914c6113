/*
 * Sorts a list control's rows by swapping each row's item data for a pointer to a record of its
 * text, image and original data. The constructor fills the records, Sort hands the list a
 * comparison callback, and the destructor puts the original data back. CompareItems turns the two
 * item data values back into records, checks for an abort, lets Compare judge by the kind of
 * value, applies the direction and reports progress. The helpers above the class turn text into
 * numbers, ranks or keys.
 */
#include "ui/controls/SortClass.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/TextCodec.h"
#include "platform/ui/LocaleText.h"
#include "platform/winmsg/WindowMessages.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr std::string_view kWeekdays[] = {"sunday", "sun", "monday", "mon", "tuesday", "tue", "wednesday", "wed",
    "thursday", "thu", "friday", "fri", "saturday", "sat"};
constexpr std::string_view kMonths[] = {"january", "february", "march", "april", "may", "june", "july", "august",
    "september", "oktober", "november", "december"};

// The result is exactly -1, 0 or 1, so CompareItems can negate it for a descending sort.
template<class T> int Sign(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// The leading whole number as the C run-time reads it (blanks, a sign,
// digits), 0 when there is none; beyond 64 bits it stays at the limit.
int64_t LeadingNumber(const std::string& sText)
{
    return static_cast<int64_t>(std::strtoll(sText.c_str(), nullptr, 10));
}

// NaN becomes 0 because it is neither less nor greater than any number: Sign would call it equal
// to every row, and the order would no longer be consistent.
double LeadingDecimal(const std::string& sText)
{
    const double dValue = std::strtod(sText.c_str(), nullptr);
    return std::isnan(dValue) ? 0.0 : dValue;
}

// 1 + the index of the first name equal to the text, or the list's size
// for none; the text is lower-cased where it is kept, for later sorts.
template<size_t N> int Rank(std::string& sText, const std::string_view (&names)[N])
{
    // This changes the record's copy only; the list still shows the text as it was.
    sText = ToLowerAscii(sText);
    // The English spelling of the tenth month ranks with the list's.
    const std::string_view sName = sText == "october" ? std::string_view("oktober") : std::string_view(sText);
    for (size_t i = 0; i < N; ++i) {
        if (names[i] == sName)
            return static_cast<int>(i) + 1;
    }
    return static_cast<int>(N);
}

// Orders by the number before the first dash, then by the number after it: "9-30" comes before
// "10-20" as 9 < 10, and "10-5" before "10-20" as 5 < 20. Texts without a dash come before those
// with one.
int CompareRanges(const std::string& sA, const std::string& sB)
{
    const size_t uiDashA = sA.find('-');
    const size_t uiDashB = sB.find('-');
    if (uiDashA != std::string::npos && uiDashB != std::string::npos) {
        const int iFrom = Sign(LeadingNumber(sA.substr(0, uiDashA)), LeadingNumber(sB.substr(0, uiDashB)));
        if (iFrom != 0)
            return iFrom;
        return Sign(LeadingNumber(sA.substr(uiDashA + 1)), LeadingNumber(sB.substr(uiDashB + 1)));
    }
    if (uiDashA != std::string::npos)
        return 1;
    if (uiDashB != std::string::npos)
        return -1;
    // Two undashed texts compare byte by byte, so upper case comes before lower case.
    return Sign(std::strcmp(sA.c_str(), sB.c_str()), 0);
}

// The last two characters, then the first two; a shorter text whole for each.
std::string TailHeadKey(const std::string& sText)
{
    // Collects the byte offset at which each character starts, so that the cuts below never split
    // a multi-byte character.
    std::vector<size_t> starts;
    for (size_t uiPos = 0; uiPos < sText.size();) {
        starts.push_back(uiPos);
        NextUtf8CodePoint(sText, uiPos);
    }
    if (starts.size() < 2)
        return sText + sText;
    // With exactly two characters the head runs to the end of the text: "ab" gives "abab", while
    // "abc" gives "bcab".
    const size_t uiHeadEnd = starts.size() > 2 ? starts[2] : sText.size();
    return sText.substr(starts[starts.size() - 2]) + sText.substr(0, uiHeadEnd);
}

} // namespace

CSortClass::CSortClass(CListCtrl* pList, int iColumn, HWND hNotify, UINT uiNotifyMsg, bool bSend, CEvent* pAbort)
    : m_pList(pList)
    , m_hNotify(hNotify)
    , m_uiNotifyMsg(uiNotifyMsg)
    , m_bSend(bSend)
    , m_pAbort(pAbort)
{
    const int iCount = m_pList->GetItemCount();
    // The vector gets its full size before any address is taken; growing it later would move the
    // records and leave the rows' pointers dangling.
    m_items.resize(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        item.iSubItem = iColumn;
        m_pList->GetItem(&item);
        TSortItem& record = m_items[static_cast<size_t>(i)];
        // The row's own data must be saved before SetItemData below overwrites it with the
        // record's address.
        record.dwItemData = static_cast<DWORD_PTR>(item.lParam);
        record.strText = std::move(item.sText);
        record.iImage = item.iImage;
        record.iRow = i;
        m_pList->SetItemData(i, reinterpret_cast<DWORD_PTR>(&record));
    }
}

CSortClass::~CSortClass()
{
    // The rows may stand in a new order by now, but each still points at its own record, so the
    // data follows its row.
    const int iCount = m_pList->GetItemCount();
    for (int i = 0; i < iCount; ++i) {
        const auto* pRecord = reinterpret_cast<const TSortItem*>(m_pList->GetItemData(i));
        if (pRecord != nullptr)
            m_pList->SetItemData(i, pRecord->dwItemData);
    }
}

void CSortClass::Sort(bool bAscending, int iSortType)
{
    m_iHighestRow = 0;
    // The parameters live on this stack frame, which is enough because SortItems returns only when
    // the sort is over.
    TSortParams params {bAscending, iSortType, this};
    m_pList->SortItems(&CSortClass::CompareItems, reinterpret_cast<LPARAM>(&params));
}

int CSortClass::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    auto& first = *reinterpret_cast<TSortItem*>(lParam1);
    auto& second = *reinterpret_cast<TSortItem*>(lParam2);
    const auto& params = *reinterpret_cast<const TSortParams*>(lParamSort);
    CSortClass& sorter = *params.pSorter;
    // A wait of 0 only polls the event, so an abort costs no delay and is noticed at the next
    // comparison.
    if (sorter.m_pAbort != nullptr && sorter.m_pAbort->Wait(0))
        return 0;
    if (params.iSortType < SortInt || params.iSortType > SortItemData)
        return 0;
    // Equal rows give 0 in both directions, so descending order does not reverse ties.
    int iResult = sorter.Compare(first, second, params.iSortType);
    if (!params.bAscending)
        iResult = -iResult;
    sorter.ReportProgress(second.iRow);
    return iResult;
}

int CSortClass::Compare(TSortItem& first, TSortItem& second, int iSortType) const
{
    const std::string& sA = first.strText;
    const std::string& sB = second.strText;
    switch (iSortType) {
    case SortInt:
        return Sign(LeadingNumber(sA), LeadingNumber(sB));
    case SortText:
        return Sign(CompareTextNoCase(sA, sB), 0);
    case SortDate: {
        // A sort compares the same row many times, so each record is parsed once. A failed parse
        // is remembered too, as an empty date.
        for (TSortItem* pItem : {&first, &second}) {
            if (!pItem->bDateParsed) {
                int64_t iMs = 0;
                pItem->date = ParseDateTime(pItem->strText, &iMs) ? std::optional<int64_t>(iMs) : std::nullopt;
                pItem->bDateParsed = true;
            }
        }
        // Text that holds no date compares equal to every row.
        return first.date.has_value() && second.date.has_value() ? Sign(*first.date, *second.date) : 0;
    }
    case SortDouble:
        return Sign(LeadingDecimal(sA), LeadingDecimal(sB));
    case SortWeekday:
        return Sign(Rank(first.strText, kWeekdays), Rank(second.strText, kWeekdays));
    case SortMonth:
        return Sign(Rank(first.strText, kMonths), Rank(second.strText, kMonths));
    case SortRange:
        return CompareRanges(sA, sB);
    case SortTailHead:
        return Sign(CompareTextNoCase(TailHeadKey(sA), TailHeadKey(sB)), 0);
    case SortTextImage: {
        // The image index decides only between rows whose texts are equal apart from case.
        const int iText = Sign(CompareTextNoCase(sA, sB), 0);
        return iText != 0 ? iText : Sign(first.iImage, second.iImage);
    }
    case SortIntImage: {
        const int iNumber = Sign(LeadingNumber(sA), LeadingNumber(sB));
        return iNumber != 0 ? iNumber : Sign(first.iImage, second.iImage);
    }
    case SortInt64:
        return Sign(LeadingNumber(sA), LeadingNumber(sB));
    case SortItemData:
        // The signed cast puts -1 before 0; as an unsigned value it would come last.
        return Sign(static_cast<intptr_t>(first.dwItemData), static_cast<intptr_t>(second.dwItemData));
    default:
        return 0;
    }
}

void CSortClass::ReportProgress(int iRow)
{
    // Only a row above the highest so far is reported. As the mark starts at 0, row 0 itself is
    // never reported.
    if (m_hNotify == kNoWindow || m_uiNotifyMsg == 0 || iRow <= m_iHighestRow)
        return;
    m_iHighestRow = iRow;
    if (m_bSend)
        SendNotifyMessage(m_hNotify, m_uiNotifyMsg, static_cast<WPARAM>(iRow), 0);
    else
        PostMessage(m_hNotify, m_uiNotifyMsg, static_cast<WPARAM>(iRow), 0);
}

} // namespace Zeq::Ng

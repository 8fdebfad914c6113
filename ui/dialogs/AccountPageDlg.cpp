/*
 * Maps the codes of call and click-to-call events to action numbers and keeps the latest notice
 * with its action in one shared page object. Both event setters look the code up in their own
 * table and then go through SetNotice, which replaces text and action together.
 */
#include "ui/dialogs/AccountPageDlg.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Zeq::Ng {

namespace {

struct TAction
{
    uint32_t uiEvent;
    int32_t iActionId;
};

// Not free of charge, balance too low, free time used, test time used,
// free trial calls used.
constexpr std::array<TAction, 5> kCallActions {{{17, 3}, {18, 4}, {19, 5}, {20, 6}, {22, 7}}};
constexpr std::array<TAction, 4> kClickToCallActions {{{12, 9}, {13, 10}, {14, 11}, {16, 12}}};

// A linear search by event code. Result 0 means no entry, so no table row may use 0 as its action.
// Code 16 gives 12 in the click-to-call table but 0 in the call table.
template<size_t N> int32_t Lookup(const std::array<TAction, N>& table, uint32_t uiEvent)
{
    const auto it = std::ranges::find(table, uiEvent, &TAction::uiEvent);
    return it != table.end() ? it->iActionId : 0;
}

} // namespace

CAccountPageDlg& CAccountPageDlg::GetInstance()
{
    static CAccountPageDlg page;
    return page;
}

int CAccountPageDlg::SetNotice(std::string sNotice, int32_t iActionId)
{
    m_sNotice = std::move(sNotice);
    m_iActionId = iActionId;
    return 0;
}

int CAccountPageDlg::SetNoticeForCallEvent(std::string sNotice, uint32_t uiCallEvent)
{
    return SetNotice(std::move(sNotice), ActionForCallEvent(uiCallEvent));
}

int CAccountPageDlg::SetNoticeForClickToCallEvent(std::string sNotice, uint32_t uiClickToCallEvent)
{
    return SetNotice(std::move(sNotice), ActionForClickToCallEvent(uiClickToCallEvent));
}

int32_t CAccountPageDlg::ActionForCallEvent(uint32_t uiCallEvent)
{
    return Lookup(kCallActions, uiCallEvent);
}

int32_t CAccountPageDlg::ActionForClickToCallEvent(uint32_t uiClickToCallEvent)
{
    return Lookup(kClickToCallActions, uiClickToCallEvent);
}

} // namespace Zeq::Ng

/*
 * Puts a contact list control into an owner window and gives tests the means to fill it, aim at
 * its rows and read what it reports. A test calls MakeList first, adds rows through the helpers,
 * which go straight to the list's model, and then calls Show to sort, lay out and paint. What the
 * list sends to its owner is decoded and kept in messages.
 */
#pragma once
// For the contact list's tests: a list in a window, an owner that keeps the
// messages it gets (their pointers live only during the call), and rows
// made in a line each.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "platform/TickSource.h"
#include "platform/ui/WindowRecord.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/ContactListCtrl.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

class CRecordingOwner : public Platform::CWnd
{
public:
    // uiMsg is the offset from WM_APP. Fields that a message does not carry keep their defaults.
    struct TMessage
    {
        Platform::UINT uiMsg = 0;
        std::string sUserName;
        int32_t iType = 0;
        std::string sText;
        int32_t iGroup = 0;
        int32_t iTarget = 0;
    };
    std::vector<TMessage> messages;

protected:
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override
    {
        using TRef = CContactListCtrl::TContactRef;
        const Platform::UINT uiApp = Platform::WM_APP;
        // Nine numbers starting at WM_APP belong to the list; the rest gets the normal window
        // handling.
        if (uiMsg < uiApp || uiMsg > uiApp + 8)
            return CWnd::WindowProc(uiMsg, wParam, lParam);
        TMessage message;
        message.uiMsg = uiMsg - uiApp;
        const auto ref = [&](uintptr_t uiPointer) {
            message.sUserName = reinterpret_cast<const TRef*>(uiPointer)->sUserName;
            message.iType = reinterpret_cast<const TRef*>(uiPointer)->iType;
        };
        switch (message.uiMsg) {
        case 0:
        case 1:
            ref(static_cast<uintptr_t>(lParam));
            break;
        case 2:
        case 3:
            message.sText = *reinterpret_cast<const std::string*>(wParam);
            ref(static_cast<uintptr_t>(lParam));
            break;
        // From here the reference to the contact comes in wParam and the value in lParam, the
        // other way round from messages 2 and 3.
        case 4:
            ref(wParam);
            message.sText = *reinterpret_cast<const std::string*>(lParam);
            break;
        case 5:
            ref(wParam);
            message.iTarget = *reinterpret_cast<const int32_t*>(lParam);
            break;
        case 7:
            message.iGroup = *reinterpret_cast<const int32_t*>(wParam);
            message.sText = *reinterpret_cast<const std::string*>(lParam);
            break;
        case 8:
            message.iGroup = *reinterpret_cast<const int32_t*>(wParam);
            message.iTarget = *reinterpret_cast<const int32_t*>(lParam);
            break;
        // Offset 6, which MakeList does not assign, would be recorded by its number alone.
        default:
            break;
        }
        messages.push_back(message);
        return 0;
    }
};

class ContactListFixture : public ::testing::Test
{
protected:
    using TItem = CContactListModel::TItem;

    // A failed ASSERT ends this helper but not the calling test.
    void MakeList(int iWidth, int iHeight)
    {
        ASSERT_TRUE(m_owner.CreateEx(0, "ZdTestWindow", "", Platform::WS_VISIBLE, Platform::RECT {0, 0, iWidth, iHeight},
            nullptr, 0));
        ASSERT_TRUE(m_list.Create(Platform::RECT {0, 0, iWidth, iHeight}, &m_owner, 1407));
        // The numbers follow the order of the target's fields, not their size: +7 stands before
        // +5. The cases in WindowProc depend on this assignment.
        m_list.SetMessageTarget(m_owner.m_hWnd,
            {Platform::WM_APP, Platform::WM_APP + 1, Platform::WM_APP + 2, Platform::WM_APP + 3, Platform::WM_APP + 4,
                Platform::WM_APP + 7, Platform::WM_APP + 5, Platform::WM_APP + 8});
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(LoadResourceBytes(203, TResourceId {2, ""}, bytes));
        Platform::CBitmap strip;
        strip.Attach(LoadBitmapFromMemory(bytes.data(), bytes.size()));
        m_paneImages.Create(16, 16, Platform::ILC_COLOR32 | Platform::ILC_MASK, 16, 16);
        // The strip is cut into 16 by 16 images, with magenta as the transparent colour.
        m_paneImages.Add(&strip, Platform::RGB(255, 0, 255));
        m_list.SetImageList(&m_paneImages);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Platform::WidgetOf(m_owner)));
    }
    void TearDown() override
    {
        // Destroys the windows while the fixture's members still exist, then lets pending events
        // run out before the next test.
        m_owner.DestroyWindow();
        Platform::PumpUntilIdle();
    }

    CContactListModel& Model() { return m_list.Model(); }
    TItem* Group(int32_t iId, std::string_view sName, bool bOpen = true)
    {
        return Model().AddGroup({-1, iId, std::string(sName), bOpen});
    }
    // The move puts the contact first in its group, so rows stand in reverse order of adding until
    // Show sorts them.
    TItem* Contact(std::string_view sName, int32_t iType = 1, int32_t iGroup = -1, int32_t iStatus = 1)
    {
        TItem* pItem = Model().AddContact({std::string(sName), iType, std::string(sName), "", "", "", ""});
        Model().MoveToGroup(pItem, iGroup);
        Model().SetStatus(pItem, iStatus);
        return pItem;
    }
    // Fills the given slots with distinct texts: slot 7 gets "030 555 07".
    void Numbers(TItem* pItem, const std::vector<int>& indexes)
    {
        for (const int i : indexes)
            Model().SetNumber(pItem, i, "030 555 0" + std::to_string(i), 3);
    }
    // Sorts, lays the list out anew and paints.
    void Show()
    {
        Model().Sort(0);
        m_list.Refresh();
        Platform::PumpUntilIdle();
    }
    QWidget* ListWidget() { return Platform::WidgetOf(m_list); }
    // A point inside the row, measured from its top left corner. It depends on the current layout,
    // so call Show after changing rows.
    QPoint At(const TItem* pItem, int dx = 40, int dy = 9)
    {
        const Platform::RECT rect = m_list.GetItemRect(pItem);
        return QPoint(rect.left + dx, rect.top + dy);
    }

    // Before the list, which loads its images when it is made.
    bool m_bResources = (Resources::InstallClientResources(), true);
    // Declared before the list, so the test clock is in place when the list is constructed and
    // outlives it.
    Platform::CTestTickSource m_clock {1000};
    Platform::CScopedTickSource m_useClock {m_clock};
    CRecordingOwner m_owner;
    CContactListCtrl m_list;
    Platform::CImageList m_paneImages;
};

} // namespace Zeq::Ng

/*
 * Checks the services as windows see them: through the interface pointer that is set while the
 * installer object lives, and null again afterwards. Real hidden windows, a fake screen and the
 * settings store take part, so the fixture installs the resources beforehand and clears up what
 * the test leaves behind.
 */
#include "ui/app/base/ApplicationServices.h"

#include <gtest/gtest.h>

#include "desktop/shell/MainDlg.h"
#include "desktop/translation/Translator.h"
#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/FakeScreen.h"
#include "platform/ui/testing/TestWindows.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "ui/app/base/LocaleInfo.h"
#include "ui/app/base/WindowPositions.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

using namespace Platform;

class CCommaLocale : public ILocaleInfo
{
public:
    TLocaleNumberFormat GetNumberFormat() const override { return {}; }
    // A semicolon differs from the comma used as fallback, so the test can tell the two apart.
    std::string GetListSeparator() const override { return ";"; }
};

class ApplicationServicesTest : public ::testing::Test
{
protected:
    void SetUp() override { Zeq::Resources::InstallClientResources(); }
    void TearDown() override
    {
        // Lets pending window messages finish while the translator and the resources are still in
        // place.
        PumpUntilIdle();
        GetTranslator().Clear();
        SetResourceTables(nullptr);
        CRegistryKey app;
        // Removes the positions that the test saved, so that a later run starts without them.
        if (app.OpenAppKey())
            app.DeleteSubKey(kWindowPositionsSection);
    }
    // Declared before m_useClock, which refers to it and is destroyed first.
    CTestTickSource m_clock {1000};
    CScopedTickSource m_useClock {m_clock};
};

TEST_F(ApplicationServicesTest, TheWindowsReachTheApplicationsFunctionsWhileInstalled)
{
    CMainDlg owner(nullptr);
    ASSERT_TRUE(owner.CreateHidden());
    CApplicationServices services(&owner);
    {
        const CInstalledApplicationServices installed(services);
        ASSERT_EQ(GetApplicationServices(), &services);
        IApplicationServices& app = *GetApplicationServices();

        CWnd dialog;
        ASSERT_TRUE(dialog.CreateEx(0, "ZdTestWindow", "Options", 0, RECT {40, 50, 340, 250}, nullptr, 0));
        app.SetDialogIcons(dialog);
        EXPECT_NE(dialog.GetIcon(true), nullptr);
        EXPECT_EQ(dialog.GetIcon(true), owner.GetIcon(true));
        EXPECT_EQ(dialog.GetIcon(false), owner.GetIcon(false));

        CScopedFakeScreen screen;
        app.SaveWindowPosition(&dialog, "Options", true);
        // Moves the window away, so that the old rectangle can come back through the restore
        // alone.
        dialog.MoveWindow(RECT {0, 0, 10, 10});
        ASSERT_TRUE(app.RestoreWindowPosition(&dialog, "Options", true));
        EXPECT_EQ(WindowRect(dialog), (RECT {40, 50, 340, 250}));
        dialog.DestroyWindow();

        CCommaLocale locale;
        SetLocaleInfo(&locale);
        EXPECT_EQ(app.GetLocaleListSeparator(), ";");
        // The locale object is about to end with this block.
        SetLocaleInfo(nullptr);
    }
    // The installer's destructor has run at the end of the block.
    EXPECT_EQ(GetApplicationServices(), nullptr);

    // Without the owner dialog a dialog keeps its own icons.
    CApplicationServices bare;
    CWnd dialog;
    ASSERT_TRUE(dialog.CreateEx(0, "ZdTestWindow", "About", 0, RECT {0, 0, 100, 100}, nullptr, 0));
    bare.SetDialogIcons(dialog);
    EXPECT_EQ(dialog.GetIcon(true), nullptr);
    dialog.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace
} // namespace Zeq::Ng

// The built-in skin describes every id the program's windows register,
// each by the element its record's kind needs, but the main window's own
// window buttons: the window manager's frame is the window's one frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/ClientResources.h"
#include "ui/skin/SkinDocument.h"

namespace Zeq::Ng {
namespace {

// One element path and the ids that must be found under exactly that path.
struct TIdGroup
{
    const char* pszPath;
    std::vector<std::string> ids;
};

// The table of ids by dialog and element, as the layout format gives it.
const TIdGroup kIds[] = {
    {"skin/view/view", {"Start", "contacts", "numpad", "DirectCall", "Sms", "CallList", "ActiveCalls"}},
    {"skin/view/button",
        {"Profile", "AddContact", "Chat", "SpeakerPhone", "Search", "buycredit",
            "offhook.directcall", "offhook", "onhook", "button.size", "options", "liveupdate", "show.start",
            "show.contacts", "show.dialpad", "show.directcall", "show.sms", "show.calllist", "show.activecalls"}},
    {"skin/view/combobox", {"infocombo"}},
    {"skin/view/text", {"credits", "freedays"}},
    {"skin/view/hyperlink", {"link.addcredits", "link.todo", "link.changes"}},
    {"skin/view/slider", {"volume", "recording"}},
    {"skin/view/ctrl", {"TaskBarWnd", "TaskBarWnd.Answer", "TaskBarWnd.Hangup", "TaskBarWnd.Call"}},
    {"skin/view/view/list", {"ActiveCallList", "contactlist", "CallList1"}},
    {"skin/view/view/progress", {"MicLevel", "SpeakerLevel"}},
    {"skin/view/view/slider", {"ActiveCalls.Volume"}},
    {"skin/view/view/html", {"tip"}},
    {"skin/view/view/static",
        {"directcall.info", "directcall.st_anr", "directcall.st_bnr", "numpad.info", "sms.st_callerid",
            "sms.st_recipient", "sms.st_text", "sms.st_timetosend", "sms.st_now", "sms.st_later"}},
    {"skin/view/view/comboboxv2", {"directcall.cb_callerid", "sms.cb_callerid"}},
    {"skin/view/view/textbox", {"directcall.tb_bnr", "sms.tb_recipient"}},
    {"skin/view/view/button",
        {"directcall.phonebook", "directcall.call", "directcall.help", "numpad.0", "numpad.1", "numpad.2",
            "numpad.3", "numpad.4", "numpad.5", "numpad.6", "numpad.7", "numpad.8", "numpad.9", "numpad.asterisk",
            "numpad.hash", "sms.add", "sms.send"}},
    {"skin/view/view/staticv2", {"sms.st_charsleft", "sms.st_currenttime"}},
    {"skin/view/view/textboxw", {"sms.tb_text"}},
    {"skin/view/view/radio", {"sms.rb_now", "sms.rb_later"}},
    {"skin/view/view/datetime", {"sms.dt_date", "sms.dt_time"}},
};

// Looks each id up under its own path, so an id that the skin describes by another kind of element
// fails just like a missing one.
TEST(BuiltInSkinTest, EveryRegisteredIdIsDescribedByItsElement)
{
    Resources::InstallClientResources();
    SkinDocument document;
    ASSERT_TRUE(document.Load());
    for (const TIdGroup& group : kIds) {
        for (const std::string& sId : group.ids) {
            // The windows compare ids in lower case; the skin may spell them
            // so (the call list's owner queries "activecalllist").
            std::string sLower = sId;
            // Folds ASCII letters only and leaves digits and dots alone: "CallList1" becomes
            // "calllist1".
            for (char& c : sLower)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // Reading the "id" attribute serves as the test for existence; the value itself is not
            // looked at.
            std::string sValue;
            // Either spelling is enough. The message names the path and the id as the table spells
            // it.
            EXPECT_TRUE(document.GetAttribute(group.pszPath, sId, "id", sValue)
                || document.GetAttribute(group.pszPath, sLower, "id", sValue))
                << group.pszPath << " " << sId;
        }
    }
    // The banner: a browser 320 x 60 at the bottom of the main window.
    std::string sValue;
    // Attributes come back as text, so the sizes are compared as strings and the top as its
    // unevaluated expression.
    EXPECT_TRUE(document.GetAttribute("skin/view/browser", "banner", "width", sValue));
    EXPECT_EQ(sValue, "320");
    EXPECT_TRUE(document.GetAttribute("skin/view/browser", "banner", "height", sValue));
    EXPECT_EQ(sValue, "60");
    EXPECT_TRUE(document.GetAttribute("skin/view/browser", "banner", "top", sValue));
    EXPECT_EQ(sValue, "B-62");
}

// Two halves of one rule: the main view asks for a caption, and it describes no close, minimize or
// maximize button of its own. Adding one of these ids to the skin's view buttons would break the
// rule.
TEST(BuiltInSkinTest, TheMainViewHasOneFrameTheWindowManagers)
{
    Resources::InstallClientResources();
    SkinDocument document;
    ASSERT_TRUE(document.Load());
    // Starts as false so that the second check passes only if the query really wrote true.
    bool bCaption = false;
    EXPECT_TRUE(document.GetBool("skin/view", "MainView", "caption", bCaption));
    EXPECT_TRUE(bCaption);
    for (const char* pszId : {"close", "minimize", "maximize"}) {
        std::string sValue;
        EXPECT_FALSE(document.GetAttribute("skin/view/button", pszId, "id", sValue)) << pszId;
    }
}

// Samples a few buttons for their three pictures, then repeats queries for sizes, flags and
// colours to see that they are answered.
TEST(BuiltInSkinTest, ButtonsHaveTheirThreePicturesAndTheDirectQueriesAnswer)
{
    Resources::InstallClientResources();
    SkinDocument document;
    ASSERT_TRUE(document.Load());
    for (const char* pszPath : {"skin/view/button", "skin/view/view/button"}) {
        // By the table above, the first three ids belong to buttons directly in a view and the
        // last three to buttons one level deeper. Each is tried under both paths, so half of the
        // pairs are expected to find nothing.
        for (const char* pszId : {"Profile", "offhook", "show.sms", "numpad.5", "sms.send", "directcall.call"}) {
            std::string sName;
            // A pair without a normal picture is skipped, such as "Profile" under
            // "skin/view/view/button". Once a normal picture is there, the other two states become
            // compulsory.
            if (!document.GetAttribute(pszPath, pszId, "normal", sName))
                continue;
            for (const char* pszState : {"normal", "pressed", "disabled"}) {
                // An ASSERT, because sName is reused: after a failed query the load below could be
                // handed the name of the state before.
                ASSERT_TRUE(document.GetAttribute(pszPath, pszId, pszState, sName)) << pszId << " " << pszState;
                EXPECT_TRUE(document.LoadSkinImage(sName, nullptr)) << sName;
            }
        }
    }
    // From here on only the success of each query counts; the values read are not compared.
    int iValue = 0;
    for (const char* pszName : {"smallx", "smally", "largex", "largey"})
        EXPECT_TRUE(document.GetInt("skin/view/button", "button.size", pszName, iValue)) << pszName;
    bool bValue = false;
    EXPECT_TRUE(document.GetBool("skin/view/button", "button.size", "autohide", bValue));
    EXPECT_TRUE(document.GetBool("skin/view/button", "show.activecalls", "autohide", bValue));
    Platform::COLORREF colour = 0;
    // The second list is asked for in lower case with no second try, unlike in the first test, so
    // the query must succeed with this very spelling.
    for (const char* pszList : {"contactlist", "activecalllist"})
        for (const char* pszName : {"bkcolor", "bkcolor1", "bkcolor2"})
            EXPECT_TRUE(document.GetColor("skin/view/view/list", pszList, pszName, colour)) << pszList;
}

} // namespace
} // namespace Zeq::Ng

#pragma once
// What the contact profile dialog shows for one contact, free of any window:
// caption, title, presence, the rows with their values and the links, and
// the layout that closes the gaps of hidden rows. The dialog (ProfileDlg.h)
// puts it on its controls. Texts come from the installed string table; any
// thread.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "client/stores/Contact.h"

namespace Zeq::Ng {

// The presence text (in parentheses) and the index of its icon in the
// presence image list.
struct TProfilePresence
{
    std::string sText;
    int iIcon = 0;
    bool operator==(const TProfilePresence&) const = default;
};

// A status value and whether any of the contact's three reach flags is set;
// the text is the bare one, without parentheses.
TProfilePresence ProfilePresenceOf(int32_t iStatus, bool bFlagged);

// Whole years from the birth date to today; a birthday later this month (or
// in a later month) is not yet reached. today is a local date (tm_year since
// 1900, tm_mon 0-11).
int AgeOn(const TBirthDate& birth, const std::tm& today);

// The local date now.
std::tm LocalToday();

// City, state or province and the country's English name, joined by ", ";
// country 0 and 0xFFFF name none.
std::string LocationText(const TContact& contact);

// Web addresses that may become a link: http and https only.
bool IsWebLink(std::string_view sUrl);

struct TProfileRow
{
    bool bShown = false;
    std::string sLabel; // only the number rows change theirs
    std::string sValue;
};

struct TProfileContent
{
    // The rows, in the order of the layout.
    enum ERow {
        kBirthDate,
        kAge,
        kGender,
        kCompany,
        kLanguage,
        kLocation,
        kVoip,
        kNumber0,
        kHomepage = kNumber0 + TContact::kNumberSlots,
        kRowCount
    };

    std::string sCaption;
    std::string sTitle; // with its leading space
    std::string sUserNameLine;
    TProfilePresence presence;
    std::array<TProfileRow, kRowCount> rows;
    // The homepage's link target; empty where its text stays plain.
    std::string sHomepageUrl;
    // The VoIP-in number as stored, what its link calls.
    std::string sVoipNumber;
};

// Fills the content for the contact on the local date today.
TProfileContent MakeProfileContent(const TContact& contact, const std::tm& today);

// One row or group of controls the layout moves: its template top and
// height, and whether it shows.
struct TProfileLayoutItem
{
    int iTop = 0;
    int iHeight = 0;
    bool bShown = false;
};

// Tops of the shown items, stacked from yStart with a gap of 5; the first
// item (the top separator) keeps its place. The client height that follows
// is the last bottom plus 10, with a further 10 and the button's height
// when the add button shows.
struct TProfileLayout
{
    std::vector<int> tops; // per item; the template top for hidden ones
    int iButtonTop = 0;
    int iClientHeight = 0;
};

TProfileLayout LayoutProfile(int iStart, const std::vector<TProfileLayoutItem>& items, bool bAddButton,
    int iButtonHeight);

} // namespace Zeq::Ng

/*
 * Holds the texts shown to the user in one process-wide table and looks them up by number. The
 * English rows are built once and stay as they are; a separate copy of them starts out as the
 * installed table, which InstallStringTable replaces as a whole. LoadTranslatedString reads the
 * installed table, and FormatTranslatedString in the header hands its result to FormatText. Both
 * functions that touch the installed table take g_tableLock first, so a lookup during a language
 * change sees the old table or the new one, not a mix. There is no fallback to English for an id
 * that the new table lacks.
 */
#include "client/kernel/TranslatedStrings.h"

#include <mutex>

namespace Zeq::Ng {

namespace {

// Guards the table that InstalledTable returns; the English table needs no lock, as it is const
// once built. The mutex is not recursive, so code that holds it must not call InstallStringTable
// or LoadTranslatedString, which would lock it again on the same thread. Its constructor is
// constexpr, so it is ready even for a lookup made while other global objects are still being set
// up.
std::mutex g_tableLock;

// Gives out the one changeable table by reference and does not lock, so the caller has to hold
// g_tableLock for as long as it uses the reference. With the lock outside, a single hold covers
// both fetching the table and searching or replacing it.
TStringTable& InstalledTable()
{
    // Copied at the first call, so a lookup before any InstallStringTable already finds English.
    // If InstallStringTable makes the first call, the copy is made and replaced at once. It has to
    // be a copy and not a reference: the const original stays whole and can be installed again, as
    // the test fixture does.
    static TStringTable table = GetEnglishStringTable();
    return table;
}

} // namespace

// The first call builds the table, once even when several threads arrive together, and later calls
// just return it. It takes no lock of its own, which lets InstalledTable call it while g_tableLock
// is held. Texts come back character for character, so spaces at the edges count: 602 begins with
// one and 1791 ends with one. Equal wording under two ids, such as "Connecting..." at 337 and 426,
// is two separate rows, and changing one leaves the other as it is.
const TStringTable& GetEnglishStringTable()
{
    // FormatText hands out arguments from left to right and knows no numbered directives, so a
    // translation has to keep the order of the English row: 643 takes a number and then a text,
    // 741 a text and then a number. A literal percent sign in a text that gets formatted is
    // written %%. The map sorts by id, so the place of a row has no effect, but a repeated id
    // would keep just one of its rows without an error. Ids 323, 393, 466 and 885 have constants
    // in the header, so their rows must stay.
    static const TStringTable table = {
        {191, "Today"},
        {192, "Yesterday"},
        {196, "This call is FREE!"},
        {278, "Original text"},
        {279, "Translated text"},
        {282, "Sunday"},
        {283, "Monday"},
        {284, "Tuesday"},
        {285, "Wednesday"},
        {286, "Thursday"},
        {287, "Friday"},
        {288, "Saturday"},
        {296, "The application crashed due to an unexpected event.\r\nThe development team would like to have some additional information. By pressing the 'Send information button' detailed process information will be sent to us. The datasize is limited to 200kB.\r\n\r\nWe honor your privacy so no confidential data will be sent during this process."},
        {305, "Missing encryption key"},
        {307, "You have missed a call from %s."},
        {323, "Connection failure, no internet connection available"},
        {334, "You have exceeded the fair use policy"},
        {337, "Connecting..."},
        {338, "Connected"},
        {339, "A-side dialing..."},
        {376, "connection fee:"},
        {383, "Minute"},
        {393, "Connection failure, check your internet connection/firewall"},
        {410, "<New Language>"},
        {412, "The timelimit of this call has been reached. Buy credit and make unlimited calls!"},
        {413, "Sorry, this destination is not free. Please buy credit and call again"},
        {414, "The number you dialed is invalid"},
        {415, "Sorry, you do not have enough credit to complete this call. <a href=\"%s\">Go to your accountpage to buy credit!</a>"},
        {416, "Due to an unknown error this client ended the call"},
        {426, "Connecting..."},
        {427, "Dialing..."},
        {428, "Incoming call..."},
        {429, "Ringing..."},
        {430, "Connected"},
        {431, "On hold"},
        {432, "Other party held the call"},
        {433, "Call on hold by both parties"},
        {434, "Disconnecting..."},
        {435, "Call ended"},
        {466, "Connection failure, unable to get a valid server address"},
        {492, "You have received contacts"},
        {494, "There is a problem with your account, please go to your account page."},
        {504, "The other party ended the call due to an unknown error"},
        {505, "Due to an unknown error the call was ended"},
        {506, "You ended the call"},
        {507, "The other party ended the call"},
        {508, "The call was ended"},
        {509, "You were busy with another call"},
        {510, "The other party was busy"},
        {511, "The other party did not answer your call"},
        {512, "You missed this call"},
        {513, "Sorry, a local network problem ended this call"},
        {514, "Sorry, a remote network problem ended this call"},
        {515, "Sorry, a network problem ended this call"},
        {516, "Sorry, you are not allowed to make this call"},
        {517, "The call failed due to sound device problems at the other party"},
        {518, "The call failed due to sound device problems on this computer"},
        {519, "The call failed due to sound device problems"},
        {520, "The other party logged off"},
        {521, "The call was ended because you logged off"},
        {522, "The call was ended due to a logoff"},
        {523, "The other party ended the client"},
        {524, "The call was ended because you exited the client"},
        {525, "The call was ended because the client was exited"},
        {526, "The other party rejected the call"},
        {527, "You rejected the call"},
        {528, "The other party experienced a system error"},
        {529, "The call was ended due to a system error"},
        {530, "A system error ended this call"},
        {531, "The other party experienced a cryptographic error"},
        {532, "The call was ended due to a cryptographic error"},
        {533, "A cryptographic error ended this call"},
        {536, "Sorry, no media data received"},
        {537, "Sorry, no data received from the other party"},
        {538, "Sorry, the other party was unable to receive data"},
        {542, "The person you want to call is not logged on"},
        {543, "The person you want to call does not exist"},
        {565, "The maximum free calls has been reached"},
        {589, "The call was answered on another line. (local)"},
        {590, "This forwarded call was answered on another line"},
        {591, "The call was answered on another line."},
        {602, " (fair use policy exceeded)"},
        {606, "Sorry, the other party is not able to receive computer-to-computer calls"},
        {610, "Sorry, you are not able to make computer-to-computer calls"},
        {611, "Sorry, computer-to-computer calls are impossible"},
        {612, "A-side ringing... (pick up your phone !)"},
        {613, "A-side connected"},
        {614, "B-side dialing..."},
        {615, "B-side ringing..."},
        {616, "Call ended"},
        {643, "Unable to modify this contact.\r\nError %d %s"},
        {644, "Unable to modify the contact, the name is invalid."},
        {645, "Unable to modify the contact, the name already exists."},
        {651, "The maximum recording time was reached"},
        {666, "Unable to modify the group, the name is invalid."},
        {667, "Unable to modify this group.\r\nError %d %s"},
        {674, "You have reached the maximum group depth.\r\nNo more subgroups can be added to this group."},
        {676, "The selected group is not empty.\r\nMove / delete all subitems in order to delete this group."},
        {735, "When a call is active, this control will display how 'strong' your internet connection is.\r\nThe better the connection, the better your voip experience will be."},
        {736, "Your internet connection is currently very poor. Check our website to find out how you can enhance this.\r\nYou will probably not be able to have a normal voip conversation at this moment."},
        {737, "Your internet connection is currently poor. Check our website to find out how you can enhance this.\r\nYou will probably not be able to have a normal voip conversation at this moment."},
        {738, "Your internet connection is fair.\r\nYou might experience some hiccups in your voip conversations, but overall a decent conversation should be no problem."},
        {739, "Your internet connection is good.\r\nYou will have no problems having a good voip conversation."},
        {740, "Your internet connection is excellent!\r\nVoip conversations should sound like the other person is in the same room."},
        {741, "<a href=\"%s/qualitycontrol/?quality=%d\">More info...</a>"},
        {747, "Sorry, your profile could not be updated."},
        {749, "per call"},
        {760, "The call was still in progress when client logged off."},
        {801, "The other party ended the call with SIP error %d"},
        {861, "%s would have charged %s"},
        {862, "(disclaimer)"},
        {885, "presentation restricted"},
        {887, "Phone to phone calls are not supported"},
        {926, "Resend"},
        {927, "I've already received a code"},
        {934, "Sorry, your voip provider is out of credits. Contact your voip provider to solve this problem."},
        {947, "Help"},
        {996, "This phone number cannot be called."},
        {1009, "The call has been answered at another place."},
        {1138, "The phone number %s was successfully verified! Press FINISH to proceed."},
        {1139, "An unknown server error occured while trying to validate your phone number. Please try again later. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 2)."},
        {1140, "An error occured while trying to verify your phone number. Please try again using a different phone number (Error 100)."},
        {1141, "An error occured while trying to verify your phone number. Please try again using a different phone number (Error 101)."},
        {1142, "The number you tried to verify is not allowed because this is not a normal fixed or mobile phone number but a special tariff number. Please try again using a different phone number (Error 102)."},
        {1143, "The number you tried to verify is not valid. Check the length of the number and the make sure you use the international format when you enter it (Error 103)."},
        {1144, "You have exceeded the maximum number of verification requests. Please wait for 24 hours and try again. We are sorry for the inconvenience (Error 104)."},
        {1145, "You have exceeded the maximum number of verification requests. Please wait for 24 hours and try again. We are sorry for the inconvenience (Error 105)."},
        {1146, "The phone number you are trying to verify is already being verified at this moment. Please try again in a few minutes. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 106)."},
        {1147, "An error occured while trying to verify your phone number. Please try again using a different phone number (Error 107)."},
        {1148, "An error occured while trying to verify your phone number. Please try again using a different phone number (Error 108)."},
        {1149, "The phone number you tried to verify is not valid. Check the length of the number and the make sure you use the international format when you enter it. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 1000)."},
        {1150, "The verification service called the number you entered. After establishing a connection, the call was disconnected before entering the verification code. Please try again by clicking the redial button. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 1002)."},
        {1151, "The verification service called the number you entered. There was no answer. Please try again by clicking the redial button . If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 1003)."},
        {1152, "The verification service called the number you entered. The phone was busy. Please try again by clicking the redial button . If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 1004)."},
        {1153, "The number you are trying to verify is not a mobile number according to our information. Please check the number and try again. If you are sure the number is a valid mobile phone number contact customer service via the Contact option on the website and mention the following error code (Error 10000)."},
        {1154, "We are very sorry but this phone number can not be verified at the moment. Please try another phone number (Error 100001)."},
        {1155, "Sorry the verificaton code entered is not valid. Please check the code and try again. If this problem persists please contact customer service via the Contact option on the website and mention the following error code (Error 100000)."},
        {1156, "An unknown error occured while trying to validate your phone number. Please try again later. If this problem persists, contact customer service via the Contact option on the website and mention the following error code (Error 0)."},
        {1157, "Validating code..."},
        {1158, "Calling... phone number %s"},
        {1159, "Couldn't call phone number %s"},
        {1160, "Sending text message (SMS)... to phone number %s"},
        {1162, "Verification code successfully sent!"},
        {1163, "Call ended."},
        {1541, "Redial"},
        {1673, "Resend"},
        {1764, "Verify by text message (SMS)"},
        {1765, "Verify by phone call"},
        {1767, "Already have a verification code"},
        {1789, "Within"},
        {1790, "second(s) you should receive the text message (SMS)."},
        {1791, "Please be patient and do not close this wizard. "},
    };
    // The reference is const and lives as long as the program's statics. Passing it to
    // InstallStringTable copies the rows, so replacing the installed table cannot alter these.
    return table;
}

// Takes the table by value, so copying the rows is finished before the lock is taken and lookups
// wait only for the move. A caller that no longer needs its table can move it in and save the
// copy. Old rows are dropped, not merged: after a table with just row 307 is installed, looking up
// 323 gives an empty text.
void InstallStringTable(TStringTable table)
{
    std::lock_guard lock(g_tableLock);
    // Assigns into the same static object, so the reference from InstalledTable stays good while
    // references to the old rows do not. No such reference may be kept after unlocking.
    InstalledTable() = std::move(table);
}

// Returns a copy, because a reference into the table would dangle once another thread installs a
// new one. The copy is complete before the lock is released, since the return value is built
// before the local lock object is destroyed. Formatting then works on that copy, outside the lock.
std::string LoadTranslatedString(uint32_t uiId)
{
    std::lock_guard lock(g_tableLock);
    const TStringTable& table = InstalledTable();
    // Uses find and not operator[], which would add an empty row for an unknown id.
    auto it = table.find(uiId);
    // A missing row and a row with an empty text look the same to the caller. Formatting keeps it
    // empty whatever the arguments: id 1 with the argument 5 gives "".
    return it == table.end() ? std::string() : it->second;
}

} // namespace Zeq::Ng

/*
 * Checks the vCard record byte for byte inside an encoded message, and the dialog by pressing its
 * buttons while it runs modally.
 */
#include "ui/contacts/SmsVcardDlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include "client/stores/Contact.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using SmsVcardDlgBytes = std::vector<uint8_t>;

// One text of the card as the codec writes it: 16-bit big-endian length
// counting the closing zero, the characters, the zero.
void AppendText(SmsVcardDlgBytes& bytes, const std::string& sText)
{
    // The closing zero counts, so "ACME" is written with length 5 and an empty text with length 1.
    const size_t uiLength = sText.size() + 1;
    bytes.push_back(static_cast<uint8_t>(uiLength >> 8));
    bytes.push_back(static_cast<uint8_t>(uiLength));
    bytes.insert(bytes.end(), sText.begin(), sText.end());
    bytes.push_back(0);
}

TEST(SmsVcardCard, RecordBytesCarryNameCompanyNumbersMailWebAndStreet)
{
    TContact anna;
    anna.Reset();
    anna.kind = TContact::kPhone;
    anna.userName = "Anna Smith";
    anna.firstName = "Anna";
    anna.lastName = "Smith";
    anna.company = "ACME";
    anna.numberTypes = {3, 1, 2, 4, 5};
    anna.numbers = {"+4930123", "", "+49170", "", ""};
    anna.phoneNrInfoNumbers[0] = "+4989999"; // the second set is not carried
    anna.email = "a@b.de";
    anna.homePage = "www.x.de";
    anna.street = "Main St 1";
    anna.city = "Berlin";

    CVoipSignalingMessageV2 message;
    message.HasSmsVcardV1 = true;
    message.SmsVcardV1 = CSmsVcardDlg::MakeCard(anna);
    ASSERT_TRUE(message.Encode());
    // Type 150, value length 36 + 58 characters.
    SmsVcardDlgBytes expected {0x00, 0x96, 0x00, 0x5E, 0x00, 0x12, 'A', 'n', 'n', 'a', ' ', 'S', 'm', 'i', 't', 'h', ' ', '(',
        'A', 'C', 'M', 'E', ')', 0x00, 0x00, 0x01, 0x00};
    // Slots 2 to 11 of the card. With the two texts above that makes twelve, each costing two
    // length bytes and a zero, which is the 36 in the value length.
    for (const char* pszText : {"ACME", "+4930123", "", "+49170", "", "", "a@b.de", "www.x.de", "Main St 1", ""})
        AppendText(expected, pszText);
    const uint8_t* pData = message.GetEncodedData();
    const SmsVcardDlgBytes bytes(pData, pData + message.GetEncodedLength());
    // The record is searched for because the encoded message may hold other elements around it.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());

    // Without name parts the card names the user.
    TContact bare;
    // With no name parts the description falls back to the user name, stripped of the commas and
    // spaces around it.
    bare.Reset();
    bare.userName = " ,bob, ";
    EXPECT_EQ(CSmsVcardDlg::MakeCard(bare).aTexts[0], "bob");
}

TEST(SmsVcardDlg, SendHandsBackTheNumberAsTypedAndCancelNothing)
{
    Resources::InstallClientResources();
    struct Case
    {
        UINT uiButton;
        INT_PTR iResult;
        const char* pszNumber;
    };
    for (const Case& c : {Case {IDOK, IDOK, " +49 30 1234 x"}, Case {IDCANCEL, IDCANCEL, ""}}) {
        CSmsVcardDlg dialog(nullptr);
        // DoModal blocks until the dialog closes, so the typing and the click are queued
        // beforehand and run inside its message loop.
        QTimer::singleShot(0, [&] {
            if (dialog.GetSafeHwnd() == kNoWindow)
                return;
            // Typed in both cases: after Cancel m_sNumber must still be empty, which shows that
            // the text is copied on OK alone.
            dialog.SetDlgItemText(CSmsVcardDlg::kNumberId, " +49 30 1234 x");
            dialog.SendMessage(WM_COMMAND, c.uiButton, 0);
        });
        EXPECT_EQ(dialog.DoModal(), c.iResult);
        EXPECT_EQ(dialog.m_sNumber, c.pszNumber);
    }
    SetResourceTables(nullptr);
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng

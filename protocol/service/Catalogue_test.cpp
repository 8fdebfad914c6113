// One check over every message class of the catalogue, against its schema
// written out below by hand: the IEs in wire order, their wire names (and so
// their identifiers, computed here with OpenSSL's MD5), their members' kinds
// and printed names, presence-only IEs, and the retention of unknown IEs.
#include "framework/messaging/TestBytes.h"
#include "protocol/service/CallControlMessage.h"
#include "protocol/service/ChatMessage.h"
#include "protocol/service/ConnectionServerMessage.h"
#include "protocol/service/DulvPortalMessage.h"
#include "protocol/service/GsmProxyMessage.h"
#include "protocol/service/LocationMessage.h"
#include "protocol/service/Phone2PhoneMessage.h"
#include "protocol/service/SmsMessage.h"
#include "protocol/service/UserAccountMessage.h"
#include "protocol/service/UserNotificationClientMessage.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationServerV2Message.h"
#include "protocol/service/ZeriDarevoAndConnectionServerMessage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Zeq::Ng::Messaging::CMessage;
using Zeq::Ng::Messaging::Testing::Bytes;
using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::Hex;
using Zeq::Ng::Messaging::Testing::HexOf;

// Turns rows of a schema table into wire bytes and expected dump lines, then makes the real
// message classes decode, copy, encode and print them. A member's EKind drives both sides:
// ValueHex gives its bytes and LabelEnd the text after its label, so a new kind has to be added to
// both. MemberListHex, IERecordHex and RecordHex wrap the values into complete records, and
// DumpLines builds the matching text. Catalogue() holds the table, and the parameterised fixture
// runs each test once per row. The tests share that constant table and create their messages
// afresh.
enum class EKind {
    String,
    Int,
    Int64,
    Bool,
    Byte,
    Enum,
    Binary,
    Date,
    DateTime,
    IPAddress,
    Decimal,
    Message,
    FieldArray
};

// One value inside an IE. The label is compared as text together with what LabelEnd adds, so the
// padding blanks in the table count: "Success    " with a Bool becomes "Success    = " in the
// expected line.
struct TMember
{
    std::string sLabel; // the printed name, or the type name of an unnamed member
    // The kind has to match the size of the field on the wire. Int for an eight-byte field, for
    // instance, would supply four bytes too few and make the members after it start at the wrong
    // place.
    EKind eKind;
};

// One IE of a message. An empty member list with bArray false stands for presence alone. With
// bArray true, the record gains a count and an element length, and the dump gains a heading for
// the element, so the flag affects IERecordHex and DumpLines alike.
struct TIESchema
{
    // Used twice: IdHex hashes it into the identifier, and DumpLines prints it as the heading. A
    // single changed letter therefore alters both the bytes that are sent and the text that is
    // expected.
    std::string sWire;
    std::vector<TMember> members; // empty: presence only
    bool bArray = false; // an IE array of elements with these members
};

// One row of the table, free of the concrete message type so that different classes fit in one
// vector. Schema<M> fills the two functions for the same M, and they must stay paired, because
// assign casts both of its arguments to that class.
struct TMessageSchema
{
    std::string sClass;
    // Returns a new object on each call, so no test sees the IEs that another one decoded.
    std::function<std::unique_ptr<CMessage>()> make;
    std::function<void(CMessage&, const CMessage&)> assign; // the message class's own assignment
    // Needs at least one entry, since the test for unknown IEs takes front() and back(). The order
    // of the entries is the order in which the encoder must send them.
    std::vector<TIESchema> ies;
};

// Forms an identifier from the first eight of MD5's sixteen bytes, written as sixteen hex digits.
// The hash covers the characters of the name alone, without a closing zero byte.
std::string IdHex(const std::string& sWire)
{
    // EVP_MAX_MD_SIZE is room for the longest digest OpenSSL's EVP functions produce, so the
    // buffer is large enough whatever digest is chosen. The length is received because the call
    // offers it, but the cut at eight bytes does not depend on it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(sWire.data(), sWire.size(), digest, &length, EVP_md5(), nullptr);
    return Hex(digest, 8);
}

// Writes a length as four bytes, highest first. Shifting makes the result independent of the byte
// order of the machine: 300 is 0x12c and becomes 00 00 01 2c. Each cast keeps the lowest eight
// bits, so a length must fit in 32 bits; the records built here are far shorter.
std::string LengthHex(size_t uiLength)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(uiLength >> 24), static_cast<uint8_t>(uiLength >> 16),
        static_cast<uint8_t>(uiLength >> 8), static_cast<uint8_t>(uiLength)};
    return Hex(bytes, 4);
}

// A small valid value of each kind.
std::string ValueHex(EKind eKind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added without a sample value.
    switch (eKind) {
    case EKind::String:
        // The length of 2 counts the letter A, which is 41 in hex, and the zero byte after it.
        return "00000002 41 00";
    case EKind::Int:
    case EKind::Enum:
        // The number 3 has no name in some of the enumerations; the account message's verification
        // type, for example, names just 1 and 2. The codec is thus also expected to take such a
        // number and send it back unchanged.
        return "00000003";
    case EKind::Int64:
        return "00000000 00000004";
    case EKind::Bool:
        // False: a successful result may lose its text on the way out.
        return "00";
    case EKind::Byte:
        return "05";
    case EKind::Binary:
        return "00000001 ab";
    case EKind::Date:
        // The first two bytes are 0x07bc, which is 1980, followed by 1 and 2 in one byte each. The
        // date and time below starts with the same four bytes and adds 12, 30 and 0.
        return "07bc 01 02";
    case EKind::DateTime:
        return "07bc 01 02 0c 1e 00";
    case EKind::IPAddress:
        return "7f 00 00 0a";
    case EKind::Decimal:
        return "00000000 00000005 00000001";
    case EKind::Message:
    case EKind::FieldArray:
        // Four zero bytes serve for a nested message without content and for an array without
        // elements. The nested classes have rows of their own in the table, so nothing is lost by
        // leaving them empty here.
        return "00000000";
    }
    // Reached just for a number that is not one of the enumerators; it gives every path of the
    // function a return value.
    return "";
}

// What follows the label on the member's dump line.
const char* LabelEnd(EKind eKind)
{
    // The texts are prefixes, since the dump test compares the start of a line and ignores what
    // follows. That keeps the printed form of the values out of this table.
    switch (eKind) {
    case EKind::Binary:
        return ", ";
    case EKind::FieldArray:
        // The count is zero because ValueHex sends an empty array. A sample with one element would
        // need "(array[1])" here.
        return " (array[0])";
    case EKind::Message:
        // Stops at the equals sign, so the check does not require a blank after it as it does for
        // the kinds handled by default.
        return "=";
    default:
        return "= ";
    }
}

// Builds the content of an IE, or of one array element: the version byte 01, then a sample for
// each member in order. An Enum followed by a String gives "01 00000003 00000002 41 00", which is
// 1 + 4 + 6 = 11 bytes. Without members the version byte is the entire content.
std::string MemberListHex(const std::vector<TMember>& members)
{
    std::string hex = "01";
    for (const auto& member : members) {
        hex += " " + ValueHex(member.eKind);
    }
    return hex;
}

// Puts identifier and length in front of the content. The length is taken after the text has been
// turned into bytes, so blanks and digit pairs do not distort it: "01 ab cd" has eight characters
// but three bytes and gets the length 00000003.
std::string RecordHex(const std::string& sWire, const std::string& sContentHex)
{
    return IdHex(sWire) + " " + LengthHex(Bytes(sContentHex).size()) + " " + HexOf(sContentHex);
}

// Produces the record for one IE, with a single element if it is an array. An array of one String
// starts from the content "01 00000002 41 00", seven bytes, and becomes "00000001 00000007 01
// 00000002 41 00", fifteen bytes, so the outer length is 0000000f.
std::string IERecordHex(const TIESchema& ie)
{
    std::string content = MemberListHex(ie.members);
    if (ie.bArray) {
        // The right-hand side is complete before content is overwritten, so the inner length and
        // the copied bytes both describe the bare element. The version byte stays inside the
        // element; the array itself begins with its count.
        content = "00000001 " + LengthHex(Bytes(content).size()) + " " + content;
    }
    return RecordHex(ie.sWire, content);
}

// The dump lines that the IE must show, in order.
std::vector<std::string> DumpLines(const TIESchema& ie)
{
    std::vector<std::string> lines;
    std::string indent = "  ";
    // The headings say array[1] and Element[0] because IERecordHex sends exactly one element. Its
    // members stand one level deeper than those of a plain IE, so their indent grows from two
    // blanks to four.
    if (ie.bArray) {
        lines.push_back(ie.sWire + " (array[1]):");
        lines.push_back("  Element[0]:");
        indent = "    ";
    } else {
        lines.push_back(ie.sWire + ":");
    }
    for (const auto& member : ie.members) {
        // For the Enum member eResult of a plain IE this gives "  eResult= ", with two blanks in
        // front and one at the end. A presence-only IE skips the loop and leaves its heading as
        // the one expected line.
        lines.push_back(indent + member.sLabel + LabelEnd(member.eKind));
    }
    return lines;
}

// Splits at line feeds and drops them. A last line without a line feed is still returned, a line
// feed at the very end adds no empty line, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> lines;
    std::istringstream stream(sText);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Builds a row for message class M. Neither lambda captures anything; the type M is fixed in their
// code, which lets the tests create and assign messages through CMessage alone. Passing an object
// of another class to assign would make its casts undefined.
template<class M> TMessageSchema Schema(std::string sClass, std::vector<TIESchema> ies)
{
    return {std::move(sClass), [] { return std::make_unique<M>(); },
        [](CMessage& target, const CMessage& source) {
            // Without the casts the expression would name the assignment of CMessage. With them it
            // uses M's own operator, which is the one the copy check is about.
            static_cast<M&>(target) = static_cast<const M&>(source);
        },
        std::move(ies)};
}

// Returns a reference to one constant table that is built on the first call. Being local to the
// function, it is ready whenever it is asked for and does not depend on the order in which objects
// at namespace scope are initialised.
const std::vector<TMessageSchema>& Catalogue()
{
    using K = EKind;
    // Each entry reads: wire name, member list, and true for an array. Entries keep the order of
    // sending, because the encoding test joins them as they stand, and members keep their order
    // inside the record. Blanks inside a label are printed padding and must not be trimmed: "Brand
    // " with an Int expects "Brand  = ", which "Brand= " would not match.
    static const std::vector<TMessageSchema> catalogue = {
        Schema<CSmsMessage>("CSmsMessage",
            {
                {"MessageType", {{"eMessageType", K::Enum}}},
                {"ANumber", {{"sNumber", K::String}}},
                {"BNumber", {{"sNumber", K::String}}},
                {"Text", {{"sText", K::String}}},
                {"Guid", {{"sGuid", K::String}}},
                {"Result", {{"eResult", K::Enum}, {"sOptionalError", K::String}}},
                {"CharacterCount", {{"uiCharacterCount", K::Int}}},
            }),
        Schema<CChatMessage>("CChatMessage",
            {
                {"MessageType", {{"MessageType", K::Enum}}},
                {"Outbound", {}},
                {"Result", {{"bSuccess", K::Bool}, {"String", K::String}}},
                {"Error", {{"Enum", K::Enum}, {"String", K::String}}},
                {"Source", {{"Source", K::String}}},
                {"Destination", {{"Destination", K::String}}},
                {"UniqueReference", {{"Reference", K::Int64}}},
                {"UniqueReferenceList", {{"References", K::FieldArray}}},
                {"UtcTimestamp", {{"UtcTimestamp", K::DateTime}}},
                {"Data", {{"Data", K::Binary}}},
                {"QueuedInfo", {{"First", K::Bool}}},
            }),
        Schema<CZeriDarevoAndConnectionServerMessage>("CZeriDarevoAndConnectionServerMessage",
            {
                {"VoipSignalingMessage", {{"cMessage", K::Binary}}},
                {"UserNotificationClientMessage", {{"cMessage", K::Message}}},
                {"UserAccountMessage", {{"cMessage", K::Message}}},
                {"CallControlMessage", {{"cMessage", K::Message}}},
                {"P2PSessionMessage", {{"cMessage", K::Binary}}},
                {"PortalMessage", {{"Message", K::Message}}},
                {"ChatMessage", {{"Message", K::Message}}},
                {"ChargeMessage", {{"cMessage", K::Binary}}},
                {"AckRequest", {}},
                {"AckResponse", {}},
                {"DULVVersion", {{"cVersionMax", K::Int}, {"cVersionMin", K::Int}}},
                {"CPhone2PhoneMessage", {{"Message", K::Message}}},
                {"LocationMessage", {{"Message", K::Message}}},
                {"SmsMessage", {{"Message", K::Message}}},
                {"LocalAccessMessage", {{"Message", K::Message}}},
                {"ResourceSessionID", {{"sessionID", K::Int}}},
                {"ConnectionServerMessage", {{"Message", K::Binary}}},
            }),
        Schema<CUserNotificationClientMessage>("CUserNotificationClientMessage",
            {
                {"MessageType", {{"type", K::Enum}}},
                {"UserName", {{"userName", K::String}}},
                {"SessionID", {{"sessionID", K::Int}}},
                {"NotificationID", {{"notificationID", K::Int64}}},
                {"ResourceSessionID", {{"sessionID", K::Int}}},
                {"Result", {{"success", K::Bool}, {"description", K::String}, {"result", K::Enum}}},
            }),
        Schema<CConnectionServerMessage>("CConnectionServerMessage",
            {
                {"MessageType", {{"Value", K::Enum}}},
                {"Result", {{"Success    ", K::Bool}, {"Description", K::String}}},
                {"Payload", {{"Binary", K::Binary}}},
            }),
        Schema<CUserServerMessageNG>("CUserServerMessageNG",
            {
                {"MessageType", {{"Type", K::Enum}}},
                {"Result", {{"Success    ", K::Bool}, {"Description", K::String}, {"Result     ", K::Int}}},
                {"QevProductNumber", {{"QevProductNumber", K::Int}}},
                {"QevCustomerNumber", {{"QevCustomerNumber", K::Int}}},
                {"Brand", {{"Brand", K::Int}}},
                {"Product", {{"Product", K::Int}}},
                {"UserName", {{"UserName", K::String}}},
                {"Password", {{"Password (secret)", K::String}}},
                {"EmailAddress", {{"EmailAddress", K::String}, {"Status      ", K::Enum}}},
                {"PhoneNumber", {{"PhoneNumber", K::String}}},
                {"VoipInPhoneNumber", {{"String", K::String}}},
                {"PhoneNumberType", {{"Type", K::Enum}}},
                {"IpAddress", {{"IpAddress", K::String}}},
                {"IpAddressV2", {{"IpAddress", K::IPAddress}}},
                {"VerificationCode", {{"VerificationCode", K::String}}},
                {"Country", {{"Country", K::Enum}}},
                {"VerificationType", {{"Type", K::Enum}}},
                {"Error", {{"Description", K::String}, {"Code       ", K::Enum}}},
                {"VoipSignalingMessage", {{"Message", K::Binary}}},
                {"IsoCountryCode", {{"IsoCountryCode", K::Int}}},
                {"VerifyType", {{"Type", K::Enum}}},
                {"ProcessVersion",
                    {{"Process     ", K::Enum}, {"MajorVersion", K::Int}, {"MinorVersion", K::Int},
                        {"BuildNumber ", K::Int}}},
                {"ConnectionMethod", {{"ConnectionMethod", K::Enum}}},
                {"Platform", {{"Platform", K::Enum}}},
                {"UserStatus", {{"Status", K::Enum}}},
                {"SessionInfo", {{"ServerID ", K::Int}, {"SessionID", K::Int}}},
                {"AccountStatus", {{"Status", K::Enum}}},
                {"AccountDisableReason", {{"Reason", K::Enum}}},
                {"Initials", {{"Value", K::String}}},
                {"Remark", {{"Value", K::String}}},
                {"Payload", {{"Binary", K::Binary}}},
                {"Pincode", {{"String", K::String}}},
                {"Duration", {{"Duration", K::Int}, {"Units   ", K::Enum}}},
                {"BandwidthStatsElement",
                    {{"WanNr         ", K::Int}, {"MinDelay      ", K::Int}, {"MaxDelay      ", K::Int},
                        {"AvgDelay      ", K::Int}, {"Lost          ", K::Int}, {"LostPercentage", K::Int},
                        {"ServerAddress ", K::String}},
                    true},
                {"ClientSession",
                    {{"Status                   ", K::Enum}, {"Platform                 ", K::Enum},
                        {"ConnectionServerInstance ", K::Int}, {"ConnectionServerSessionId", K::Int},
                        {"CallerId                 ", K::String}},
                    true},
                {"Balance",
                    {{"Condition  ", K::String}, {"Balance    ", K::Int64}, {"UserType   ", K::Int},
                        {"PaymentType", K::Int}, {"Rating     ", K::Int}, {"Currency   ", K::String}}},
                {"UsernameDetails",
                    {{"FirstName ", K::String}, {"MiddleName", K::String}, {"Lastname  ", K::String}}},
                {"PhoneNrs", {{"PhoneNr", K::FieldArray}, {"Type   ", K::FieldArray}}},
                {"AddressDetails",
                    {{"Address ", K::String}, {"ZIPCode ", K::String}, {"City    ", K::String},
                        {"State   ", K::String}, {"Country ", K::Enum}, {"AreaCode", K::String}}},
                {"PersonalInfo",
                    {{"DisplayName", K::String}, {"BirthDate  ", K::Date}, {"Gender     ", K::Enum},
                        {"Language   ", K::Enum}, {"Homepage   ", K::String}, {"Company    ", K::String}}},
                {"PhoneNrInfo",
                    {{"Type      ", K::Enum}, {"PhoneNr   ", K::String}, {"Verified  ", K::Bool},
                        {"VerifyType", K::Enum}},
                    true},
                {"CallerId", {{"String", K::String}}},
                {"Creation", {{"DateTime", K::DateTime}}},
                {"GetPassword", {}},
                {"ForwardInfo",
                    {{"Condition  ", K::Enum}, {"Enabled    ", K::Bool}, {"Alternative", K::String},
                        {"Active     ", K::Bool}}},
            }),
        Schema<CVerificationServerV2Message>("CVerificationServerV2Message",
            {
                {"MessageType", {{"Type", K::Enum}}},
                {"VerificationStatus", {{"Status", K::Enum}}},
                {"UserName", {{"UserName", K::String}}},
                {"Password", {{"Password (secret)", K::String}}},
                {"PhoneNumber", {{"Number", K::String}}},
                {"EmailAddress", {{"EmailAddress   ", K::String}, {"NewEmailAddress", K::String}}},
                {"Guid", {{"Guid", K::Int64}}},
                {"QevInfo", {{"QevCustomerNumber", K::Int}, {"QevProductNumber ", K::Int}}},
                {"ProductInfo", {{"Product", K::Int}, {"Brand  ", K::Int}}},
                {"Label", {{"Label", K::Int}}},
                {"VerificationTime", {{"VerificationTime", K::DateTime}}},
                {"VerificationCode", {{"Code", K::String}}},
                {"Country", {{"Country", K::Enum}}},
                {"Language", {{"Language", K::String}}},
                {"Result",
                    {{"Success    ", K::Bool}, {"Description", K::String}, {"Result     ", K::Enum},
                        {"ResultCode ", K::Enum}}},
                {"EndCause", {{"EndCause", K::Enum}}},
                {"VerificationInfo",
                    {{"Phonenumber        ", K::String}, {"Verificationtype   ", K::Enum},
                        {"UtcVerificationTime", K::DateTime}, {"ValidForPayment    ", K::Bool}},
                    true},
                {"AllowedVerificationTypesForPayments", {{"Sms     ", K::Bool}, {"Narrator", K::Bool}}},
                {"ProcessVersion",
                    {{"Process     ", K::Enum}, {"MajorVersion", K::Int}, {"MinorVersion", K::Int},
                        {"BuildNumber ", K::Int}}},
                {"Platform", {{"Platform", K::Enum}}},
                {"ParseInfo", {{"Regex", K::String}}},
                {"AlreadyVerified", {{"Check", K::Bool}}},
            }),
        Schema<CUserAccountMessage>("CUserAccountMessage",
            {
                {"MessageType", {{"eMessageType", K::Enum}}},
                {"PasswordNonce", {{"uc64TimerTick", K::Int64}, {"cNonceValue", K::String}}},
                {"AutoLoginInfo",
                    {{"i64UserHash", K::Int64}, {"i64Nonce", K::Int64}, {"i64LoginHash (secret)", K::Int64}}},
                {"UserInfo", {{"cUserName", K::String}, {"cPassword (secret)", K::String}}},
                {"UserResponse", {{"eResponse", K::Enum}}},
                {"ClientStatus", {{"eClientStatus", K::Enum}, {"sCustomClientStatus", K::String}}},
                {"VersionInformation",
                    {{"sApplicationId", K::String}, {"uiMajor       ", K::Int}, {"uiMinor       ", K::Int},
                        {"uiBuild       ", K::Int}, {"ePlatform     ", K::Enum},
                        {"eApplicationType     ", K::Enum}}},
                {"QevProductInformation", {{"uiQevProductNr", K::Int}}},
                {"UsedLabelName", {{"sLabelName", K::String}}},
                {"BalanceInformation", {{"i64Balance", K::Int64}, {"sCurrency", K::String}}},
                {"SubscriptionInformation", {{"sSubscriptionDescription", K::String}}, true},
                {"Country", {{"iCountryCode", K::Int}}},
                {"Result", {{"Success    ", K::Bool}, {"ErrorCode  ", K::Enum}, {"ErrorString", K::String}}},
                {"Error", {{"Enum", K::Enum}, {"String", K::String}}},
                {"AuthenticationToken", {{"AuthenticationToken (secret)", K::Int64}}},
                {"Url", {{"Url", K::String}}},
                {"UserName", {{"sUserName", K::String}}},
                {"VerificationType", {{"Type", K::Enum}}},
                {"VerificationCode", {{"sVerificationCode", K::String}}},
                {"DeviceIdentifier", {{"sDeviceIdentifier", K::String}}},
                {"PushToken", {{"sPushToken (secret)", K::String}}},
                {"ConnectionType", {{"ConnectionType", K::Enum}, {"Description   ", K::String}}},
                {"Contact", {{"sPhoneNumber", K::String}, {"sName       ", K::String}}, true},
                {"RegisteredContact",
                    {{"sPhoneNumberOriginal", K::String}, {"sPhoneNumberClean   ", K::String}}, true},
                {"InvitationInformation",
                    {{"sDestination   ", K::String}, {"sSender        ", K::String},
                        {"eInvitationType", K::Enum}}},
                {"DeviceModelInformation", {{"sModel", K::String}}},
                {"DevicePlatformInformation", {{"sVersion", K::String}}},
                {"AliveResponseRequest", {}},
                {"ReconnectRequest", {}},
                {"ZeriDarevoContact",
                    {{"sFirstName", K::String}, {"sMiddleName", K::String}, {"sLastName", K::String},
                        {"sCompanyName", K::String}, {"aePhoneNumberType", K::FieldArray},
                        {"asPhoneNumber", K::FieldArray}, {"sEmailAddress", K::String},
                        {"sAddressStreet", K::String}, {"sAddressZIP", K::String},
                        {"sAddressCity", K::String}, {"sAddressState", K::String},
                        {"uiIsoCountryCode", K::Int}},
                    true},
                {"LabelInfo",
                    {{"uiProduct", K::Int}, {"uiBrand", K::Int}, {"uiQevProduct", K::Int},
                        {"sDescription", K::String}},
                    true},
                {"VoipInNr", {{"sVoipInPhoneNr", K::String}}},
                {"QueryId", {{"uiId", K::Int}}},
                {"PhoneNrInfo",
                    {{"ePhoneNrType", K::Enum}, {"sPhoneNumber", K::String}, {"bVerified", K::Bool}}, true},
                {"PhoneNumber", {{"ePhoneNrType", K::Enum}, {"sPhoneNumber", K::String}}, true},
                {"Options",
                    {{"bVoipCall", K::Bool}, {"bLocalAccess", K::Bool}, {"bPhone2Phone", K::Bool},
                        {"bSMS", K::Bool}, {"bCallerID", K::Bool}, {"bFeature1", K::Bool}}},
                {"IPhoneInAppPurchaseProduct", {{"sProductName", K::String}}, true},
                {"InAppPurchaseProduct", {{"sProductName", K::String}, {"uiCreditCents", K::Int}}, true},
                {"ClientReference", {{"uiRequestNr", K::Int}}},
                {"PaymentId",
                    {{"sProductIdentifier", K::String}, {"sTransactionIdentifier", K::String},
                        {"sLocalizedPrice", K::String}, {"sPrice", K::String}, {"sCurrencySymbol", K::String},
                        {"sCurrencyCode", K::String}}},
                {"PaymentData", {{"pTransactionReceiptData (secret)", K::Binary}}},
                {"EmailAddress", {{"sEmailAddress", K::String}}},
                {"PurchaseStateData",
                    {{"Inapp_Signed_Data (secret)", K::String}, {"Inapp_Signature (secret)", K::String}}},
                {"NotificationConfirmation", {{"NotificationIdList", K::FieldArray}}},
                {"CallIsActive", {{"uiUniqueCallReference", K::Int64}}},
                {"DontSendContacts", {}},
                {"Feedback",
                    {{"ApplicationType", K::Enum}, {"UserName       ", K::String},
                        {"IssueType      ", K::Enum}, {"UserFeedBack   ", K::String},
                        {"IssueTypeDescription", K::String}}},
                {"ProviderInfo",
                    {{"eProviderType", K::Enum}, {"sName", K::String}, {"sRegistrar", K::String},
                        {"uiRegistrarPort", K::Int}, {"sProxy", K::String}, {"uiProxyPort", K::Int}},
                    true},
                {"SIPProviderName", {{"Name", K::String}}},
                {"SIPProviderNameArrayElement", {{"Name", K::String}}, true},
                {"SIPProviderDetails",
                    {{"ProxyHost", K::String}, {"ProxyPort", K::Int}, {"RegistrarHost", K::String},
                        {"RegistrarPort", K::Int}}},
                {"ThirdPartySIPProviderProcedureResult", {{"Result", K::Enum}}},
                {"OwnIp", {{"IpFrom", K::Int}, {"IpTo", K::Int}}, true},
                {"ProductInfo", {{"uiProduct", K::Int}, {"uiBrand", K::Int}}},
            }),
        Schema<CCallControlMessage>("CCallControlMessage",
            {
                {"SimpleCallControlMessage", {{"cMessage", K::Message}}},
                {"AdditionalCallControlVoipBearerMessage", {{"cMessage", K::Message}}},
                {"AdditionalZeqVoipSignalingMessage", {{"cMessage", K::Message}}},
            }),
        Schema<CSimpleCallControlMessage>("CSimpleCallControlMessage",
            {
                {"MessageType", {{"eMessageType", K::Enum}}},
                {"ANumber", {{"sNumber", K::String}}},
                {"ANumberPresentationNotAllowed", {}},
                {"BNumber", {{"sNumber", K::String}}},
                {"EndCause", {{"eValue", K::Enum}}},
            }),
        Schema<CAdditionalCallControlVoipBearerMessage>("CAdditionalCallControlVoipBearerMessage",
            {
                {"PayLoadInfo", {{"eCodec", K::Enum}, {"btPayloadType", K::Byte}, {"eFrameSize", K::Int}},
                    true},
                {"MediaAddress", {{"cIPAddress", K::IPAddress}, {"uiPort", K::Int}}},
                {"Rfc2833PayloadType", {{"btRfc2833PayloadType", K::Byte}}},
                {"Rfc2833Disabled", {}},
                {"T38", {{"uiFaxMaxDatagram", K::Int}, {"uiFaxSpeed", K::Int}}},
                {"UseHttpsConnection", {}},
                {"HttpsProxyAddress", {{"cIPAddress", K::IPAddress}, {"uiPort", K::Int}}},
                {"Encryption",
                    {{"eAuthenticationType", K::Enum}, {"btKey (secret)", K::Binary},
                        {"btSalt (secret)", K::Binary}}},
                {"StunInfo",
                    {{"sLocalUFrag", K::String}, {"sRemoteUFrag", K::String},
                        {"sLocalPassword (secret)", K::String}, {"sRemotePassword (secret)", K::String}}},
                {"IceCandidate", {{"cIPAddress", K::IPAddress}, {"uiPort", K::Int}, {"uiPriority", K::Int}},
                    true},
            }),
        Schema<CAdditionalZeqVoipSignalingMessage>("CAdditionalZeqVoipSignalingMessage",
            {
                {"MessageType", {{"eMessageType", K::Enum}}},
                {"Dtmf", {{"sDtmf", K::String}}},
                {"DtmfGenerationBSideOnly", {}},
                {"TotalChargeForCall", {{"i64Charge", K::Int64}, {"_uiCallDuration", K::Int}}},
                {"TotalChargeUnknown", {}},
                {"ChargeInfo",
                    {{"ui64SetupCharge", K::Int64}, {"ui64Tariff", K::Int64}, {"uiTariffInterval", K::Int}}},
                {"EndCause", {{"eValue", K::Enum}}},
                {"Reference", {{"UnsignedInt", K::Int}, {"Bool", K::Bool}}},
                {"UniqueCallReference", {{"uiReference", K::Int64}}},
                {"CurrencyDetails", {{"sCurrency", K::String}, {"i64CurrencyConversion", K::Int64}}},
                {"VoipStatReference",
                    {{"sGenerationPoint", K::String}, {"uiTransactionNumber", K::Int},
                        {"uiUsrISOCountry", K::Int}, {"uiASN", K::Int}, {"ipGateway", K::IPAddress}}},
                {"VoiceQualityStatistics",
                    {{"uiReceivedPackets", K::Int}, {"uiTransmittedPackets", K::Int}, {"bVTP", K::Bool}}},
                {"UDPVTPStatistics",
                    {{"uiTotalDurationSeconds", K::Int}, {"uiUDPDurationSeconds", K::Int},
                        {"ipVtpProxy", K::IPAddress}}},
            }),
        Schema<CPhone2PhoneMessage>("CPhone2PhoneMessage",
            {
                {"MessageType", {{"MessageType", K::Enum}}},
                {"TotalChargeForCall", {{"i64Charge", K::Int64}, {"_uiCallDuration", K::Int}}},
                {"ChargeInfoA",
                    {{"ui64SetupCharge", K::Int64}, {"ui64Tariff", K::Int64}, {"uiTariffInterval", K::Int}}},
                {"ChargeInfoB",
                    {{"ui64SetupCharge", K::Int64}, {"ui64Tariff", K::Int64}, {"uiTariffInterval", K::Int}}},
                {"ANumber", {{"sNumber", K::String}}},
                {"BNumber", {{"sNumber", K::String}}},
                {"EndCause", {{"eValue", K::Enum}}},
                {"IECallId", {{"Id", K::Int}}},
                {"CEndLocation", {{"eValue", K::Enum}}},
            }),
        Schema<CLocationMessage>("CLocationMessage",
            {
                {"Details",
                    {{"Platform", K::Enum}, {"Result", K::Enum}, {"ConnectionProtocol", K::Enum},
                        {"Latitude", K::Decimal}, {"Longitude", K::Decimal}, {"UserName", K::String},
                        {"DeviceId", K::String}, {"ClientVersion", K::String}, {"OperatorCode", K::Int},
                        {"SimCountryCode", K::Int}, {"SSID", K::String}}},
            }),
        Schema<GsmProxyMessage>("GsmProxyMessage",
            {
                {"MessageType", {{"eMessageType", K::Enum}}},
                {"ResponseError", {{"eResponseResult", K::Enum}}},
                {"UserInformation", {{"UserName", K::String}, {"Password (secret)", K::String}}},
                {"GeoRequestInformation",
                    {{"OriginatingNumber", K::String}, {"TargetDestinationNumber", K::String},
                        {"ImsiCountryCode", K::Int}, {"OriginatingIpAddress", K::IPAddress}}},
                {"GeoRequestIsoCountryInformation", {{"IsoCountryCode", K::Int}}},
                {"GeoRequestCurrentProviderInfo", {{"ImsiCountryCode", K::Int}, {"OperatorNumber", K::Int}}},
                {"GeoResponseInformation", {{"GeoNumberToUse", K::String}}},
                {"DeviceAndAppInfo",
                    {{"Platform", K::Enum}, {"Manufacturer", K::String}, {"DeviceDescription", K::String},
                        {"ApplicationDescription", K::String}, {"ApplicationVersion", K::String}}},
            }),
        Schema<Zeq::DULV::Portal::_Private::CDulvPortalMessage>("CDulvPortalMessage",
            {
                {"MessageType", {{"MessageType", K::Enum}}},
                {"FailDescription", {{"String", K::String}}},
                {"SessionId", {{"Id             ", K::Int}, {"CreatedBySender", K::Bool}}},
                {"PayLoad", {{"Payload", K::Binary}}},
            }),
    };
    return catalogue;
}

// Adds no state of its own; GetParam() supplies the table row for the running test.
class CatalogueSchema : public testing::TestWithParam<TMessageSchema>
{
};

// Supplies the last part of each test's name, so a failure names the message class instead of an
// index. GoogleTest requires these names to be unique and made of letters, digits and underscores,
// which the table's class names must satisfy.
std::string SchemaName(const testing::TestParamInfo<TMessageSchema>& info)
{
    return info.param.sClass;
}

// Sends one record of every IE in the row through decoding, encoding, copying and clearing. For a
// row with a single IE, such as CLocationMessage, the reversed input equals the expected output,
// so nothing about the order is shown there.
TEST_P(CatalogueSchema, EveryIEDecodesAndEncodesInWireOrder)
{
    const auto& schema = GetParam();
    std::string expected;
    std::string reversed;
    // Builds both texts in one pass by appending to one and prepending to the other. For records
    // A, B and C, expected ends as "A B C" and reversed as "C B A"; the tests for empty text keep
    // a stray blank from the ends.
    for (const auto& ie : schema.ies) {
        const std::string record = IERecordHex(ie);
        expected += (expected.empty() ? "" : " ") + record;
        reversed = record + (reversed.empty() ? "" : " ") + reversed;
    }
    auto message = schema.make();
    // Received in reverse order, the IEs are known by identifier and go out in schema order.
    ASSERT_TRUE(DecodeHex(*message, reversed)) << message->GetLastError();
    // Compares the complete output, so a lost or repeated IE, a wrong member size and a wrong
    // order would each show up here. HexOf brings the spaced text into the form that EncodedHex
    // returns.
    EXPECT_EQ(EncodedHex(*message), HexOf(expected));

    // The copy starts empty and gets its content from the assignment alone, so an IE that the
    // operator left out would be missing from its encoding. It is compared with the expected
    // bytes, not with the source message.
    auto copy = schema.make();
    schema.assign(*copy, *message);
    EXPECT_EQ(EncodedHex(*copy), HexOf(expected));

    // Comes last because the steps above need the decoded content. A cleared message must encode
    // to no bytes at all, so a presence flag that survived Clear() would be noticed.
    message->Clear();
    EXPECT_EQ(EncodedHex(*message), "");
}

// Checks the names that the byte comparison cannot see. The IEs arrive in schema order this time,
// and the expected lines are gathered in that same order.
TEST_P(CatalogueSchema, DumpShowsEveryMemberUnderItsPrintedName)
{
    const auto& schema = GetParam();
    std::string input;
    std::vector<std::string> expected;
    for (const auto& ie : schema.ies) {
        input += IERecordHex(ie) + " ";
        // The vector returned by DumpLines lives until the loop ends, so its strings can be moved
        // out instead of copied.
        for (auto& line : DumpLines(ie)) {
            expected.push_back(std::move(line));
        }
    }
    auto message = schema.make();
    ASSERT_TRUE(DecodeHex(*message, input)) << message->GetLastError();
    const std::string dump = message->ToString();
    // A successful decode does not prove that the wire names are right, because an IE whose
    // identifier matches nothing is kept as unknown. Its heading in the dump would reveal that,
    // for example after a slip in one letter of a name.
    EXPECT_EQ(dump.find("Unknown Information Element"), std::string::npos) << dump;

    // Each expected line begins a dump line, in order; value lines may follow.
    const auto lines = Lines(dump);
    // Index of the first expected line not yet found. It moves forward only, so the lines have to
    // appear in the right order, while extra lines in between are passed over.
    size_t next = 0;
    for (const auto& line : lines) {
        // The bounds check comes first because next equals the size once everything has been found
        // and must not be used as an index then. rfind with position 0 can match at the start of
        // the line alone, which makes it a prefix test. One dump line satisfies at most one
        // expected line, so repeated labels such as sNumber need a line each.
        if (next < expected.size() && line.rfind(expected[next], 0) == 0) {
            ++next;
        }
    }
    // The first line that was not found is the useful one to report, since the search stops
    // advancing there. The condition in the message avoids indexing past the end when nothing is
    // missing.
    EXPECT_EQ(next, expected.size()) << "missing: " << (next < expected.size() ? expected[next] : "") << "\n"
                                     << dump;
}

// Mixes a record that matches no entry with known ones and checks its place in the output, its
// trace in the dump and its removal by Clear().
TEST_P(CatalogueSchema, UnknownIEsAreKeptAndSentAfterTheKnownOnes)
{
    const auto& schema = GetParam();
    // The content is three arbitrary bytes. They must come back exactly as they were, as there is
    // no schema to rebuild them from.
    const std::string unknown = RecordHex("NoSuchElementInTheCatalogue", "01 ab cd");
    // front() requires a schema with at least one IE.
    const std::string first = IERecordHex(schema.ies.front());
    // A message of one IE gets the unknown one before it.
    const std::string last = schema.ies.size() > 1 ? IERecordHex(schema.ies.back()) + " " : "";

    auto message = schema.make();
    ASSERT_TRUE(DecodeHex(*message, last + unknown + " " + first)) << message->GetLastError();
    // The input was last, unknown, first, and the output must be first, last, unknown. The known
    // IEs return to schema order and the unknown one moves behind them, though it arrived in the
    // middle. With a single known IE, the input is unknown, first and the output first, unknown.
    EXPECT_EQ(EncodedHex(*message), HexOf(first + " " + last + unknown));
    const std::string dump = message->ToString();
    const size_t at = dump.find("Unknown Information Element, length ");
    EXPECT_NE(at, std::string::npos) << dump;
    // Searching from one place after the first hit shows that the heading occurs once. If there
    // was no first hit, the expectation above has already failed; npos + 1 wraps to 0, and this
    // search simply covers the entire dump again.
    EXPECT_EQ(dump.find("Unknown Information Element", at + 1), std::string::npos) << dump;

    // Clearing has to drop the retained record as well as the known IEs, or its bytes would still
    // be sent.
    message->Clear();
    EXPECT_EQ(EncodedHex(*message), "");
}

// Takes the presence-only IEs one at a time, each in a new message. A row without such an IE, such
// as CSmsMessage, runs through the loop without checking anything and passes.
TEST_P(CatalogueSchema, PresenceOnlyIEsCarryTheVersionByteAlone)
{
    for (const auto& ie : GetParam().ies) {
        // An array is skipped even if its member list is empty, because its content would begin
        // with a count and not be the version byte alone.
        if (!ie.members.empty() || ie.bArray) {
            continue;
        }
        auto message = GetParam().make();
        // Identifier, a length of 1 and the version byte: thirteen bytes in all. The record is
        // spelled out here without IERecordHex, so the two ways of building it check each other.
        const std::string record = IdHex(ie.sWire) + " 00000001 01";
        // A failed assertion leaves the test, so the remaining IEs of this message are not tried.
        // The streamed wire name tells which one was refused.
        ASSERT_TRUE(DecodeHex(*message, record)) << ie.sWire;
        EXPECT_EQ(EncodedHex(*message), HexOf(record)) << ie.sWire;
        // Compares the complete dump, not a prefix: the name and a colon, with no member lines and
        // no line feed at the end.
        EXPECT_EQ(message->ToString(), ie.sWire + ":") << ie.sWire;
    }
}

// Runs every TEST_P of this fixture once for each row that Catalogue() returns, so a new message
// class is covered as soon as it has a row. The prefix, the fixture, the test and the class name
// together form the full name, for example
// Catalogue/CatalogueSchema.PresenceOnlyIEsCarryTheVersionByteAlone/CChatMessage.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueSchema, testing::ValuesIn(Catalogue()), SchemaName);

} // namespace

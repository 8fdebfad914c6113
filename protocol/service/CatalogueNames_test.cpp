// The value names of the catalogue's enumerations, row by row as the
// message descriptions give them, with values that have no name.
#include "protocol/service/CallControlMessage.h"
#include "protocol/service/ConnectionServerMessage.h"
#include "protocol/service/GsmProxyMessage.h"
#include "protocol/service/LocationMessage.h"
#include "protocol/service/Phone2PhoneMessage.h"
#include "protocol/service/SharedEnumNames.h"
#include "protocol/service/UserAccountMessage.h"
#include "protocol/service/UserNotificationClientMessage.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/VerificationServerV2Message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <typeinfo>
#include <utility>

namespace {

// Casts plain integers to an enumeration and compares the text its name function returns with a
// table typed in by hand. ExpectNames works in two passes: first the values that must have a name,
// then values that must give one common fallback text. The single test below calls it once per
// enumeration and writes E out in each call, which selects the matching function where a class
// overloads GetValueName. Nothing is carried from one call to the next, so the order of the calls
// is free.
template<class E>
void ExpectNames(const char* (*pfnName)(E), std::initializer_list<std::pair<int32_t, const char*>> named,
    std::initializer_list<int32_t> unnamed, const char* pszOther)
{
    // EXPECT_STREQ compares characters, not addresses, so the function may return any pointer to
    // the right text, and a null result counts as a mismatch instead of being read. A mismatch is
    // recorded and the loop goes on, so one run reports every wrong row. The type name and the
    // number tell which table and row failed; on some compilers typeid gives the mangled form of
    // the name.
    for (const auto& [value, name] : named) {
        EXPECT_STREQ(pfnName(static_cast<E>(value)), name) << typeid(E).name() << " " << value;
    }
    // pszOther may be null, and EXPECT_STREQ then accepts a null result but not an empty string.
    // The last table relies on this: 17 must give a null pointer there, whereas 20 in the client
    // status table must give a string of length zero.
    for (const int32_t value : unnamed) {
        EXPECT_STREQ(pfnName(static_cast<E>(value)), pszOther) << typeid(E).name() << " " << value;
    }
}

// The expectations are not fatal, so a failure in one table does not hide failures in the tables
// after it. A new named value may need two edits: its row, and the removal of its number from the
// unnamed list. If 43 became an account message type, for example, the first call would fail until
// 43 left the second list.
TEST(CatalogueNames, EveryTableAsDescribed)
{
    // Numbers 6, 19 and 20 are holes in the run from 1 to 42, 43 is the first number after it, and
    // 999 lies just below the lone 1000. Such probes catch names stored by position instead of by
    // number: if "Disconnect" directly followed "CreateAccount" in such a list, 6 would give
    // "Disconnect" and fail here.
    ExpectNames<CUserAccountMessage::CMessageType::EMessageType>(
        &CUserAccountMessage::CMessageType::GetValueName,
        {{1, "LogonRequest"}, {2, "LogonRequestAnswer"}, {3, "UserLogon"}, {4, "UserLogonResponse"},
            {5, "CreateAccount"}, {7, "Disconnect"}, {8, "Balance"}, {9, "Alive"},
            {10, "ValidateVerificationCode"}, {11, "SetPushToken"}, {12, "SetContactList"},
            {13, "VerificationStatusUpdate"}, {14, "SendInvitation"}, {15, "ContactRegistered"},
            {16, "ForgotPassword"}, {17, "RequestNewVerficationCode"}, {18, "SubscriptionInfo"},
            {21, "ZeriDarevoContact"}, {22, "Logoff"}, {23, "LabelQuery"}, {24, "SetPhoneNumbers"},
            {25, "CreateAccountResult"}, {26, "VerifyPhoneNumber"}, {27, "VerifyPhoneNumberResult"},
            {28, "VerifyPhoneNumberCode"}, {29, "VerifyPhoneNumberProgress"}, {30, "ExportContact"},
            {31, "PaymentData"}, {32, "PaymentResult"}, {33, "IsPaymentAllowed"},
            {34, "IsPaymentAllowedResult"}, {35, "AllowedInAppProducts"}, {36, "NotificationConfirmation"},
            {37, "PurchaseStateChanged"}, {38, "SendFeedBack"}, {39, "ProviderQuery"},
            {40, "ProviderNameQuery"}, {41, "OwnIpQuery"}, {42, "LastContact"}, {1000, "Test1"}},
        {0, 6, 19, 20, 43, 999}, "Unknown");
    // The names run from 1 to 17 without a hole, so the probes are the two neighbours, 0 and 18.
    // Some of these texts occur in the last table under other numbers: SystemError is 4 here and 1
    // there, InvalidPassword is 7 here and 29 there. A number from one enumeration therefore
    // cannot be named by the function of the other.
    ExpectNames<CUserAccountMessage::CUserResponse::EResponse>(
        &CUserAccountMessage::CUserResponse::GetValueName,
        {{1, "Success"}, {2, "InvalidUserNamePassword"}, {3, "LogonRequestRateBlocked"}, {4, "SystemError"},
            {5, "NotATarnwellLabel"}, {6, "InvalidUsername"}, {7, "InvalidPassword"},
            {8, "EmailAddressNotValid"}, {9, "InvalidPasswordTooShort"},
            {10, "InvalidPasswordSameAsAccountName"}, {11, "InvalidPasswordAllTheSameCharacters"},
            {12, "InvalidPasswordReservedWord"}, {13, "UsernameAlreadyExists"},
            {14, "RegisterRequestRateBlocked"}, {15, "PasswordIncreaseDecrease"}, {16, "AccountDisabled"},
            {17, "InvalidClientVersion"}},
        {0, 18}, "Unknown");
    // Value 20 does have a name, and that name is the empty string, so it must not fall back to
    // "Unknown". Its neighbours 19 and 21 are probed to show that the empty text belongs to 20
    // alone among the three. Zero is named here and so cannot serve as the lower probe.
    ExpectNames<CUserAccountMessage::CClientStatus::EClientStatus>(
        &CUserAccountMessage::CClientStatus::GetValueName,
        {{0, "Offline"}, {1, "Disconnected"}, {2, "Online"}, {3, "Busy"}, {4, "Away"}, {20, ""}}, {5, 19, 21},
        "Unknown");
    // CVersionInformation has a GetValueName for this enumeration and another for
    // EApplicationType. With E written out, the parameter is a definite function-pointer type and
    // the compiler picks the overload that fits; if E had to be deduced, the overloaded name would
    // not settle it. As -1 has a name, the probe below the range is -2, and 0 is the hole between
    // -1 and 1.
    ExpectNames<CUserAccountMessage::CVersionInformation::EPlatform>(
        &CUserAccountMessage::CVersionInformation::GetValueName,
        {{-1, "Error"}, {1, "Windows"}, {2, "iOS"}, {3, "Android"}, {4, "Symbian"}, {5, "BlackBerry"},
            {6, "WindowsPhone7"}, {7, "ZeriDarevo-Mac"}, {8, "WindowsMobile"}, {9, "WindowsPhone8"},
            {10, "WindowsRT"}, {11, "HTML"}},
        {0, 12, -2}, "Unknown");
    // The test type at 100 stands apart from the run 1 to 5, so 6 and 101 probe the ends of both
    // groups. Number 6 must have no name here, although the feedback enumeration with the same
    // unqualified name calls it applicationTypeFestrin.
    ExpectNames<CUserAccountMessage::CVersionInformation::EApplicationType>(
        &CUserAccountMessage::CVersionInformation::GetValueName,
        {{1, "applicationTypeTarnwell"}, {2, "applicationTypePlomex"}, {3, "applicationTypeBrevant"},
            {4, "applicationTypeKelvora"}, {5, "applicationTypeOndrith"}, {100, "applicationTypePlomexTest"}},
        {0, 6, 101}, "Unknown");
    ExpectNames<CUserAccountMessage::CConnectionType::EConnectionType>(
        &CUserAccountMessage::CConnectionType::GetValueName,
        {{1, "WiFi"}, {2, "3G"}, {3, "NoInternet"}, {4, "Cdma"}, {5, "Ethernet"}, {6, "BlackBerryBis"},
            {7, "BlackBerryMds"}},
        {0, 8}, "Unknown");
    // The same two names and numbers are expected of IEVerifyType further down. The verification
    // server's EVerificationType adds Email as 3, which is why 3 is worth probing here: it must
    // stay "Unknown".
    ExpectNames<CUserAccountMessage::CVerificationType::EType>(
        &CUserAccountMessage::CVerificationType::GetValueName, {{1, "Sms"}, {2, "Narrator"}}, {0, 3},
        "Unknown");
    // The rows equal those of the version information's EApplicationType plus one for 6, so the
    // upper probe of the first group moves from 6 to 7. The two enumerations are separate types,
    // and a name added to one is not expected of the other unless its own table says so.
    ExpectNames<CUserAccountMessage::CFeedback::EApplicationType>(
        &CUserAccountMessage::CFeedback::GetValueName,
        {{1, "applicationTypeTarnwell"}, {2, "applicationTypePlomex"}, {3, "applicationTypeBrevant"},
            {4, "applicationTypeKelvora"}, {5, "applicationTypeOndrith"}, {6, "applicationTypeFestrin"},
            {100, "applicationTypePlomexTest"}},
        {0, 7, 101}, "Unknown");
    // Numbering starts at 0 with "Audio", so the lower probe has to be -1; a 0 in the unnamed list
    // would contradict the first row. This call selects the second overload of CFeedback.
    ExpectNames<CUserAccountMessage::CFeedback::EIssueType>(&CUserAccountMessage::CFeedback::GetValueName,
        {{0, "Audio"}, {1, "Connectivity"}, {2, "Stability"}, {3, "UserInterface"}, {4, "Account"},
            {5, "Suggestion"}, {6, "NotListed"}},
        {-1, 7}, "Unknown");
    ExpectNames<CUserAccountMessage::CThirdPartySIPProviderProcedureResult::Result>(
        &CUserAccountMessage::CThirdPartySIPProviderProcedureResult::GetValueName,
        {{0, "resultAccepted"}, {1, "resultUnknown"}, {2, "resultInvalidProxyAddress"}}, {3}, "Unknown");
    // PhoneNrTypeName is held to the same six names and the same two probes near the end, for an
    // enumeration of another message class. Each table asks its own function, so a change of
    // wording meant for both needs both tables edited.
    ExpectNames<CUserAccountMessage::CZeriDarevoContact::EPhoneNrType>(
        &CUserAccountMessage::CZeriDarevoContact::GetValueName,
        {{0, "Unspecified"}, {1, "Home"}, {2, "Office"}, {3, "Mobile"}, {4, "Voip"}, {5, "Fax"}}, {6, -1},
        "Unknown");
    ExpectNames<CUserAccountMessage::CProviderInfo::EProviderType>(
        &CUserAccountMessage::CProviderInfo::GetValueName,
        {{1, "providerTypeOwn"}, {2, "providerTypeThirdParty"}}, {0, 3}, "Unknown");
    ExpectNames<CSimpleCallControlMessage::CMessageType::EMessageType>(
        &CSimpleCallControlMessage::CMessageType::GetValueName,
        {{1, "Start"}, {2, "Ringing"}, {3, "Connected"}, {4, "End"}}, {0, 5}, "Unknown");
    // Each long text is written as two adjacent literals, which the compiler joins. The blank
    // after VALUE, at the end of the first literal, is part of the expected name, and so are the
    // escaped quotation marks. For 6 the joined text ends in "(NotFound)" and for 7 in
    // "(BalanceTooLow)"; losing the blank in the split would make both rows fail.
    ExpectNames<CSimpleCallControlMessage::CEndCause::EEndCause>(
        &CSimpleCallControlMessage::CEndCause::GetValueName,
        {{1, "Normal"}, {2, "Busy"}, {3, "NoAnswer"}, {4, "SystemFailure"}, {5, "ExternalProtocolCause"},
            {6,
                "MOVE CAUSE TO \"AdditionalZeqVoipSignalingMessage\" AND USE VALUE "
                "\"ExternalProtocolCause\"!!! (NotFound)"},
            {7,
                "MOVE CAUSE TO \"AdditionalZeqVoipSignalingMessage\" AND USE VALUE "
                "\"ExternalProtocolCause\"!!! (BalanceTooLow)"}},
        {0, 8}, "Unknown");
    // These names contain blanks, so they cannot be identifiers turned into text and have to be
    // spelled out by the name function. Zero is named "None", which leaves 3 as the probe.
    ExpectNames<CAdditionalCallControlVoipBearerMessage::CEncryption::EAuthenticationType>(
        &CAdditionalCallControlVoipBearerMessage::CEncryption::GetValueName,
        {{0, "None"}, {1, "HMAC SHA1 32"}, {2, "HMAC SHA1 80"}}, {3}, "Unknown");
    ExpectNames<CAdditionalZeqVoipSignalingMessage::CMessageType::EMessageType>(
        &CAdditionalZeqVoipSignalingMessage::CMessageType::GetValueName,
        {{1, "DTMF"}, {2, "TotalCharge"}, {3, "Charge"}, {4, "VoiceQualityStatistics"}}, {0, 5}, "Unknown");
    // NotFound is 1 and BalanceTooLow is 2 in this enumeration, while the simple call control
    // message and the phone-to-phone message use 6 and 7 for those causes. An end cause must be
    // read with the enumeration of the message that carried it: 2 means "Busy" in the other two.
    ExpectNames<CAdditionalZeqVoipSignalingMessage::CEndCause::EEndCause>(
        &CAdditionalZeqVoipSignalingMessage::CEndCause::GetValueName,
        {{1, "NotFound"}, {2, "BalanceTooLow"}, {3, "InvalidNumber"}, {4, "SIP_Unauthorized"},
            {5, "SIP_PaymentRequired"}, {6, "SIP_Unspecified_Error"}},
        {0, 7}, "Unknown");
    // The mt prefix belongs to the expected text. The simple call control message has no such
    // prefix, so 1 is "mtSessionStart" here and "Start" there.
    ExpectNames<CPhone2PhoneMessage::CMessageType::EMessageType>(
        &CPhone2PhoneMessage::CMessageType::GetValueName,
        {{1, "mtSessionStart"}, {2, "mtSessionStartResponse"}, {3, "mtSessionStop"}, {4, "mtASideDialing"},
            {5, "mtASideRinging"}, {6, "mtASideConnected"}, {7, "mtBSideDialing"}, {8, "mtBSideRinging"},
            {9, "mtBSideConnected"}},
        {0, 10}, "Unknown");
    // Numbers 1 to 5 agree with the end causes of the simple call control message. Numbers 6 and 7
    // part from it: here they are the bare words NotFound and BalanceTooLow, there the long texts
    // that point to another message.
    ExpectNames<CPhone2PhoneMessage::CEndCause::EEndCause>(&CPhone2PhoneMessage::CEndCause::GetValueName,
        {{1, "Normal"}, {2, "Busy"}, {3, "NoAnswer"}, {4, "SystemFailure"}, {5, "ExternalProtocolCause"},
            {6, "NotFound"}, {7, "BalanceTooLow"}, {8, "InvalidNumber"}, {9, "ServiceNotAllowdForThisLabel"}},
        {0, 10}, "Unknown");
    ExpectNames<CPhone2PhoneMessage::CEndLocation::EEndLocation>(
        &CPhone2PhoneMessage::CEndLocation::GetValueName,
        {{1, "Client"}, {2, "RemoteNetwork"}, {3, "LocalNetworkSP"}, {4, "LocalClient"}, {5, "OtherClient"},
            {6, "ASideRemoteNetwork"}, {7, "BSideRemoteNetwork"}, {8, "Initiator"}, {9, "LocalNetworkCS"},
            {10, "LocalNetworkUS"}, {11, "LocalNetworkSS"}},
        {0, 12}, "Unknown");
    // The rows match the platform table of CVersionInformation up to 10 and then stop, so 11 must
    // give "Unknown" here although it gives "HTML" there. CDetails has three overloads of
    // GetValueName, exercised by this call and the next two, and the explicit E tells them apart.
    ExpectNames<CLocationMessage::CDetails::EPlatform>(&CLocationMessage::CDetails::GetValueName,
        {{-1, "Error"}, {1, "Windows"}, {2, "iOS"}, {3, "Android"}, {4, "Symbian"}, {5, "BlackBerry"},
            {6, "WindowsPhone7"}, {7, "ZeriDarevo-Mac"}, {8, "WindowsMobile"}, {9, "WindowsPhone8"},
            {10, "WindowsRT"}},
        {0, 11, -2}, "Unknown");
    // Zero stands for success, so the probes are -1 and 6, one step outside the run at either end.
    ExpectNames<CLocationMessage::CDetails::EResult>(&CLocationMessage::CDetails::GetValueName,
        {{0, "locationSuccess"}, {1, "locationNoProvider"}, {2, "locationProviderDisabled"},
            {3, "locationProviderTemporarlyUnavailable"}, {4, "locationProviderOutOfService"},
            {5, "locationNotImplemented"}},
        {6, -1}, "Unknown");
    ExpectNames<CLocationMessage::CDetails::EConnectionType>(
        &CLocationMessage::CDetails::GetValueName, {{0, "TCP"}, {1, "VTP"}}, {2}, "Unknown");
    // The fallback is "unknown" with a small u in this call and the three that follow. The
    // comparison is case-sensitive, so "Unknown" would fail, and the two spellings cannot be
    // merged without changing what these functions return.
    ExpectNames<GsmProxyMessage::CMessageType::EMessageType>(&GsmProxyMessage::CMessageType::GetValueName,
        {{1, "GeoCallRequest"}, {2, "GeoCallResponse"}}, {0, 3}, "unknown");
    // The numbers come in groups with holes between them. Probes 8 and 19 are the two edges of the
    // first hole, 30 is a single number missing between 29 and 31, 37 and 49 are the edges of the
    // hole before 50, and 51 lies past the end. Probing both edges catches a group that was
    // extended or shifted by one.
    ExpectNames<GsmProxyMessage::CResponseError::EResponseError>(
        &GsmProxyMessage::CResponseError::GetValueName,
        {{1, "DecodeError"}, {2, "UnsupportedMessageType"}, {3, "MissingMessageType"}, {4, "MissingIE"},
            {5, "NoQueryServerAvailable"}, {6, "EncodeErrorToQs"}, {7, "DecodeErrorFromQs"},
            {20, "LowBalance"}, {21, "NotFree"}, {22, "Blocked"}, {23, "InvalidNumber"}, {24, "ConditionRed"},
            {25, "MaxFreeCallsReached"}, {26, "DestinationNotSupported"}, {27, "LoginFailed"},
            {28, "MaxTariffReached"}, {29, "QueryServerTimeout"}, {31, "GeoCallServerNotAvailable"},
            {32, "NoGeoNumberForThisArea"}, {33, "GeoCallServerRespTimeout"}, {34, "GeoNumberNotRecognized"},
            {35, "ServiceNotAllowdForThisLabel"}, {36, "AllGeoNumbersInUseForThisCaller"},
            {50, "Unspecified"}},
        {0, 8, 19, 30, 37, 49, 51}, "unknown");
    ExpectNames<CUserNotificationClientMessage::IEMessageType::EMessageType>(
        &CUserNotificationClientMessage::IEMessageType::GetValueName, {{1, "userNotification"}}, {0, 2},
        "unknown");
    // Number 5 is a hole between serverError at 4 and relayError at 6. Closing it by moving
    // relayError to 5 would fail twice, once because 5 would gain a name and once because 6 would
    // lose its own.
    ExpectNames<CUserNotificationClientMessage::IEResult::EResult>(
        &CUserNotificationClientMessage::IEResult::GetValueName,
        {{1, "notificationDelivered"}, {2, "incorrectClientVersion"}, {3, "clientNotFoundOnServer"},
            {4, "serverError"}, {6, "relayError"}},
        {0, 5, 7}, "unknown");
    // From this call on, the fallback has its capital U again.
    ExpectNames<CConnectionServerMessage::IEMessageType::EMessageType>(
        &CConnectionServerMessage::IEMessageType::GetValueName,
        {{1, "RelayToUserServer"}, {2, "RelayToLocalAccessServer"}, {3, "Test"}}, {0, 4}, "Unknown");
    // The run from 1 to 23 has no hole. The next free number is 24, so a new message type that
    // takes it must move from the second list to the first.
    ExpectNames<CUserServerMessageNG::IEMessageType::EMessageType>(
        &CUserServerMessageNG::IEMessageType::GetValueName,
        {{1, "SyncDataRequest"}, {2, "SyncData"}, {3, "SyncDataComplete"}, {4, "SyncDataBlockEnd"},
            {5, "SyncDataBlockEndAck"}, {6, "PayPerCall"}, {7, "MobileRegistration"}, {8, "UserStatus"},
            {9, "UserValidation"}, {10, "ChangeForgottenPassword"}, {11, "AddPhoneNumber"},
            {12, "DeletePhoneNumber"}, {13, "SetAccountStatus"}, {14, "RemovePincode"},
            {15, "RelayToVerificationServer"}, {16, "IsPincodeAvailable"}, {17, "BanUser"}, {18, "BanCheck"},
            {19, "StoreWanTestResults"}, {20, "GetActiveSessions"}, {21, "Balance"}, {22, "GetUserInfo"},
            {23, "ClientInformation"}},
        {0, 24}, "Unknown");
    ExpectNames<CUserServerMessageNG::IEEmailAddress::EStatus>(
        &CUserServerMessageNG::IEEmailAddress::GetValueName, {{1, "NotVerified"}, {2, "Verified"}}, {0, 3},
        "Unknown");
    // These seven names and numbers are also the first seven message types of the verification
    // server, tabled below. That list goes on to 12, this one ends at 7: 8 is "StartBonusQuery"
    // there and must be "Unknown" here.
    ExpectNames<CUserServerMessageNG::IEVerificationType::EVerificationType>(
        &CUserServerMessageNG::IEVerificationType::GetValueName,
        {{1, "StartSmsVerify"}, {2, "StartNarratorVerify"}, {3, "ValidateVerification"},
            {4, "StartEmailVerify"}, {5, "StartEmailRevocation"}, {6, "StartEmailChange"},
            {7, "StartEmailNewAccount"}},
        {0, 8}, "Unknown");
    ExpectNames<CUserServerMessageNG::IEVerifyType::EVerifyType>(
        &CUserServerMessageNG::IEVerifyType::GetValueName, {{1, "Sms"}, {2, "Narrator"}}, {0, 3}, "Unknown");
    // Zero is a real status here, "SignedOut", and in the next table too, "Disabled". Neither can
    // use 0 as its unnamed value, so both probe 2.
    ExpectNames<CUserServerMessageNG::IEUserStatus::EUserStatus>(
        &CUserServerMessageNG::IEUserStatus::GetValueName, {{0, "SignedOut"}, {1, "SignedIn"}}, {2},
        "Unknown");
    ExpectNames<CUserServerMessageNG::IEAccountStatus::EAccountStatus>(
        &CUserServerMessageNG::IEAccountStatus::GetValueName, {{0, "Disabled"}, {1, "Enabled"}}, {2},
        "Unknown");
    ExpectNames<CUserServerMessageNG::IEAccountDisableReason::EReason>(
        &CUserServerMessageNG::IEAccountDisableReason::GetValueName,
        {{1, "Customer"}, {2, "ExternalAuthority"}, {3, "Hacked"}}, {0, 4}, "Unknown");
    // The units grow with their numbers, from Milliseconds at 1 to Days at 5. Zero has no unit,
    // unlike the status tables above, where 0 carries a name.
    ExpectNames<CUserServerMessageNG::IEDuration::EUnits>(&CUserServerMessageNG::IEDuration::GetValueName,
        {{1, "Milliseconds"}, {2, "Seconds"}, {3, "Minutes"}, {4, "Hours"}, {5, "Days"}}, {0, 6}, "Unknown");
    ExpectNames<CVerificationServerV2Message::IEMessageType::EMessageType>(
        &CVerificationServerV2Message::IEMessageType::GetValueName,
        {{1, "StartSmsVerify"}, {2, "StartNarratorVerify"}, {3, "ValidateVerification"},
            {4, "StartEmailVerify"}, {5, "StartEmailRevocation"}, {6, "StartEmailChange"},
            {7, "StartEmailNewAccount"}, {8, "StartBonusQuery"}, {9, "PayPerCall"},
            {10, "GetVerificationInfo"}, {11, "GetAllowedVerificationTypesForPayments"}, {12, "IsVerified"}},
        {0, 13}, "Unknown");
    ExpectNames<CVerificationServerV2Message::IEVerificationStatus::EVerificationStatus>(
        &CVerificationServerV2Message::IEVerificationStatus::GetValueName,
        {{1, "NarratorCallStarted"}, {2, "NarratorCallEnded"}, {3, "ValidateReady"}, {4, "SmsStarted"},
            {5, "SmsEnded"}},
        {0, 6}, "Unknown");
    // This GetValueName belongs to the message class itself, not to one of its nested IE classes.
    // Number 3 is named "Email" here, so the upper probe is 4.
    ExpectNames<CVerificationServerV2Message::EVerificationType>(&CVerificationServerV2Message::GetValueName,
        {{1, "Sms"}, {2, "Narrator"}, {3, "Email"}}, {0, 4}, "Unknown");
    // IEResult names two enumerations, and a text can have a different number in each: SmsFailed
    // is 13 here and 10001 in the next table, AlreadyVerified is 19 here and 3 there. The spelling
    // can differ as well, as in "NarratorNoanswer" for 7 here against "NarratorNoAnswer" for 1003.
    // Numbers 14 and 15 are the hole before the bonus results.
    ExpectNames<CVerificationServerV2Message::IEResult::EVerificationResult>(
        &CVerificationServerV2Message::IEResult::GetValueName,
        {{1, "ServerError"}, {2, "CliBlocked"}, {3, "Fraud"}, {4, "VelocityExceeded"}, {5, "IncorrectCode"},
            {6, "NarratorNoCodeAnnounced"}, {7, "NarratorNoanswer"}, {8, "NarratorBusy"},
            {9, "NarratorInvalidNumber"}, {10, "NarratorDialingFailed"}, {11, "NarratorUndefined"},
            {12, "NotMobileNumber"}, {13, "SmsFailed"}, {16, "BonusReceived"}, {17, "BonusNotReceived"},
            {18, "BonusDisabled"}, {19, "AlreadyVerified"}},
        {0, 14, 15, 20}, "Unknown");
    // The codes lie in blocks that start at 1, 100, 1000, 10000 and 100000. Probes 4 and 99 are
    // the edges of the first hole, and 108 and 1001 are single numbers missing inside a block. The
    // list is not sorted and need not be, as each number is tested on its own.
    ExpectNames<CVerificationServerV2Message::IEResult::EResultCode>(
        &CVerificationServerV2Message::IEResult::GetValueName,
        {{1, "Success"}, {2, "SystemError"}, {3, "AlreadyVerified"}, {100, "AccountCliInBlockedPrefixes"},
            {101, "AccountCliInBnrFraudBlock"}, {102, "AccountCliInBlockedPRSPrefixes"},
            {103, "AccountCliInvalidNumber"}, {104, "AccountCliVelocityExceeded"},
            {105, "AccountUsernameVelocityExceeded"}, {106, "AccountLockVelocityExceeded"},
            {107, "AccountFraudDetectionByHitList"}, {109, "AccountCliInvalidByCarrierResult"},
            {1000, "NarratorFailedToStartCall"}, {1002, "NarratorConnectedNoCodePlayed"},
            {1003, "NarratorNoAnswer"}, {1004, "NarratorBusy"}, {10000, "SmsNotMobileNumber"},
            {10001, "SmsFailed"}, {100000, "ValidateInvalidCode"}},
        {0, 108, 1001, 4, 99}, "Unknown");
    // Every number from 0 to 77 has a name, so the probes can lie outside the run alone. A
    // function that looked the names up by array index would have to check both bounds to pass: -1
    // would otherwise read before the array and 78 past its end.
    ExpectNames<CVerificationServerV2Message::IEEndCause::EVerificationEndCause>(
        &CVerificationServerV2Message::IEEndCause::GetValueName,
        {{0, "Undefined"}, {1, "Normal"}, {2, "Busy"}, {3, "NoAnswer"}, {4, "NetworkFailure"},
            {5, "BalanceTooLow"}, {6, "DestinationNotFree"}, {7, "TimeLimitReached"},
            {8, "IpAddressCountryBlocked"}, {9, "InvalidNumber"}, {10, "NoChargeInfo"},
            {11, "QEVConditionRed"}, {12, "QEVNoUserInfo"}, {13, "NoRDCResponse"},
            {14, "QEVDayAmountExceeded"}, {15, "QEVWeekAmountExceeded"}, {16, "UserBlockedByIpAndMacAddress"},
            {17, "UserBlockedByIpAddress"}, {18, "UserBlockedByMacAddress"}, {19, "FreeTimeLimitReached"},
            {20, "TestTimeLimitReached"}, {21, "SoundDeviceProblems"}, {22, "ClientLoggedOff"},
            {23, "ClientStopped"}, {24, "Rejected"}, {25, "ClientSystemError"}, {26, "CryptoError"},
            {27, "NoMediaReceived"}, {28, "OtherPartyNotLoggedOn"}, {29, "OtherPartyNotFound"},
            {30, "MaxFreeTrialCallsReached"}, {31, "Answered"}, {32, "P2PCommunicationImpossible"},
            {33, "UserBlockedByFraudDetection"}, {34, "FairUsePolicyLimitReached"},
            {35, "DestinationNotSupported"}, {36, "EmptyMessage"}, {37, "MaxTariffExceeded"},
            {38, "RecordingLimitReached"}, {39, "ClockError"}, {40, "MaxScheduleOffset"},
            {41, "NoRouteFound"}, {42, "SystemInMaintenance"}, {43, "CarrierFailure"},
            {44, "SipCallNotAllowed"}, {45, "InvalidVersion"}, {46, "IpDdiPerHourExceeded"},
            {47, "ResellerBalanceTooLow"}, {48, "UnsupportedFeature"}, {49, "Phone2PhoneUserLimitReached"},
            {50, "Phone2PhoneIPLimitReached"}, {51, "NoResellerModuleResponse"},
            {52, "SMSTotalPerHourIpLimitReached"}, {53, "SMSTotalPerHourUserLimitReached"},
            {54, "BonusReceived"}, {55, "BonusNotReceived"}, {56, "BonusDisabled"},
            {57, "LowCallerDownloadLimitReachedBnr"}, {58, "LowCallerDownlandLimitReachedIP"},
            {59, "UserBlocked"}, {60, "CallSetupTimeout"}, {61, "NoCode"}, {62, "WrongCode"},
            {63, "Disconnected"}, {64, "DialingFailed"}, {65, "CorvendProcessingError"}, {66, "DtmfReceived"},
            {67, "CodeAnnounced"}, {68, "NoCodeAnnounced"}, {69, "VerifyVelocityExceeded"},
            {70, "TooManyAttempts"}, {71, "NoTransactionFound"}, {72, "TransactionOngoing"},
            {73, "NewVerifyAttempt"}, {74, "RPSMSTotalPerHourLimitReached"}, {75, "RPDemoSmsBlocked"},
            {76, "UserBlockedByQevRings"}, {77, "MediaTypeNotSupported"}},
        {78, -1}, "Unknown");
    // The run from 0 to 29 is complete, and 30 and -1 are its neighbours. This function names the
    // processes, whereas NoValueName, tested further down on another process enumeration, must
    // give "Unknown" even for 0, 1 and 29, which are ptUnspecified, ptClient and ptMobileClient
    // here.
    ExpectNames<CVerificationServerV2Message::IEProcessVersion::EProcess>(
        &CVerificationServerV2Message::IEProcessVersion::GetValueName,
        {{0, "ptUnspecified"}, {1, "ptClient"}, {2, "ptConnectionServer"}, {3, "ptUserServer"},
            {4, "ptQueryServer"}, {5, "ptRuleServer"}, {6, "ptSIPClient"}, {7, "ptWebDialTool"},
            {8, "ptSIPRegistration"}, {9, "ptH323Client"}, {10, "ptBulkSmsServer"}, {11, "ptVICWebClient"},
            {12, "ptCorvend"}, {13, "ptUserServerPortal"}, {14, "ptVerificationServer"},
            {15, "ptServiceProcessor"}, {16, "ptNgClientUnspecified"}, {17, "ptVtpWindowsClient"},
            {18, "ptVtpiPhoneClient"}, {19, "ptTcpiPhoneClient"}, {20, "ptVtpAndroidClient"},
            {21, "ptTcpAndroidClient"}, {22, "ptVtpSymbianClient"}, {23, "ptTcpSymbianClient"},
            {24, "ptMobileRegistrationServer"}, {25, "ptVtpBlackBerryClient"}, {26, "ptTcpBlackBerryClient"},
            {27, "ptVtpWindowsPhone7Client"}, {28, "ptTcpWindowsPhone7Client"}, {29, "ptMobileClient"}},
        {30, -1}, "Unknown");
    // The names the user-server and verification messages give to shared enumerations.
    using namespace Zeq::Ng::Messaging::Catalogue;
    // The functions from here to NoValueName are free functions found through the using directive,
    // so their address is written without a class. Each has a name of its own, and E is still
    // spelled out for the casts and the failure text.
    ExpectNames<CVoipSignalingMessageV2::EPhoneNrType>(&PhoneNrTypeName,
        {{0, "Unspecified"}, {1, "Home"}, {2, "Office"}, {3, "Mobile"}, {4, "Voip"}, {5, "Fax"}}, {-1, 6},
        "Unknown");
    ExpectNames<CVoipSignalingMessageV2::EConnectionMethod>(&ConnectionMethodName,
        {{1, "Udp"}, {2, "Tcp"}, {3, "Sip"}, {4, "H323"}, {5, "Zav"}, {6, "Ssl"}}, {0, 7}, "Unknown");
    // Two rows differ from the account message's platform names: 1 is "WindowsDesktop" instead of
    // "Windows", and 6 is "WP7" instead of "WindowsPhone7". There is also no row for -1, which is
    // "Error" in that table.
    ExpectNames<CVoipCommonTypes::EPlatform>(&PlatformName,
        {{1, "WindowsDesktop"}, {2, "iOS"}, {3, "Android"}, {4, "Symbian"}, {5, "BlackBerry"}, {6, "WP7"},
            {7, "ZeriDarevo-Mac"}, {8, "WindowsMobile"}, {9, "WindowsPhone8"}, {10, "WindowsRT"},
            {11, "HTML"}},
        {0, 12}, "Unknown");
    ExpectNames<CVoipSignalingMessageV2::EGender>(
        &GenderName, {{0, "Unspecified"}, {1, "Male"}, {2, "Female"}}, {3}, "Unknown");
    // The named list is empty, so the first loop of ExpectNames does nothing and the check rests
    // on the three probes. They would fail if this enumeration were given the names of the
    // verification server's process table, which has one for each of them.
    ExpectNames<CVoipSignalingMessageV2::EProcess>(&NoValueName, {}, {0, 1, 29}, "Unknown");
    // Other result codes get a text of their own (see the account message's dump).
    ExpectNames<CUserAccountMessage::CResult::EError>(&CUserAccountMessage::CResult::GetValueName,
        {{0, "Unspecified"}, {1, "SystemError"}, {2, "AccountDoesntExist"}, {3, "InvalidUsername"},
            {4, "UserAlreadyRegistered"}, {5, "EmptyVerificationCode"},
            {6, "RegistrationInProgressOnAnotherDevice"}, {7, "WrongVerificationCode"},
            {8, "TooManyVerificationAttempts"}, {9, "PhoneBusy"}, {10, "DialingFailed"},
            {11, "PhoneNotAnswered"}, {12, "VerificationCallInProgress"}, {13, "QevProductNotConfigured"},
            {14, "NotMobileNumber"}, {15, "SmsFailed"}, {16, "HangupBeforeAnnounceCode"},
            {20, "InvalidPasswordTooShort"}, {21, "InvalidPasswordTooLong"},
            {22, "InvalidPasswordInvalidCharacter"}, {23, "InvalidPasswordSameAsAccountName"},
            {24, "InvalidPasswordAllTheSameCharacters"}, {25, "InvalidPasswordIncreasingOrDecreasing"},
            {26, "InvalidPasswordReservedWord"}, {27, "EmailAddressNotValid"}, {28, "RegistrationDenied"},
            {29, "InvalidPassword"}, {30, "InvalidVerificationCode"}, {31, "ServiceNotAllowdForThisLabel"},
            {201, "eVelocityHitCustomerDayTrx"}, {202, "eVelocityHitCustomerWeekTrx"},
            {203, "eVelocityHitCustomerMonthTrx"}, {204, "eVelocityHitDeviceDayTrx"},
            {205, "eVelocityHitDeviceWeekTrx"}, {206, "eVelocityHitDeviceMonthTrx"}},
        {17, 32, 200, 207}, nullptr);
}

} // namespace

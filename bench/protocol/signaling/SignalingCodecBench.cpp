// Encoding and decoding of the two messages the client sends most: the
// log-on message and a contact list of 500 user informations.
#include <benchmark/benchmark.h>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

void FillLogOn(Msg& m)
{
    m.Clear();
    m.Header.uiMessageType = 1;
    m.Header.sUsername = "someone";
    m.PasswordV1.sPassword = "secret-password";
    m.HasPasswordV1 = true;
    m.UserstatusV2 = {1, false};
    m.HasUserstatusV2 = true;
    m.ProductInfoV1 = {3, 7};
    m.HasProductInfoV1 = true;
    m.QevInfoV1 = {12345, 2};
    m.HasQevInfoV1 = true;
    m.LogonMediaInfoV1 = {3, {18, 4, 8, 0, 0}, {true, false, true, false}};
    m.HasLogonMediaInfoV1 = true;
    m.MacAddressV1.aMac = {0, 1, 2, 3, 4, 5};
    m.HasMacAddressV1 = true;
    m.UniqueIdV1.sUniqueId = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    m.HasUniqueIdV1 = true;
    m.PrivateAddressV1.tAddress = {0x0100000A, 5060};
    m.HasPrivateAddressV1 = true;
    m.ProcessVersionV1 = {1, {1, 0, 1}};
    m.HasProcessVersionV1 = true;
}

void FillContactList(Msg& m)
{
    m.Clear();
    m.Header.uiMessageType = 23;
    for (int i = 0; i < 500; ++i) {
        Msg::IEUserInfoV2 tContact;
        tContact.uiContactKind = 1;
        tContact.sUsername = "contact" + std::to_string(i);
        tContact.sDisplayName = "Contact Number " + std::to_string(i);
        tContact.aPhoneNumbers[0] = {Msg::pntOffice, "+3161234" + std::to_string(1000 + i)};
        tContact.aTexts[0] = "Amsterdam";
        m.AddUserInfoV2(tContact);
    }
}

void Encode(benchmark::State& state, void (*fill)(Msg&))
{
    Msg message;
    fill(message);
    if (!message.Encode(Msg::ptClient, 18, true)) {
        state.SkipWithError("the message does not encode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.Encode(Msg::ptClient, 18, true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.GetEncodedLength());
}

void Decode(benchmark::State& state, void (*fill)(Msg&))
{
    Msg source;
    fill(source);
    Msg message;
    if (!source.Encode(Msg::ptClient, 0, false)
        || !message.Decode(
            Msg::ptConnectionServer, source.GetEncodedData(), source.GetEncodedLength(), true)) {
        state.SkipWithError("the message does not encode and decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.Decode(
            Msg::ptConnectionServer, source.GetEncodedData(), source.GetEncodedLength(), true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.GetEncodedLength());
}

} // namespace

BENCHMARK_CAPTURE(Encode, LogOn, &FillLogOn);
BENCHMARK_CAPTURE(Decode, LogOn, &FillLogOn);
BENCHMARK_CAPTURE(Encode, ContactList500, &FillContactList);
BENCHMARK_CAPTURE(Decode, ContactList500, &FillContactList);

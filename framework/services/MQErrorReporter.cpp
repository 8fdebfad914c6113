/*
 * Turns repeated checks of MQ destinations into status messages that go out only when a condition
 * changes. Each kind of problem has its own map from a key to the last known state. A report
 * method first asks Changes, which also stores the new state, and builds a message only if it
 * returns true. A present problem is sent as an error, an absent one as Ok.
 */
#include "framework/services/MQErrorReporter.h"


namespace Zeq::Ng::Connections::MQ::_Private {
namespace {

int32_t StatusType(bool bPresent)
{
    return bPresent ? CStatusMessage::eError : CStatusMessage::eOk;
}

} // namespace

// Created on the first call and shared from then on. The constructor takes any sender, so tests
// build their own reporter.
CMQErrorReporter& CMQErrorReporter::GetInstance()
{
    static CMQErrorReporter reporter(GetFcrStatusSender());
    return reporter;
}

// Compares and records in one step, so call it once per report: a second call with the same state
// returns false.
bool CMQErrorReporter::Changes(TStates& states, const std::string& sKey, bool bPresent)
{
    const auto [it, bNew] = states.try_emplace(sKey, bPresent);
    // A first state counts as a change even when it is false, so a destination that opens at the
    // first attempt sends an Ok.
    if (bNew) {
        return true;
    }
    const bool bChanged = it->second != bPresent;
    it->second = bPresent;
    return bChanged;
}

void CMQErrorReporter::Send(CStatusMessage& message)
{
    m_sender.SendStatusMessage(message);
}

void CMQErrorReporter::ReportMissingConfiguration(bool bPresent, const std::string& sConfigurationName)
{
    if (!Changes(m_missingConfiguration, sConfigurationName, bPresent)) {
        return;
    }
    CStatusMessage message(kStatusCode, StatusType(bPresent));
    message.AddKeyString(kFieldConfigurationName, sConfigurationName);
    message.AddString(kFieldText, "Missing configuration for MQ destination for this process");
    Send(message);
}

// Sends unconditionally; the callers filter with Changes first. The text is the same for error and
// Ok, and only the status type tells them apart.
void CMQErrorReporter::ReportDestination(bool bPresent, const std::string& sConfigurationName,
    const std::string& sQueue, const std::string& sAddress, const char* pszText)
{
    CStatusMessage message(kStatusCode, StatusType(bPresent));
    message.AddKeyString(kFieldConfigurationName, sConfigurationName);
    message.AddKeyString(kFieldRemoteQueue, sQueue);
    message.AddKeyString(kFieldRemoteAddress, sAddress);
    message.AddString(kFieldText, pszText);
    Send(message);
}

void CMQErrorReporter::ReportOpenFailure(bool bPresent, const std::string& sConfigurationName,
    const std::string& sQueue, const std::string& sAddress)
{
    if (Changes(m_openFailure, sConfigurationName + sQueue + sAddress, bPresent)) {
        ReportDestination(bPresent, sConfigurationName, sQueue, sAddress, "Unable to open the MQ");
    }
}

void CMQErrorReporter::ReportSendFailure(bool bPresent, const std::string& sConfigurationName,
    const std::string& sQueue, const std::string& sAddress)
{
    // Send failures have a map of their own, so a successful open doesn't clear a reported send
    // failure.
    if (Changes(m_sendFailure, sConfigurationName + sQueue + sAddress, bPresent)) {
        ReportDestination(bPresent, sConfigurationName, sQueue, sAddress, "Unable to send message");
    }
}

void CMQErrorReporter::ReportDuplicate(
    bool bPresent, const std::string& sConfigurationName, const std::string& sDestinationKey)
{
    if (!Changes(m_duplicate, sConfigurationName + sDestinationKey, bPresent)) {
        return;
    }
    CStatusMessage message(kStatusCode, StatusType(bPresent));
    message.AddKeyString(kFieldConfigurationName, sConfigurationName);
    // Here the text depends on the state, unlike in the other reports, and only the error names
    // the destination.
    if (bPresent) {
        message.AddStringFormat(kFieldText, "Duplicate configuration for MQ %s destination for this process",
            sDestinationKey.c_str());
    } else {
        message.AddString(kFieldText, "Duplicate configuration resolved");
    }
    Send(message);
}

} // namespace Zeq::Ng::Connections::MQ::_Private

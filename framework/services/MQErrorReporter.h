#pragma once
// Turns message-queue problems into framework status messages (code 1482),
// one per change of state of each problem: the first report of a key is
// always sent, also an Ok one, and a repeated report of the same state is
// silent. Called with the framework lock held.
#include "framework/services/StatusMessageSender.h"

#include <map>
#include <string>

namespace Zeq::Ng::Connections::MQ::_Private {

class CMQErrorReporter
{
public:
    static constexpr int32_t kStatusCode = 1482;
    static constexpr int32_t kFieldConfigurationName = 1602;
    static constexpr int32_t kFieldRemoteQueue = 1489;
    static constexpr int32_t kFieldRemoteAddress = 1441;
    static constexpr int32_t kFieldText = 1490;

    static CMQErrorReporter& GetInstance();

    explicit CMQErrorReporter(IStatusMessageSender& sender)
        : m_sender(sender)
    {
    }

    void ReportMissingConfiguration(bool bPresent, const std::string& sConfigurationName);
    void ReportOpenFailure(bool bPresent, const std::string& sConfigurationName, const std::string& sQueue,
        const std::string& sAddress);
    void ReportDuplicate(bool bPresent, const std::string& sConfigurationName, const std::string& sDestinationKey);
    void ReportSendFailure(bool bPresent, const std::string& sConfigurationName, const std::string& sQueue,
        const std::string& sAddress);

private:
    using TStates = std::map<std::string, bool>;

    // Stores the new state; true when it differs from the stored one or is new.
    static bool Changes(TStates& states, const std::string& sKey, bool bPresent);
    void ReportDestination(bool bPresent, const std::string& sConfigurationName, const std::string& sQueue,
        const std::string& sAddress, const char* pszText);
    void Send(CStatusMessage& message);

    IStatusMessageSender& m_sender;
    TStates m_missingConfiguration;
    TStates m_openFailure;
    TStates m_duplicate;
    TStates m_sendFailure;
};

} // namespace Zeq::Ng::Connections::MQ::_Private

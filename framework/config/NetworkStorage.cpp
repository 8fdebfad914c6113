/*
 * Passes a map of changes to the configuration store and follows the answers through two maps, one
 * from client reference to request id and one from request id to the references still open. Store
 * fills both maps, and CompleteElement empties them as answers reach ConfigurationResult. The
 * answer flagged as last decides between commit and rollback and is reported to the listener. A
 * failure starts the probe cycle: the timer leads to OnTimer, which requests an open, and its
 * answer comes back through ConfigurationResult too.
 */
#include "framework/config/NetworkStorage.h"

#include "framework/config/ConfigurationStore.h"

namespace Zeq::Ng::Configuration {

CNetworkStorage& CNetworkStorage::GetInstance()
{
    static CNetworkStorage storage;
    return storage;
}

uint32_t CNetworkStorage::Store(const TValuesMap& values, uint32_t uiRequestId)
{
    if (m_bUnavailable) {
        return eRefused;
    }
    CConfigurationStore& store = CConfigurationStore::GetInstance();
    size_t uiCount = 0;
    for (const auto& [pair, change] : values) {
        // Counted before comparing, so of three changes only the third carries the flag. An empty
        // map skips the loop and gives eStored without any answer to follow.
        const bool bLast = ++uiCount == values.size();
        const uint32_t uiReference = NewClientReference(uiRequestId);
        const uint32_t uiResult = change.bDeleted
            ? store.RequestDelete(pair.sKey, pair.sValueName, this, uiReference, bLast)
            : store.RequestWrite(pair.sKey, pair.sValueName, change.newValue, this, uiReference, bLast);
        if (uiResult != CPhysicalStore::ePending) {
            // No answer will come for this change.
            CompleteElement(uiReference, true);
        }
        if (uiResult == eRefused) {
            return eRefused;
        }
    }
    return eStored;
}

uint32_t CNetworkStorage::NewClientReference(uint32_t uiRequestId)
{
    // The sequence wraps one early: after 0xFFFFFFFE comes 0, so a change never gets the reference
    // reserved for the probe.
    if (m_uiNextSequence == kProbeReference) {
        m_uiNextSequence = 0;
    }
    const uint32_t uiReference = m_uiNextSequence++;
    m_references[uiReference] = uiRequestId;
    m_requests[uiRequestId].outstanding.insert(uiReference);
    return uiReference;
}

CNetworkStorage::TCompletion CNetworkStorage::CompleteElement(uint32_t uiClientReference, bool bSuccess)
{
    // Starts out as finished and failed, so a reference that is not known makes the caller treat
    // the batch as failed.
    TCompletion completion;
    completion.bFinished = true;
    completion.bFailed = true;
    auto reference = m_references.find(uiClientReference);
    if (reference == m_references.end()) {
        return completion;
    }
    completion.uiRequestId = reference->second;
    m_references.erase(reference);
    auto request = m_requests.find(completion.uiRequestId);
    if (request == m_requests.end()) {
        return completion;
    }
    TRequestProgress& progress = request->second;
    // The failure sticks to the request: if the first of three changes fails, the successful third
    // answer still reports bFailed.
    if (!bSuccess) {
        progress.bFailed = true;
    }
    if (progress.outstanding.erase(uiClientReference) == 0) {
        m_requests.erase(request);
        return completion;
    }
    completion.bFinished = progress.outstanding.empty();
    completion.bFailed = progress.bFailed;
    if (completion.bFinished) {
        m_requests.erase(request);
    }
    return completion;
}

void CNetworkStorage::MarkUnavailable()
{
    Timers::CTimers::GetInstance().SetTimer(*this, GetTimerKey(), kProbeIntervalMs, false);
    m_bUnavailable = true;
}

void CNetworkStorage::ConfigurationResult(
    uint32_t uiClientReference, bool bSuccess, const std::string&, bool bLastOne)
{
    // Must come before CompleteElement, which does not know the probe's reference and would report
    // a failed request.
    if (uiClientReference == kProbeReference) {
        if (bSuccess) {
            m_bUnavailable = false;
        } else {
            MarkUnavailable();
        }
        return;
    }
    const TCompletion completion = CompleteElement(uiClientReference, bSuccess);
    if (bLastOne) {
        // A batch is kept only when every change of it was written.
        const bool bKept = bSuccess && !completion.bFailed;
        CConfigurationStore& store = CConfigurationStore::GetInstance();
        if (bKept) {
            store.RequestCommit(nullptr, uiClientReference);
        } else if (CPhysicalStore* pPhysical = store.GetPhysicalStore()) {
            auto* pContext = new TResultContext {uiClientReference, nullptr};
            // Only a pending rollback still needs the context for its answer; otherwise it is
            // freed here.
            if (pPhysical->Rollback(&store, pContext) != CPhysicalStore::ePending) {
                delete pContext;
            }
        }
        if (m_pListener != nullptr) {
            m_pListener->INetworkStorageResult(completion.uiRequestId, bKept);
        }
    }
    // Further failures while already unavailable leave the running probe timer alone.
    if (!bSuccess && !m_bUnavailable) {
        MarkUnavailable();
    }
}

void CNetworkStorage::OnTimer(uintptr_t uiKey)
{
    if (uiKey == GetTimerKey()) {
        CConfigurationStore::GetInstance().RequestOpen(this, kProbeReference);
    }
}

} // namespace Zeq::Ng::Configuration

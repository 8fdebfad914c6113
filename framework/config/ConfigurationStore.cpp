/*
 * Resolves configuration keys to full lower-case paths and looks them up in one sorted map.
 * Searches below a key start with lower_bound and go on while entries begin with the search text,
 * so the shared cursor and search key carry the position from call to call. Section reads gather
 * neighbouring entries of one key, while value reads report entries singly. Requests to the
 * physical store pass through Forward, which hands over a heap context that comes back in
 * OnResult. A root must be set before relative keys resolve to paths with a leading backslash.
 */
#include "framework/config/ConfigurationStore.h"

#include "framework/config/ConfigurationKeys.h"

#include <algorithm>

namespace Zeq::Ng::Configuration {
namespace {

size_t CountBackslashes(const std::string& sKey)
{
    return static_cast<size_t>(std::count(sKey.begin(), sKey.end(), '\\'));
}

// Backslashes inside the text stay: "\a\b" becomes "a\b". Text of backslashes alone, or none,
// gives an empty string, and past that check the second search cannot fail.
std::string TrimBothEnds(const std::string& sText)
{
    const size_t uiFirst = sText.find_first_not_of('\\');
    if (uiFirst == std::string::npos) {
        return std::string();
    }
    return sText.substr(uiFirst, sText.find_last_not_of('\\') - uiFirst + 1);
}

} // namespace

CConfigurationStore& CConfigurationStore::GetInstance()
{
    static CConfigurationStore store;
    return store;
}

void CConfigurationStore::MakeAbsoluteKey(std::string& sKey, uint32_t uiTree) const
{
    LowerKey(sKey);
    // An absolute key leaves here with its trailing backslashes, so "\system\tcp\" and
    // "\system\tcp" are different keys.
    if (!sKey.empty() && sKey[0] == '\\') {
        return;
    }
    switch (uiTree) {
    case eTreeSystem:
        sKey = m_sRoot + "system\\" + sKey;
        break;
    case eTreeApplication:
        sKey = m_sRoot + "application\\" + sKey;
        break;
    default:
        sKey = m_sRoot + sKey;
        break;
    }
    // An empty key would otherwise end in the folder's backslash: "\system\" becomes "\system".
    // The size check keeps the bare root "\" whole.
    while (sKey.size() > 1 && sKey.back() == '\\') {
        sKey.pop_back();
    }
}

void CConfigurationStore::MakeRelativeKey(std::string& sKey) const
{
    LowerKey(sKey);
    // With the bare root "\" the key stays absolute, folder included.
    if (sKey.empty() || sKey[0] != '\\' || m_sRoot == "\\") {
        return;
    }
    // The root is the start of both folder prefixes, so it must come last; tried first, it would
    // leave "system\tcp" instead of "tcp".
    for (const std::string& sPrefix : {m_sRoot + "application\\", m_sRoot + "system\\", m_sRoot}) {
        if (StartsWith(sKey, sPrefix)) {
            sKey.erase(0, sPrefix.size());
            return;
        }
    }
}

bool CConfigurationStore::GetValue(
    std::string_view sKey, std::string_view sValueName, CConfigurationValue& value)
{
    return GetTreeValue(sKey, sValueName, value, eTreeSystem);
}

bool CConfigurationStore::GetTreeValue(
    std::string_view sKeyIn, std::string_view sValueNameIn, CConfigurationValue& value, uint32_t uiTree)
{
    std::string sKey(sKeyIn);
    std::string sValueName(sValueNameIn);
    MakeAbsoluteKey(sKey, uiTree);
    LowerKey(sValueName);
    // The lookup moves the shared cursor, to the end on a miss, but leaves the search key alone.
    // On a miss the caller's value is not touched.
    m_cursor = m_tree.find(TKeyPair {std::move(sKey), std::move(sValueName)});
    if (m_cursor == m_tree.end()) {
        return false;
    }
    value = m_cursor->second;
    return true;
}

// Compares text, not path levels, so a search for "\system\servers" also takes in
// "\system\servers2".
bool CConfigurationStore::CursorInSearch() const
{
    return m_cursor != m_tree.end() && StartsWith(m_cursor->first.sKey, m_sSearchKey);
}

bool CConfigurationStore::FindFirst(std::string sKey, CConfigItemList& list)
{
    MakeAbsoluteKey(sKey, eTreeSystem);
    m_sSearchKey = std::move(sKey);
    // The empty value name makes the search start at the first value of the key itself, or at the
    // next entry in order when the key has none.
    m_cursor = m_tree.lower_bound(TKeyPair {m_sSearchKey, std::string()});
    if (m_cursor == m_tree.end()) {
        return false;
    }
    return NextSection(list);
}

bool CConfigurationStore::FindNext(CConfigItemList& list)
{
    return NextSection(list);
}

// Starts wherever the cursor stands and leaves it on the first entry after the section it read,
// which is why FindNext needs no step of its own.
bool CConfigurationStore::NextSection(CConfigItemList& list)
{
    // Levels are counted in backslashes. A search key "\system\tcp" has two, so "\system\tcp\a"
    // with three is a section and "\system\tcp\a\b" with four is passed over.
    const size_t uiSearchDepth = CountBackslashes(m_sSearchKey);
    for (;;) {
        if (!CursorInSearch()) {
            return false;
        }
        list.Reset();
        // Keys more than one level below the search key belong to no section.
        while (CountBackslashes(m_cursor->first.sKey) > uiSearchDepth + 1) {
            ++m_cursor;
            if (!CursorInSearch()) {
                return false;
            }
        }
        const std::string sSection = m_cursor->first.sKey;
        do {
            const CConfigurationValue& value = m_cursor->second;
            if (value.GetType() == CConfigurationValue::eInteger) {
                list.SetInteger(m_cursor->first.sValueName, value.GetInteger());
            } else if (value.GetType() == CConfigurationValue::eString) {
                list.SetString(m_cursor->first.sValueName, value.GetString());
            }
            // Values of other types are left out of the list, but the cursor must still pass them
            // or the loop would not end.
            ++m_cursor;
        } while (m_cursor != m_tree.end() && m_cursor->first.sKey == sSection);
        // A section the list does not accept is dropped, and the outer loop resets the list and
        // tries the next key.
        if (list.Finish(sSection)) {
            return true;
        }
    }
}

bool CConfigurationStore::ReportValue(
    std::string& sSubKey, std::string& sValueName, CConfigurationValue& value, std::string* psAbsoluteKey)
{
    if (!CursorInSearch()) {
        return false;
    }
    const std::string& sKey = m_cursor->first.sKey;
    // For the search key "\system\k", the entry key "\system\k\a\b" gives "a\b", and the search
    // key's own values give an empty sub-key.
    sSubKey = TrimBothEnds(sKey.substr(m_sSearchKey.size()));
    sValueName = m_cursor->first.sValueName;
    value = m_cursor->second;
    if (psAbsoluteKey != nullptr) {
        *psAbsoluteKey = sKey;
    }
    return true;
}

bool CConfigurationStore::FindFirstValue(std::string sKey, std::string& sSubKey, std::string& sValueName,
    CConfigurationValue& value, uint32_t uiTree, std::string* psAbsoluteKey)
{
    MakeAbsoluteKey(sKey, uiTree);
    m_sSearchKey = std::move(sKey);
    m_cursor = m_tree.lower_bound(TKeyPair {m_sSearchKey, std::string()});
    return ReportValue(sSubKey, sValueName, value, psAbsoluteKey);
}

bool CConfigurationStore::FindNextValue(
    std::string& sSubKey, std::string& sValueName, CConfigurationValue& value, std::string* psAbsoluteKey)
{
    // Stepping past the end of a map is undefined, so a finished search stops here and keeps
    // returning false.
    if (m_cursor == m_tree.end()) {
        return false;
    }
    ++m_cursor;
    return ReportValue(sSubKey, sValueName, value, psAbsoluteKey);
}

bool CConfigurationStore::GetFirstEntry(
    std::string& sKey, std::string& sValueName, CConfigurationValue& value)
{
    m_cursor = m_tree.begin();
    if (m_cursor == m_tree.end()) {
        return false;
    }
    sKey = m_cursor->first.sKey;
    sValueName = m_cursor->first.sValueName;
    value = m_cursor->second;
    return true;
}

// Walks to the end of the map without regard to the search key. The first test guards the
// increment in the second.
bool CConfigurationStore::GetNextEntry(std::string& sKey, std::string& sValueName, CConfigurationValue& value)
{
    if (m_cursor == m_tree.end() || ++m_cursor == m_tree.end()) {
        return false;
    }
    sKey = m_cursor->first.sKey;
    sValueName = m_cursor->first.sValueName;
    value = m_cursor->second;
    return true;
}

// Inserting into a map leaves its iterators valid, so the cursor keeps its entry even while an
// enumeration runs.
bool CConfigurationStore::SetValue(std::string sKey, std::string sValueName, const CConfigurationValue& value)
{
    LowerKeyPair(sKey, sValueName);
    const auto [it, bInserted]
        = m_tree.insert_or_assign(TKeyPair {std::move(sKey), std::move(sValueName)}, value);
    return bInserted;
}

void CConfigurationStore::RemoveValue(std::string sKey, std::string sValueName)
{
    LowerKeyPair(sKey, sValueName);
    // The shared cursor moves on past an entry that goes.
    const auto erase = [this](TTree::iterator it) {
        // Must be compared before the erase, which makes the iterator invalid, and the cursor too
        // if it is on the same entry.
        const bool bCursor = it == m_cursor;
        it = m_tree.erase(it);
        if (bCursor) {
            m_cursor = it;
        }
        return it;
    };
    if (!sValueName.empty()) {
        const auto it = m_tree.find(TKeyPair {std::move(sKey), std::move(sValueName)});
        if (it != m_tree.end()) {
            erase(it);
        }
        return;
    }
    // The key is not moved from here, because the loop still compares with it. Sub-keys differ in
    // text and therefore stay.
    auto it = m_tree.lower_bound(TKeyPair {sKey, std::string()});
    while (it != m_tree.end() && it->first.sKey == sKey) {
        it = erase(it);
    }
}

// The root must end in a backslash, since keys are appended directly: "PC-1", "Phone" and "0" give
// "\machines\pc-1\phone\0\".
void CConfigurationStore::SetRoot(
    const std::string& sComputer, const std::string& sApplication, const std::string& sInstance)
{
    m_sRoot = "\\machines\\" + sComputer + "\\" + sApplication + "\\" + sInstance + "\\";
    LowerKey(m_sRoot);
}

void CConfigurationStore::SetRoot(const std::string& sComputer)
{
    m_sRoot = "\\machines\\" + sComputer + "\\";
    LowerKey(m_sRoot);
}

void CConfigurationStore::SetRoot()
{
    m_sRoot = "\\";
}

// Owns the context until the store returns ePending; from then on OnResult frees it. A store must
// therefore not call OnResult with the context and then return another result, or it would be
// freed twice. With any result but ePending the caller has to act on the return value, as no
// answer is sent from here.
template<typename TRequest>
uint32_t CConfigurationStore::Forward(
    IConfigurationResult* pRequester, uint32_t uiClientReference, TRequest request)
{
    if (m_pPhysicalStore == nullptr) {
        return CPhysicalStore::eNotTaken;
    }
    auto* pContext = new TResultContext {uiClientReference, pRequester};
    const uint32_t uiResult = request(pContext);
    if (uiResult != CPhysicalStore::ePending) {
        delete pContext;
    }
    return uiResult;
}

uint32_t CConfigurationStore::RequestLoad(IConfigurationResult* pRequester, uint32_t uiClientReference)
{
    return Forward(pRequester, uiClientReference,
        [this](TResultContext* pContext) { return m_pPhysicalStore->Load(this, pContext); });
}

uint32_t CConfigurationStore::RequestWrite(std::string sKey, std::string sValueName,
    const CConfigurationValue& value, IConfigurationResult* pRequester, uint32_t uiClientReference,
    bool bLastOne)
{
    LowerKeyPair(sKey, sValueName);
    // The lambda runs before Forward returns, so capturing by reference holds. A store that
    // finishes later must copy the key and value name, which end with this call.
    return Forward(pRequester, uiClientReference, [&](TResultContext* pContext) {
        return m_pPhysicalStore->Write(sKey, sValueName, value, this, pContext, bLastOne);
    });
}

uint32_t CConfigurationStore::RequestDelete(std::string sKey, std::string sValueName,
    IConfigurationResult* pRequester, uint32_t uiClientReference, bool bLastOne)
{
    LowerKeyPair(sKey, sValueName);
    return Forward(pRequester, uiClientReference, [&](TResultContext* pContext) {
        return m_pPhysicalStore->Delete(sKey, sValueName, this, pContext, bLastOne);
    });
}

uint32_t CConfigurationStore::RequestCommit(IConfigurationResult* pRequester, uint32_t uiClientReference)
{
    return Forward(pRequester, uiClientReference,
        [this](TResultContext* pContext) { return m_pPhysicalStore->Commit(this, pContext); });
}

uint32_t CConfigurationStore::RequestOpen(IConfigurationResult* pRequester, uint32_t uiClientReference)
{
    return Forward(pRequester, uiClientReference,
        [this](TResultContext* pContext) { return m_pPhysicalStore->Open(this, pContext); });
}

// Takes one answer per context, which is gone afterwards. The requester is a plain pointer and
// must live until then; a null one just means that nobody is told.
void CConfigurationStore::OnResult(
    TResultContext* pContext, bool bSuccess, const std::string& sText, bool bLastOne)
{
    if (pContext == nullptr) {
        return;
    }
    if (pContext->pRequester != nullptr) {
        pContext->pRequester->ConfigurationResult(pContext->uiClientReference, bSuccess, sText, bLastOne);
    }
    delete pContext;
}

} // namespace Zeq::Ng::Configuration

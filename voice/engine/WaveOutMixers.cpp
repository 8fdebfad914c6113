// The wave-out mixers shared by device: one table by device number, one
// from product names to the numbers they were last seen under, both behind
// one lock that also covers every mixer call of opening and closing.
#include <climits>
#include <cstring>
#include <mutex>

#include "framework/messaging/MemDbsSZ.h"
#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/audio/AudioBackend.h"
#include "voice/engine/WaveOutMixer.h"

namespace VoiceEngine {

namespace {

using Zeq::Ng::CMemDbsInt;
using Zeq::Ng::CMemDbsSZ;
using Zeq::Ng::CMemDbsTable;

// Counts the terminating zero: the copy in RefreshWaveOutDevices keeps at most 254 bytes of a
// name.
constexpr size_t kNameBytes = 255;

// Entries are copied in and out of the tables, so the mixer is a plain pointer owned by whichever
// entry is in the table. It is non-null exactly while the count is above zero, and one copy alone
// may delete it.
struct SWaveOutMixerEntry
{
    int32_t m_nRefCount = 0;
    CWaveOutMixer* m_pMixer = nullptr;
    // Tells this device's entry from a later one under the same name.
    uint64_t m_uiGeneration = 0;
    char m_szName[kNameBytes] = {};
};

using TMixerTable = CMemDbsTable<CMemDbsInt, SWaveOutMixerEntry>;
using TNameTable = CMemDbsTable<CMemDbsSZ<kNameBytes>, int32_t>;

struct TWaveOutMixers
{
    std::mutex lock;
    TMixerTable mixers;
    TNameTable names;
    uint64_t uiNextGeneration = 1;
};

TWaveOutMixers& Tables()
{
    static TWaveOutMixers tables;
    return tables;
}

} // namespace

TWaveOutMixerToken AcquireWaveOutMixer(int iDevice)
{
    TWaveOutMixers& t = Tables();
    const std::lock_guard lock(t.lock);
    SWaveOutMixerEntry entry;
    // Gives a copy; the changes below take effect with the Insert.
    if (!t.mixers.Get(iDevice, entry))
        return {};
    if (entry.m_nRefCount != 0)
        ++entry.m_nRefCount;
    else {
        auto* pMixer = new CWaveOutMixer;
        if (pMixer->Open(iDevice)) {
            entry.m_nRefCount = 1;
            entry.m_pMixer = pMixer;
        } else
            delete pMixer;
    }
    // After a failed open this puts the entry back with a count of 0, so the next acquire tries to
    // open the device again.
    t.mixers.Insert(iDevice, entry);
    if (entry.m_nRefCount == 0)
        return {};
    return { entry.m_szName, entry.m_uiGeneration };
}

void ReleaseWaveOutMixer(const TWaveOutMixerToken& token)
{
    if (token.sName.empty())
        return;
    TWaveOutMixers& t = Tables();
    const std::lock_guard lock(t.lock);
    int32_t iDevice = 0;
    SWaveOutMixerEntry entry;
    // The name leads to the device's present number, and the generation proves that the entry is
    // still the one the token was given for. A count of 0 means a release too many and is ignored.
    if (!t.names.Get(token.sName.c_str(), iDevice) || !t.mixers.Get(iDevice, entry)
        || entry.m_uiGeneration != token.uiGeneration || entry.m_nRefCount <= 0)
        return;
    if (entry.m_nRefCount == 1) {
        delete entry.m_pMixer;
        entry.m_pMixer = nullptr;
        entry.m_nRefCount = 0;
    } else
        --entry.m_nRefCount;
    t.mixers.Insert(iDevice, entry);
}

// Rebuilds the table by number: entries whose name is still listed move to their new number with
// count and mixer intact, new names get a fresh entry, and what remains belongs to devices that
// are gone.
void RefreshWaveOutDevices()
{
    std::vector<Zeq::Platform::Audio::TAudioEndpointInfo> devices;
    Zeq::Platform::Audio::GetAudioBackend().ListEndpoints(Zeq::Platform::Audio::EDataFlow::Render, devices);
    // A later device of the same name takes the name's number.
    TNameTable current;
    for (size_t n = 0; n < devices.size(); ++n)
        current.Insert(devices[n].sProductName.c_str(), static_cast<int32_t>(n));

    TWaveOutMixers& t = Tables();
    const std::lock_guard lock(t.lock);
    TMixerTable previous;
    int32_t iNumber = INT32_MIN;
    SWaveOutMixerEntry entry;
    // GetNext goes on from the key after the given one, so the lowest possible number is looked up
    // by itself first.
    if (t.mixers.Get(iNumber, entry))
        previous.Insert(iNumber, entry);
    while (t.mixers.GetNext(iNumber, entry))
        previous.Insert(iNumber, entry);
    // Emptied before the entries are put back, so two devices that swap numbers 0 and 1 cannot
    // overwrite each other; the old state is read from the copy.
    t.mixers.Clear();

    char szName[kNameBytes] = {};
    int32_t iNew = 0;
    while (current.GetNext(szName, iNew)) {
        int32_t iOld = 0;
        if (t.names.Get(szName, iOld) && previous.Get(iOld, entry)) {
            t.names.Insert(szName, iNew);
            // Taken out of the copy, or the clean-up at the end would delete a mixer that is in
            // use again.
            previous.Delete(iOld);
            t.mixers.Insert(iNew, entry);
        } else {
            t.names.Insert(szName, iNew);
            SWaveOutMixerEntry fresh;
            fresh.m_uiGeneration = t.uiNextGeneration++;
            const size_t uiLength = strnlen(szName, kNameBytes - 1);
            std::memcpy(fresh.m_szName, szName, uiLength);
            fresh.m_szName[uiLength] = '\0';
            t.mixers.Insert(iNew, fresh);
        }
    }
    // Names no device carries any more.
    std::vector<std::string> gone;
    char szKnown[kNameBytes] = {};
    int32_t iKnown = 0;
    while (t.names.GetNext(szKnown, iKnown)) {
        int32_t iIgnored = 0;
        if (!current.Get(szKnown, iIgnored))
            gone.emplace_back(szKnown);
    }
    // Deleted after the walk is over, so the table does not change under GetNext.
    for (const std::string& sName : gone)
        t.names.Delete(sName.c_str());
    // The devices that disappeared lose their mixers, whoever holds them.
    iNumber = INT32_MIN;
    // For a device nobody holds the pointer is null and the delete does nothing.
    if (previous.Get(iNumber, entry))
        delete entry.m_pMixer;
    while (previous.GetNext(iNumber, entry))
        delete entry.m_pMixer;
    previous.Clear();
}

// A number without an entry reads as no users and not open.
int GetWaveOutMixerUsers(int iDevice, bool* pbOpen)
{
    TWaveOutMixers& t = Tables();
    const std::lock_guard lock(t.lock);
    SWaveOutMixerEntry entry;
    if (!t.mixers.Get(iDevice, entry))
        entry = {};
    if (pbOpen)
        *pbOpen = entry.m_pMixer != nullptr;
    return entry.m_nRefCount;
}

void ClearWaveOutMixers()
{
    TWaveOutMixers& t = Tables();
    const std::lock_guard lock(t.lock);
    int32_t iNumber = INT32_MIN;
    SWaveOutMixerEntry entry;
    if (t.mixers.Get(iNumber, entry))
        delete entry.m_pMixer;
    while (t.mixers.GetNext(iNumber, entry))
        delete entry.m_pMixer;
    // The generation counter is not reset, so a token from before the clear matches no entry made
    // after it.
    t.mixers.Clear();
    t.names.Clear();
}

} // namespace VoiceEngine

/*
 * Stores per-device audio values as configuration text and reads them back. Save walks both tables
 * and writes a version, the microphone entries and the device pairs; Load looks for these sections
 * in that same order, each from behind the last one found. Fractions travel as whole numbers
 * scaled by 10^12, and keys become element names through an escape that Load reverses. Fields
 * within a record are also searched in order, so the writing order in Save and the name lists in
 * Load must change together.
 */
#include "voice/engine/base/DeviceConfiguration.h"
#include "voice/engine/base/ConfigXml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace VoiceEngine {

namespace {

// Applied to every fraction on saving, so 0.5 is written as 500000000000; on loading it divides
// only the double field.
constexpr double kScale = 1e12;
// 10^12 rounded to single precision, the divisor of the float fields.
constexpr double kFloatScale = 999999995904.0;

TConfigXmlElement Leaf(const char* pszName, const std::string& sText)
{
    return TConfigXmlElement {pszName, sText, {}};
}


// Numbers as "%d" and its 64-bit forms read them, out-of-range values
// saturated; 0 when no number stands at the start.
int32_t ReadInt(const std::string& sText)
{
    char* pEnd = nullptr;
    errno = 0;
    const long long llValue = std::strtoll(sText.c_str(), &pEnd, 10);
    if (pEnd == sText.c_str())
        return 0;
    // The 64-bit result is narrowed by clamping, because a plain cast would keep just the low
    // bits: "99999999999" gives INT32_MAX.
    return static_cast<int32_t>(std::clamp<long long>(llValue, INT32_MIN, INT32_MAX));
}

uint64_t ReadUnsigned64(const std::string& sText)
{
    char* pEnd = nullptr;
    const unsigned long long ullValue = std::strtoull(sText.c_str(), &pEnd, 10);
    return pEnd == sText.c_str() ? 0 : static_cast<uint64_t>(ullValue);
}

int64_t ReadSigned64(const std::string& sText)
{
    char* pEnd = nullptr;
    const long long llValue = std::strtoll(sText.c_str(), &pEnd, 10);
    return pEnd == sText.c_str() ? 0 : static_cast<int64_t>(llValue);
}

// Finds the next element named exactly sName from uiFrom on; its index, or
// the size when there is none.
size_t FindFrom(const std::vector<TConfigXmlElement>& elements, size_t uiFrom, const char* pszName)
{
    for (size_t i = uiFrom; i < elements.size(); ++i)
        if (elements[i].sName == pszName)
            return i;
    return elements.size();
}

// Reads the named values in order, each searched from after the one last
// found; a missing one leaves its value and the search position.
template <typename TRead>
void ReadInOrder(const std::vector<TConfigXmlElement>& children, std::initializer_list<const char*> names, TRead read)
{
    // Example with StepSize, TimeLine1, TimeLine2 wanted and the children stored as TimeLine1,
    // StepSize, TimeLine2: StepSize is found at index 1, TimeLine1 is then sought from index 2 and
    // missed, and TimeLine2 is found at 2.
    size_t uiFrom = 0;
    int iField = 0;
    for (const char* pszName : names) {
        const size_t uiAt = FindFrom(children, uiFrom, pszName);
        if (uiAt < children.size()) {
            read(iField, children[uiAt].sText);
            uiFrom = uiAt + 1;
        }
        // Counts missing names too, so the number passed to read is the position in the name list
        // and not the number of values found.
        ++iField;
    }
}

bool IsUsableKey(const std::string& sKey)
{
    // The limit equals the capacity given to the table's key type.
    if (sKey.empty() || sKey.size() > 512)
        return false;
    // Reading the bytes as unsigned lets those above 0x7F through; as signed values they would be
    // negative and fall below 0x20.
    for (unsigned char c : sKey)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

uint64_t ScaleToUnsigned64(double dValue)
{
    const double d = std::trunc(dValue * kScale);
    // Written as a negation so that NaN, which fails every comparison, gives 0 together with zero
    // and negative values.
    if (!(d > 0.0))
        return 0;
    // The bound is 2^64, the first value that does not fit. It must be tested before the cast,
    // since converting an out-of-range double is undefined.
    if (d >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

int64_t ScaleToSigned64(double dValue)
{
    const double d = std::trunc(dValue * kScale);
    // NaN would pass both range checks below and reach the cast, so it is sorted out first.
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return INT64_MAX;
    // The limits are not symmetric: -2^63 itself fits in the type while 2^63 does not, hence '<'
    // here and '>=' above.
    if (d < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

// Each byte that is not alphanumeric becomes seven characters, so "a b" turns into "a_x0020_b".
// The underscore is escaped as well, which lets the decoder take every underscore as the start of
// an escape.
std::string EncodeElementName(const std::string& sKey)
{
    std::string sName;
    for (unsigned char c : sKey) {
        if (std::isalnum(c))
            sName += static_cast<char>(c);
        else
            {
            // Exactly enough for the seven characters and the terminator; the value is a single
            // byte, so four hex digits always hold it.
            char sz[8];
            std::snprintf(sz, sizeof sz, "_x%.4x_", static_cast<unsigned>(c));
            sName += sz;
        }
    }
    return sName;
}

std::string DecodeElementName(const std::string& sName)
{
    std::string sKey;
    size_t i = 0;
    while (i < sName.size()) {
        // An escape needs six more characters after the underscore. With fewer left, the
        // underscore is copied as ordinary text.
        if (sName[i] == '_' && i + 6 < sName.size()) {
            unsigned uiValue = 0;
            const std::string sDigits = sName.substr(i + 2, 4);
            if (std::sscanf(sDigits.c_str(), "%4x", &uiValue) == 1) {
                // The value is cut to one byte, the unit in which the encoder works.
                sKey += static_cast<char>(uiValue & 0xFF);
                i += 7;
            } else {
                ++i;
            }
            continue;
        }
        sKey += sName[i++];
    }
    return sKey;
}

std::string CDeviceConfiguration::Save(int32_t nVersionHigh, int32_t nVersionLow)
{
    std::string sText;
    if (m_deviceSpecific.GetCount() == 0 && m_micSpecific.GetCount() == 0)
        return sText;
    TConfigXmlElement version {"Version", "", {}};
    // The version comes from the arguments; the numbers remembered from the last Load are not
    // written.
    version.children.push_back(Leaf("VersionHigh", std::to_string(nVersionHigh)));
    version.children.push_back(Leaf("VersionLow", std::to_string(nVersionLow)));
    WriteConfigXml(version, sText);

    TConfigXmlElement mic {"MicSpecific", "", {}};
    std::string sKey;
    MicSpecificValues values;
    for (int32_t r = m_micSpecific.GetFirst(sKey, values); r == 1; r = m_micSpecific.GetNext(sKey, values)) {
        TConfigXmlElement entry {EncodeElementName(sKey), "", {}};
        entry.children.push_back(Leaf("StepSize", std::to_string(ScaleToUnsigned64(values.StepSize))));
        entry.children.push_back(Leaf("TimeLine1", std::to_string(ScaleToSigned64(values.TimeLine1))));
        entry.children.push_back(Leaf("TimeLine2", std::to_string(ScaleToSigned64(values.TimeLine2))));
        mic.children.push_back(std::move(entry));
    }
    WriteConfigXml(mic, sText);

    TConfigXmlElement device {"DeviceSpecific", "", {}};
    SpeakerMicCorrection correction;
    for (int32_t r = m_deviceSpecific.GetFirst(sKey, correction); r == 1; r = m_deviceSpecific.GetNext(sKey, correction)) {
        TConfigXmlElement record {"SpeakerMicCorrection", "", {}};
        // The order of these four leaves is the one Load searches in. Writing bBoostEnabled first,
        // for instance, would make Load miss it.
        record.children.push_back(Leaf("MicGain", std::to_string(correction.MicGain)));
        record.children.push_back(Leaf("fCorrection", std::to_string(ScaleToUnsigned64(correction.fCorrection))));
        record.children.push_back(Leaf("iFrames", std::to_string(correction.iFrames)));
        record.children.push_back(Leaf("bBoostEnabled", std::to_string(correction.bBoostEnabled ? 1 : 0)));
        device.children.push_back(TConfigXmlElement {EncodeElementName(sKey), "", {std::move(record)}});
    }
    WriteConfigXml(device, sText);
    return sText;
}

void CDeviceConfiguration::Load(const std::string& sText)
{
    // Pairs are emptied before anything is parsed, so even an unusable text removes the old ones,
    // while microphone entries stay and are merged. The version restarts at 0.0, which then stands
    // for a text without one.
    m_deviceSpecific.Clear();
    m_nVersionHigh = 0;
    m_nVersionLow = 0;
    const std::vector<TConfigXmlElement> top = ParseConfigXml(sText);
    size_t uiFrom = 0;
    const size_t uiVersion = FindFrom(top, 0, "Version");
    if (uiVersion < top.size()) {
        for (const TConfigXmlElement& child : top[uiVersion].children) {
            // Only these two names are matched without regard to case; all other element names
            // must match exactly.
            if (strcasecmp(child.sName.c_str(), "versionhigh") == 0)
                m_nVersionHigh = ReadInt(child.sText);
            else if (strcasecmp(child.sName.c_str(), "versionlow") == 0)
                m_nVersionLow = ReadInt(child.sText);
        }
        uiFrom = uiVersion + 1;
    }
    const size_t uiMic = FindFrom(top, uiFrom, "MicSpecific");
    if (uiMic < top.size()) {
        size_t uiEntries = 0;
        for (const TConfigXmlElement& entry : top[uiMic].children) {
            const std::string sKey = DecodeElementName(entry.sName);
            // The count rises only for usable keys, because the first test cuts the expression
            // short. It limits one text, not the table, which may already hold entries from an
            // earlier Load.
            if (!IsUsableKey(sKey) || ++uiEntries > kMaxEntries)
                continue;
            MicSpecificValues values;
            ReadInOrder(entry.children, {"StepSize", "TimeLine1", "TimeLine2"}, [&](int iField, const std::string& s) {
                if (iField == 0)
                    values.StepSize = static_cast<float>(static_cast<double>(ReadUnsigned64(s)) / kFloatScale);
                else
                    (iField == 1 ? values.TimeLine1 : values.TimeLine2)
                        = static_cast<float>(static_cast<double>(ReadSigned64(s)) / kFloatScale);
            });
            m_micSpecific.Insert(sKey, values);
        }
        uiFrom = uiMic + 1;
    }
    const size_t uiDevice = FindFrom(top, uiFrom, "DeviceSpecific");
    if (uiDevice < top.size()) {
        size_t uiEntries = 0;
        for (const TConfigXmlElement& entry : top[uiDevice].children) {
            const std::string sKey = DecodeElementName(entry.sName);
            // An entry without this record is skipped and does not count towards the limit.
            const size_t uiRecord = FindFrom(entry.children, 0, "SpeakerMicCorrection");
            if (!IsUsableKey(sKey) || uiRecord >= entry.children.size() || ++uiEntries > kMaxEntries)
                continue;
            SpeakerMicCorrection correction;
            ReadInOrder(entry.children[uiRecord].children, {"MicGain", "fCorrection", "iFrames", "bBoostEnabled"},
                [&](int iField, const std::string& s) {
                    switch (iField) {
                    case 0:
                        correction.MicGain = ReadInt(s);
                        break;
                    case 1:
                        correction.fCorrection = static_cast<double>(ReadUnsigned64(s)) / kScale;
                        break;
                    case 2:
                        correction.iFrames = ReadInt(s);
                        break;
                    default:
                        correction.bBoostEnabled = ReadInt(s) > 0;
                        break;
                    }
                });
            m_deviceSpecific.Insert(sKey, correction);
        }
    }
    // Runs last, so pairs just read are dropped again while microphone entries stay. Both parts
    // must hold: 5.13 and a missing version (0.0) lose their pairs, but 5.14, 4.20 and 6.0 keep
    // them.
    if (m_nVersionHigh <= 5 && m_nVersionLow < 14)
        m_deviceSpecific.Clear();
}

} // namespace VoiceEngine

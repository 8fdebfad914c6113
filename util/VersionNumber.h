#pragma once
// A version as four signed numbers (major, minor, build, revision; -1 means
// unset), read from the two text forms the service uses ("5.1 Build 23" and
// "5.1.23.4"), compared part by part and printed. A plain value.
#include <compare>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// Reads "%d.%d build %d" the way formatted C input does (white space before
// each number and before "build" is optional, a sign is allowed, anything
// after the last number is ignored) from an already lower-cased text.
// Returns false, changing nothing, when the three numbers are not all there
// or one does not fit an int.
bool ScanVersionWithBuild(std::string_view sLower, int& iMajor, int& iMinor, int& iBuild);

class CVersionNumber
{
public:
    CVersionNumber() = default;
    explicit CVersionNumber(std::string_view sText) { Parse(sText); }

    void Set(int iMajor, int iMinor, int iBuild, int iRevision);

    // "5.1 build 23" (any case) gives 5, 1, 23 with the revision unset;
    // "5.1.23.4" gives all four. False, and no change, for anything else.
    bool Parse(std::string_view sText);

    // "%d.%02d build %03d" when the revision is unset, else "%d.%d.%d.%d".
    std::string Format() const;

    int GetMajor() const { return m_iMajor; }
    int GetMinor() const { return m_iMinor; }
    int GetBuild() const { return m_iBuild; }
    int GetRevision() const { return m_iRevision; }

    // Lexicographic over (major, minor, build, revision); unset sorts first.
    auto operator<=>(const CVersionNumber&) const = default;

private:
    int m_iMajor = -1;
    int m_iMinor = -1;
    int m_iBuild = -1;
    int m_iRevision = -1;
};

} // namespace Zeq::Ng

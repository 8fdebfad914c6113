#pragma once
// The signed list of an update's files: for every file its name, size and
// SHA-256. The live update installs nothing the list does not name, and
// nothing whose bytes differ from it. The text form, one line each:
//   MANIFEST=1
//   FILE=<name>;<size in bytes, decimal>;<SHA-256, 64 lower-case hex digits>
//   ...
//   SIGNATURE=<Ed25519 signature, 128 lower-case hex digits>
// The signature covers every line before it, each followed by one LF, so a
// reply's CR LF line ends do not matter. Any thread may call.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

using TSha256 = std::array<uint8_t, 32>;

struct TUpdateManifestEntry
{
    std::string sName;
    uint64_t uiSize = 0;
    TSha256 sha256 {};
};

// Names are joined to the program's folder: only [A-Za-z0-9._-], at most
// 128 characters, and never "." or "..".
bool IsUpdateFileName(std::string_view sName);

// The public key (PEM) that signs the label's updates: the build's own until
// set, as the loopback service sets its test key. Empty goes back.
std::string GetUpdateSigningKey();
void SetUpdateSigningKey(const std::string& sPem);

class CUpdateManifest
{
public:
    // Where the list lies beside the update's files.
    static constexpr const char* kFileName = "liveupdate.manifest";
    static constexpr size_t kMaxFiles = 1000;
    // A bound well below 4 GiB: sizes are shown and counted in 32 bits.
    static constexpr uint64_t kMaxFileBytes = uint64_t {512} * 1024 * 1024;
    static constexpr size_t kMaxLines = kMaxFiles + 2;

    // The reply's lines without their line ends. False, with the reason and
    // an empty list, for a bad form, a name, size or digest out of bounds, a
    // name twice, or a signature the key does not verify.
    bool Load(const std::vector<std::string>& lines, const std::string& sPublicKeyPem, std::string& sError);
    void Clear() { m_entries.clear(); }

    const std::vector<TUpdateManifestEntry>& GetEntries() const { return m_entries; }
    const TUpdateManifestEntry* Find(std::string_view sName) const;

private:
    std::vector<TUpdateManifestEntry> m_entries;
};

// The entries of the lines before the signature line, without checking it;
// the same rules as Load otherwise.
bool ParseUpdateManifestEntries(
    const std::vector<std::string>& lines, std::vector<TUpdateManifestEntry>& entries, std::string& sError);

// The signed text (LF line ends) of the entries, for the service's side:
// the web-host stand-in and tests. False when the key cannot sign.
bool FormatUpdateManifest(const std::vector<TUpdateManifestEntry>& entries, const std::string& sPrivateKeyPem,
    std::string& sText);

// A new Ed25519 key pair as PEM texts, for the service's side.
bool MakeUpdateSigningKeys(std::string& sPrivatePem, std::string& sPublicPem);

// SHA-256 and size of a file, read in pieces; false when it cannot be read
// or holds more than uiMaxBytes.
bool HashUpdateFile(const std::string& sPath, uint64_t uiMaxBytes, TSha256& digest, uint64_t& uiSize);
TSha256 HashUpdateBytes(std::string_view sBytes);

// Whether the file has exactly the entry's size and digest.
bool MatchesUpdateEntry(const std::string& sPath, const TUpdateManifestEntry& entry);

} // namespace Zeq::Ng

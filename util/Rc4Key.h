#pragma once
// An RC4 key with its running key stream, as the service's wire protocol
// and stored values need it. RC4 is broken as a cipher: it keeps bytes from
// a casual reader, nothing more, and a restarted key stream repeats. The
// cipher comes from OpenSSL's legacy provider, loaded into a private library
// context so the rest of the process never sees legacy algorithms.
// One key is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zeq::Ng {

class CRc4Key
{
public:
    CRc4Key();
    ~CRc4Key();
    CRc4Key(CRc4Key&&) noexcept;
    CRc4Key& operator=(CRc4Key&&) noexcept;
    CRc4Key(const CRc4Key&) = delete;
    CRc4Key& operator=(const CRc4Key&) = delete;

    // 1 to 256 key bytes; the key stream starts at its beginning.
    bool SetKey(const uint8_t* pKey, size_t uiLength);
    void Clear();
    bool IsSet() const;
    const std::vector<uint8_t>& GetKeyBytes() const { return m_key; }

    // XORs the next uiLength key-stream bytes into the buffer.
    bool Apply(uint8_t* pData, size_t uiLength);
    // Moves the key stream on by uiLength bytes.
    bool Skip(uint64_t uiLength);
    // Back to the start of the key stream.
    bool Restart();

private:
    struct TState;
    std::unique_ptr<TState> m_pState;
    std::vector<uint8_t> m_key;
};

// True when the legacy provider could be loaded (RC4 is available).
bool IsRc4Available();

} // namespace Zeq::Ng

#pragma once
// Short values kept under a pass phrase: RC4 keyed with the MD5 digest of
// the pass phrase's bytes (128 bits), each buffer from the start of the key
// stream, output as long as input. Compatible with `openssl enc -rc4 -K
// <md5> -nosalt`. This hides stored values from a casual look only: the
// same pass phrase always gives the same key stream. The pass phrase is the
// caller's (a setting or a value it derives). Also the hex and Base64 text
// forms of bytes. Every function may run on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// The text and its terminating zero, encrypted (text length + 1 bytes).
bool EncryptStringWithPassphrase(
    std::string_view sPassphrase, std::string_view sText, std::vector<uint8_t>& out);
bool EncryptBufferWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out);
bool EncryptInPlaceWithPassphrase(std::string_view sPassphrase, uint8_t* pBuffer, size_t uiLength);
// Decrypts and takes the bytes up to the first zero as the text.
bool DecryptWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::string& sText);
bool DecryptBufferWithPassphrase(
    std::string_view sPassphrase, const uint8_t* pData, size_t uiLength, std::vector<uint8_t>& out);
bool DecryptInPlaceWithPassphrase(std::string_view sPassphrase, uint8_t* pBuffer, size_t& uiLength);
// EncryptStringWithPassphrase as one line of Base64, and back.
bool EncryptStringToBase64WithPassphrase(
    std::string_view sPassphrase, std::string_view sText, std::string& sOut);
bool DecryptBase64WithPassphrase(std::string_view sPassphrase, std::string_view sBase64, std::string& sText);

class CKeyContainer;

// Opens the user's default key container, creating it when it is missing.
// False, with the CryptoAPI error number, for any other failure.
bool AcquireDefaultContext(CKeyContainer& container, uint32_t& uiError);

// Makes sure the user's default key container holds a signature key and a
// key-exchange key; true when both exist at the end.
bool EnsureUserKeys();

// "%02x" and the separator after every byte (also after the last).
void BytesToHexWithSeparator(const uint8_t* pData, size_t uiLength, char cSeparator, std::string& sOut);
// Reads what BytesToHexWithSeparator writes; the separators are a set of
// characters. False, and out emptied, unless exactly length / 3 bytes of
// one or two hex digits each were read.
bool HexWithSeparatorToBytes(std::string_view sText, std::string_view sSeparators, std::vector<uint8_t>& out);
void BytesToBase64(const uint8_t* pData, size_t uiLength, std::string& sOut);
bool Base64ToBytes(std::string_view sText, std::vector<uint8_t>& out);

// A random number from 1 to 65535, from the secure source.
uint32_t RandomNonZero();

// A pass-phrase key kept between calls; one thread at a time.
class CPassphraseCipher
{
public:
    CPassphraseCipher() = default;
    ~CPassphraseCipher() { Release(); }
    CPassphraseCipher(const CPassphraseCipher&) = delete;
    CPassphraseCipher& operator=(const CPassphraseCipher&) = delete;

    bool Init(std::string_view sPassphrase);
    // False when no key is held.
    bool EncryptInPlace(uint8_t* pBuffer, size_t& uiLength);
    bool DecryptInPlace(uint8_t* pBuffer, size_t& uiLength);
    void Release();

private:
    std::vector<uint8_t> m_key;
};

} // namespace Zeq::Ng

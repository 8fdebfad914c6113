#pragma once
// AES-256-CBC with PKCS #7 padding over texts, under a 32-byte key given as
// text or bytes and an IV given as text (its first 16 bytes). The result
// equals `openssl enc -aes-256-cbc -K <key> -iv <iv>`. Nothing
// authenticates the ciphertext. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

class CAesTextCipher
{
public:
    static constexpr size_t kKeyBytes = 32;
    static constexpr size_t kIvBytes = 16;

    ~CAesTextCipher();

    // Exactly 32 characters; otherwise false with the error text "Error
    // creating encryption key".
    bool CreateKey(std::string_view sKey);
    bool SetKeyBytes(const uint8_t* pKey, size_t uiLength);

    // An empty key text uses the key already held.
    bool Encrypt(
        std::string_view sText, std::string_view sKey, std::string_view sIv, std::vector<uint8_t>& out);
    // False for an empty text.
    bool EncryptToBytes(
        std::string_view sText, std::string_view sKey, std::string_view sIv, std::vector<uint8_t>& out);
    // Lower-case hex of the ciphertext; false for an empty text.
    bool EncryptToHex(std::string_view sText, std::string_view sKey, std::string_view sIv, std::string& sOut);
    // False, and sText unchanged, when the data does not decrypt.
    bool Decrypt(const uint8_t* pData, size_t uiLength, std::string_view sKey, std::string_view sIv,
        std::string& sText);
    bool DecryptBytes(const uint8_t* pData, size_t uiLength, std::string_view sKey, std::string_view sIv,
        std::string& sText);
    bool DecryptHex(std::string_view sHex, std::string_view sKey, std::string_view sIv, std::string& sText);

    static std::vector<uint8_t> TextToBytes(std::string_view sText);
    // uiCount bytes of two hex digits each; false on anything else.
    static bool HexToBytes(std::string_view sHex, size_t uiCount, std::vector<uint8_t>& out);

    bool GetStatus() const { return m_bStatus; }
    uint32_t GetErrorCode() const { return m_uiErrorCode; }
    const std::string& GetErrorText() const { return m_sErrorText; }

private:
    bool Prepare(std::string_view sKey, std::string_view sIv, uint8_t (&iv)[kIvBytes]);
    bool ImportKey(const uint8_t* pKey, size_t uiLength);

    std::vector<uint8_t> m_key;
    bool m_bStatus = false;
    uint32_t m_uiErrorCode = 0;
    std::string m_sErrorText;
};

} // namespace Zeq::Ng

#pragma once
// MD5 message digest (RFC 1321) and the forms of it the program uses: a text
// of 32 lower-case hex digits, the 16 bytes, and the first eight bytes as a
// 64-bit number that names every element of the message codec.
// No shared state: every object and function may be used on any thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CMD5Checksum
{
public:
    CMD5Checksum();
    virtual ~CMD5Checksum() = default;

    void Init();
    void Update(const void* pData, size_t uiLength);
    void Transform(const uint8_t block[64]);

    // Each finishing operation re-initialises the object for a new input.
    std::string FinalText();
    void FinalDigest(uint8_t digest[16]);
    uint64_t FinalHash64();
    void FinalHash128(uint64_t& ui64First, uint64_t& ui64Second);

private:
    uint8_t m_block[64];
    uint32_t m_uiBitCountLow;
    uint32_t m_uiBitCountHigh;
    uint32_t m_uiState[4];
};

// Reads the file in chunks of 1024 bytes; nothing when it cannot be opened or read.
std::optional<std::string> Md5TextOfFilePath(const std::filesystem::path& path);
// Reads an open file descriptor from its current position to its end.
std::optional<std::string> Md5TextOfFile(int iFd);

std::string Md5TextOfBuffer(const void* pData, size_t uiLength);
std::string Md5TextOfString(std::string_view sText);
// The text's UTF-16 code units, low byte first.
std::u16string Md5TextOfWideString(std::u16string_view sText);
void Md5DigestOfBuffer(const void* pData, size_t uiLength, uint8_t digest[16]);
void Md5Hash128OfBuffer(const void* pData, size_t uiLength, uint64_t& ui64First, uint64_t& ui64Second);
// 0 when no buffer is given.
uint64_t Md5Hash64OfBuffer(const void* pData, size_t uiLength);
// 0 for a null text.
uint64_t Md5Hash64OfCharString(const char* pszText);
uint64_t Md5Hash64OfString(std::string_view sText);
uint64_t Md5Hash64OfWideString(std::u16string_view sText);

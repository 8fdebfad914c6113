/*
 * Computes MD5 digests incrementally and offers them as hex text, raw bytes or 64-bit numbers.
 * Update counts the input and feeds full 64-byte blocks to Transform, keeping the remainder in
 * m_block; FinalDigest pads, appends the length and writes out the state. The other finishing
 * methods reformat its result, and the free functions wrap one object around a buffer, string or
 * file. Wide text is first turned into bytes in a fixed order, so its digest does not depend on
 * the machine's byte order.
 */
#include "util/md5/MD5Checksum.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every message starts from this state, so any change here changes all digests.
constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478,
    0xe8c7b756,
    0x242070db,
    0xc1bdceee,
    0xf57c0faf,
    0x4787c62a,
    0xa8304613,
    0xfd469501,
    0x698098d8,
    0x8b44f7af,
    0xffff5bb1,
    0x895cd7be,
    0x6b901122,
    0xfd987193,
    0xa679438e,
    0x49b40821,
    0xf61e2562,
    0xc040b340,
    0x265e5a51,
    0xe9b6c7aa,
    0xd62f105d,
    0x02441453,
    0xd8a1e681,
    0xe7d3fbc8,
    0x21e1cde6,
    0xc33707d6,
    0xf4d50d87,
    0x455a14ed,
    0xa9e3e905,
    0xfcefa3f8,
    0x676f02d9,
    0x8d2a4c8a,
    0xfffa3942,
    0x8771f681,
    0x6d9d6122,
    0xfde5380c,
    0xa4beea44,
    0x4bdecfa9,
    0xf6bb4b60,
    0xbebfbc70,
    0x289b7ec6,
    0xeaa127fa,
    0xd4ef3085,
    0x04881d05,
    0xd9d4d039,
    0xe6db99e5,
    0x1fa27cf8,
    0xc4ac5665,
    0xf4292244,
    0x432aff97,
    0xab9423a7,
    0xfc93a039,
    0x655b59c3,
    0x8f0ccc92,
    0xffeff47d,
    0x85845dd1,
    0x6fa87e4f,
    0xfe2ce6e0,
    0xa3014314,
    0x4e0811a1,
    0xf7537e82,
    0xbd3af235,
    0x2ad7d2bb,
    0xeb86d391,
};

// Rotation amounts: the row is the round, the column is the step modulo 4.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One 0x80 byte followed by zeros. FinalDigest takes between 1 and 64 bytes of it, so the array
// must not be shorter.
constexpr uint8_t kPadding[64] = {0x80};

// Needs n from 1 to 31, since n = 0 would shift by 32, which is undefined for a 32-bit value. The
// amounts in kShift run from 4 to 23.
uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The first byte ends up highest, so the number written in hex reads like the first 16 digits of
// the digest text.
uint64_t BigEndian64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

std::string HexText(const uint8_t digest[16])
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    // High half first: the byte 0x0A becomes "0a", keeping the leading zero and the fixed length
    // of 32.
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

CMD5Checksum::CMD5Checksum()
{
    Init();
}

void CMD5Checksum::Init()
{
    std::memset(m_block, 0, sizeof(m_block));
    m_uiBitCountLow = 0;
    m_uiBitCountHigh = 0;
    std::memcpy(m_uiState, kInitialState, sizeof(m_uiState));
}

void CMD5Checksum::Update(const void* pData, size_t uiLength)
{
    const auto* input = static_cast<const uint8_t*>(pData);
    // Bytes waiting in m_block: the bit count divided by 8, modulo 64. No separate fill counter
    // exists, so the count and the block must change together.
    const size_t used = (m_uiBitCountLow >> 3) & 0x3F;

    // The two halves are joined for the addition so that a carry out of the low word reaches the
    // high one.
    const uint64_t bits = (static_cast<uint64_t>(m_uiBitCountHigh) << 32 | m_uiBitCountLow)
        + (static_cast<uint64_t>(uiLength) << 3);
    m_uiBitCountLow = static_cast<uint32_t>(bits);
    m_uiBitCountHigh = static_cast<uint32_t>(bits >> 32);

    const size_t free = 64 - used;
    size_t i = 0;
    // With 60 bytes waiting and 100 arriving, 4 complete the block, one block of 64 is hashed
    // straight from the input, and the last 32 are stored. An empty input takes neither branch, as
    // free is at least 1, so its pointer is not read.
    if (uiLength >= free) {
        std::memcpy(m_block + used, input, free);
        Transform(m_block);
        for (i = free; i + 64 <= uiLength; i += 64) {
            Transform(input + i);
        }
        if (i < uiLength) {
            std::memcpy(m_block, input + i, uiLength - i);
        }
    } else if (uiLength > 0) {
        std::memcpy(m_block + used, input, uiLength);
    }
}

// Mixes one 64-byte block into m_uiState. It leaves the bit count alone, so input that should be
// part of a message has to come through Update.
void CMD5Checksum::Transform(const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Assembles each word low byte first, as MD5 defines it, whatever the machine's byte order
        // or the block's alignment: bytes 01 02 03 04 give 0x04030201.
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8
            | static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = m_uiState[0];
    uint32_t b = m_uiState[1];
    uint32_t c = m_uiState[2];
    uint32_t d = m_uiState[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t f = 0;
        int index = 0;
        // Each round has its own mixing function and visits all 16 words once in its own order.
        // Round 1, for instance, begins with words 1, 6, 11 and 0 from (5 * step + 1) % 16.
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            index = step;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            index = (5 * step + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            index = (3 * step + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            index = (7 * step) % 16;
            break;
        }
        // Computed before the registers move, because it needs the old a and b. The unsigned sums
        // wrap modulo 2^32, which the algorithm relies on.
        const uint32_t next = b + RotateLeft(a + f + kSine[step] + x[index], kShift[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the previous state rather than replacing it, which chains the
    // blocks together.
    m_uiState[0] += a;
    m_uiState[1] += b;
    m_uiState[2] += c;
    m_uiState[3] += d;
}

void CMD5Checksum::FinalDigest(uint8_t digest[16])
{
    uint8_t count[8];
    // The length must be saved before padding, because Update counts the padding bytes as well. It
    // is stored low byte first, low word first.
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<uint8_t>(m_uiBitCountLow >> (8 * i));
        count[4 + i] = static_cast<uint8_t>(m_uiBitCountHigh >> (8 * i));
    }
    const size_t used = (m_uiBitCountLow >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes waiting, 53
    // are added; with 56 waiting, the length no longer fits and 64 are added, which spills into
    // another block.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(count, sizeof(count));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<uint8_t>(m_uiState[i] >> (8 * j));
        }
    }
    // Must follow the copying of the state, which it resets for the next message.
    Init();
}

std::string CMD5Checksum::FinalText()
{
    uint8_t digest[16];
    FinalDigest(digest);
    return HexText(digest);
}

// Keeps only the first half of the digest; FinalHash128 returns the same number as its first
// value.
uint64_t CMD5Checksum::FinalHash64()
{
    uint8_t digest[16];
    FinalDigest(digest);
    return BigEndian64(digest);
}

void CMD5Checksum::FinalHash128(uint64_t& ui64First, uint64_t& ui64Second)
{
    uint8_t digest[16];
    FinalDigest(digest);
    ui64First = BigEndian64(digest);
    ui64Second = BigEndian64(digest + 8);
}

// Leaves the descriptor open, for the caller to close, and moves its position. A file with nothing
// left to read gives the digest of empty input, not nullopt.
std::optional<std::string> Md5TextOfFile(int iFd)
{
    CMD5Checksum checksum;
    uint8_t chunk[1024];
    for (;;) {
        const ssize_t got = ::read(iFd, chunk, sizeof(chunk));
        if (got < 0) {
            // A signal interrupted the read before any data arrived; trying again loses nothing.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return checksum.FinalText();
        }
        // A read may return fewer bytes than asked for, so only the received count is hashed.
        checksum.Update(chunk, static_cast<size_t>(got));
    }
}

std::optional<std::string> Md5TextOfFilePath(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // The result is held so that the descriptor is closed on success and on a read error alike.
    auto text = Md5TextOfFile(fd);
    ::close(fd);
    return text;
}

std::string Md5TextOfBuffer(const void* pData, size_t uiLength)
{
    CMD5Checksum checksum;
    checksum.Update(pData, uiLength);
    return checksum.FinalText();
}

std::string Md5TextOfString(std::string_view sText)
{
    return Md5TextOfBuffer(sText.data(), sText.size());
}

namespace {

// Writes each code unit as two bytes, low one first: u"A" becomes 41 00. A character outside the
// 16-bit range is two units and so gives four bytes.
std::string WideBytes(std::u16string_view sText)
{
    std::string bytes;
    bytes.reserve(sText.size() * 2);
    for (const char16_t unit : sText) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

} // namespace

std::u16string Md5TextOfWideString(std::u16string_view sText)
{
    const std::string text = Md5TextOfString(WideBytes(sText));
    // The hex digits are plain ASCII, so widening each char yields the same text.
    return std::u16string(text.begin(), text.end());
}

void Md5DigestOfBuffer(const void* pData, size_t uiLength, uint8_t digest[16])
{
    CMD5Checksum checksum;
    checksum.Update(pData, uiLength);
    checksum.FinalDigest(digest);
}

void Md5Hash128OfBuffer(const void* pData, size_t uiLength, uint64_t& ui64First, uint64_t& ui64Second)
{
    CMD5Checksum checksum;
    checksum.Update(pData, uiLength);
    checksum.FinalHash128(ui64First, ui64Second);
}

// A null pointer gives 0 whatever the length, while a non-null buffer of length 0 gives the hash
// of empty input; the two cases differ.
uint64_t Md5Hash64OfBuffer(const void* pData, size_t uiLength)
{
    if (pData == nullptr) {
        return 0;
    }
    CMD5Checksum checksum;
    checksum.Update(pData, uiLength);
    return checksum.FinalHash64();
}

uint64_t Md5Hash64OfCharString(const char* pszText)
{
    return pszText == nullptr ? 0 : Md5Hash64OfBuffer(pszText, std::strlen(pszText));
}

// A default-constructed view has a null pointer; substituting "" makes it hash as empty text
// instead of returning 0 as a null char pointer does.
uint64_t Md5Hash64OfString(std::string_view sText)
{
    // A string object always has a buffer, also when it is empty.
    return Md5Hash64OfBuffer(sText.data() == nullptr ? "" : sText.data(), sText.size());
}

uint64_t Md5Hash64OfWideString(std::u16string_view sText)
{
    const std::string bytes = WideBytes(sText);
    // The data of a std::string is never null, so an empty wide text also gets the hash of empty
    // input.
    return Md5Hash64OfBuffer(bytes.data(), bytes.size());
}

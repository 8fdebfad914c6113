#pragma once
// A signal buffer on a 64-byte boundary, zero-filled when allocated. Objects
// allocate their buffers in Init, never per frame.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace VoiceEngine {

template <typename T>
class CAlignedBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t kAlignment = 64;

    CAlignedBuffer() = default;
    ~CAlignedBuffer() { Release(); }
    CAlignedBuffer(const CAlignedBuffer&) = delete;
    CAlignedBuffer& operator=(const CAlignedBuffer&) = delete;

    // Releases a previous buffer first; false when memory is short. A buffer
    // of that size already held is zeroed and kept: a component set up again
    // for the next call keeps its memory.
    bool Allocate(size_t uiCount)
    {
        if (m_p && uiCount == m_uiCount) {
            std::fill_n(m_p, uiCount, T {});
            return true;
        }
        Release();
        if (uiCount == 0 || uiCount > (size_t {1} << 40) / sizeof(T))
            return false;
        const size_t uiBytes = (uiCount * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
        void* p = std::aligned_alloc(kAlignment, uiBytes);
        if (!p)
            return false;
        std::memset(p, 0, uiBytes);
        m_p = static_cast<T*>(p);
        m_uiCount = uiCount;
        return true;
    }
    // Makes room for at least uiCount values, keeping the content; a buffer
    // that is large enough stays as it is. False when memory is short (the
    // old buffer then stays).
    bool Grow(size_t uiCount)
    {
        if (uiCount <= m_uiCount)
            return true;
        CAlignedBuffer larger;
        if (!larger.Allocate(uiCount))
            return false;
        if (m_p)
            std::memcpy(larger.m_p, m_p, m_uiCount * sizeof(T));
        std::swap(m_p, larger.m_p);
        std::swap(m_uiCount, larger.m_uiCount);
        return true;
    }
    void Release()
    {
        std::free(m_p);
        m_p = nullptr;
        m_uiCount = 0;
    }

    T* Data() { return m_p; }
    const T* Data() const { return m_p; }
    size_t Size() const { return m_uiCount; }
    bool IsAllocated() const { return m_p != nullptr; }
    T& operator[](size_t i) { return m_p[i]; }
    const T& operator[](size_t i) const { return m_p[i]; }

private:
    T* m_p = nullptr;
    size_t m_uiCount = 0;
};

} // namespace VoiceEngine

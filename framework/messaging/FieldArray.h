/*
 * Keeps a pool of value objects that grows but does not shrink, and a count of how many at its
 * front are in use. The outer class is the field that an IE holds; its nested CPrivate is the
 * value part that does the encoding, decoding and copying, made known through RegisterInIE. A
 * reset or a shorter decode only lowers the count, so later decodes reuse the objects. The count
 * never exceeds the pool size, and slots from the count up may hold old values that nothing reads.
 */
#pragma once
// A field whose value is a counted sequence of values of one field class F:
// a 4-byte big-endian count, then the values back to back in F's own form.
// The values are objects of F's value class, pooled like IE array elements.
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecLimits.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/EncodableField.h"
#include "framework/messaging/FieldIEMethods.h"

#include <memory>
#include <vector>

namespace Zeq::Ng::Messaging {

template<class F> class CFieldArray : public CFieldIEMethods
{
public:
    using CElement = typename F::CElement;

    // A received count above uiMaxCount fails the decode.
    explicit CFieldArray(uint32_t uiMaxCount = kDefaultMaxArrayCount)
        : m_private(this, uiMaxCount)
    {
        RegisterInIE(&m_private);
    }
    // The base is default-constructed, not copied, and the new object registers its own m_private;
    // otherwise the copy could refer to other's value part. The limit is taken along with the
    // attributes and values.
    CFieldArray(const CFieldArray& other)
        : CFieldIEMethods()
        , m_private(this, other.m_private.m_uiMaxCount)
    {
        RegisterInIE(&m_private);
        CopyAttributes(other);
        m_private.CopyFrom(other.m_private);
    }
    // Replaces the values by copies of other's.
    CFieldArray& operator=(const CFieldArray& other)
    {
        // Attributes and limit of this field stay as they are. The limit applies to decoding only,
        // so a copy may hold more values than it.
        m_private.CopyFrom(other.m_private);
        return *this;
    }

    uint32_t GetCount() const { return m_private.m_uiCount; }
    // uiIndex must be below the count.
    const CElement& GetValue(uint32_t uiIndex) const
    {
        if (uiIndex >= m_private.m_uiCount) {
            // Does not return, so the access below stays within the count.
            DefinitionError("value %u of a field array of %u is read", uiIndex, m_private.m_uiCount);
        }
        return *m_private.m_pool[uiIndex];
    }
    size_t GetPoolSize() const { return m_private.m_pool.size(); }

    bool NeedsResetOnClear() const override { return true; }
    void ResetOnClear() override { m_private.Reset(); }
    // The label, " (array[%u])", then one line per value.
    void Print(int iIndent, std::string& sText) const override
    {
        AppendIndent(sText, iIndent);
        AppendLabel(sText);
        AppendFormat(sText, " (array[%u])", m_private.m_uiCount);
        if (m_private.m_uiCount == 0) {
            sText += '\n';
            return;
        }
        // An empty array prints no colon, as in "Int64 (array[0])"; one with values prints "Int
        // (array[3]):" and its lines.
        sText += ":\n";
        m_private.AppendValueText(iIndent, sText);
    }

private:
    class CPrivate final : public CEncodableField
    {
    public:
        CPrivate(const CFieldArray* pOwner, uint32_t uiMaxCount)
            : m_pOwner(pOwner)
            , m_uiMaxCount(uiMaxCount)
        {
        }

        // Adds objects until uiIndex exists and leaves m_uiCount alone; the caller sets the count
        // once the values are filled in.
        CElement& ElementAt(uint32_t uiIndex)
        {
            while (m_pool.size() <= uiIndex) {
                m_pool.push_back(std::make_unique<CElement>());
            }
            return *m_pool[uiIndex];
        }

        bool IsEqual(const CEncodableField& other) const override
        {
            const auto& theirs = static_cast<const CPrivate&>(other);
            if (m_uiCount != theirs.m_uiCount) {
                return false;
            }
            // The counts are equal here and neither exceeds its own pool, so the index is valid in
            // both.
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                if (!m_pool[i]->IsEqual(*theirs.m_pool[i])) {
                    return false;
                }
            }
            return true;
        }

        void Reset() override { m_uiCount = 0; }

        [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
        {
            if (uiRoom < 4) {
                return false;
            }
            // The count goes out before the values, so a failure further on leaves bytes in pOut;
            // uiWritten is set only on success.
            WriteUInt32(pOut, m_uiCount);
            uint32_t position = 4;
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                uint32_t written = 0;
                if (!m_pool[i]->Encode(pOut + position, uiRoom - position, written)) {
                    return false;
                }
                position += written;
            }
            uiWritten = position;
            return true;
        }

        // The count changes only when every value decodes.
        [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength, uint32_t& uiConsumed) override
        {
            if (uiLength < 4) {
                return false;
            }
            // The check divides because multiplying a huge count could overflow. With a smallest
            // form of 4 bytes, 8 bytes after the count allow 2 values, so a count of 10 is refused
            // before the pool grows.
            const uint32_t count = ReadUInt32(pData);
            // Each value needs at least its smallest wire form.
            if (count > (uiLength - 4) / CElement::kMinWireSize || count > m_uiMaxCount) {
                return false;
            }
            uint32_t position = 4;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t consumed = 0;
                // Missing objects are made one at a time, as values are reached: a failure at
                // index 1 leaves at least two objects in the pool.
                if (!ElementAt(i).Decode(pData + position, uiLength - position, consumed)) {
                    return false;
                }
                position += consumed;
            }
            m_uiCount = count;
            uiConsumed = position;
            return true;
        }

        void CopyFrom(const CEncodableField& other) override
        {
            const auto& theirs = static_cast<const CPrivate&>(other);
            // The field's operator= does not look for self-assignment and relies on this.
            if (this == &theirs) {
                return;
            }
            for (uint32_t i = 0; i < theirs.m_uiCount; ++i) {
                ElementAt(i).CopyFrom(*theirs.m_pool[i]);
            }
            m_uiCount = theirs.m_uiCount;
        }

        void AppendTypeName(std::string& sText) const override { m_prototype.AppendTypeName(sText); }

        // "[i]:" and the value (or "*****") per line, one indent step in.
        void AppendValueText(int iIndent, std::string& sText) const override
        {
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                AppendIndent(sText, iIndent + CCodecContext::kIndentStep);
                AppendFormat(sText, "[%u]:", i);
                // Asked at each print, so setting the flag later still hides the values. The count
                // and the indexes are shown either way.
                if (m_pOwner->IsSecret()) {
                    sText += "*****";
                } else {
                    // Indent 0, because the value follows its index on the same line.
                    m_pool[i]->AppendValueText(0, sText);
                }
                sText += '\n';
            }
        }

        // Holds no value of the array; it lets AppendTypeName answer while the pool is still
        // empty.
        CElement m_prototype;
        // The pointers keep each object at its address when the vector grows, so a reference from
        // GetValue outlives a later decode, though its value may change.
        std::vector<std::unique_ptr<CElement>> m_pool;
        uint32_t m_uiCount = 0;
        // The field that contains this object, needed for its secret flag. A copied field must
        // pass itself here, not the other's owner.
        const CFieldArray* m_pOwner;
        uint32_t m_uiMaxCount;
    };

    CPrivate m_private;
};

namespace Fields {
template<class F> using FieldArray = CFieldArray<F>;
} // namespace Fields

} // namespace Zeq::Ng::Messaging

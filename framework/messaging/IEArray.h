#pragma once
// An IE holding a counted sequence of elements of class T (derived from
// CIEArrayElement). Its name, and so its identifier, is T's name. It is
// present while it holds at least one element. Content: a 4-byte big-endian
// count, then per element a 4-byte big-endian length and its member list.
// Element objects are pooled: clearing only sets the count to 0, and later
// decodes, adds and copies reuse them.
#include "framework/messaging/ByteOrder.h"
#include "framework/messaging/CodecContext.h"
#include "framework/messaging/CodecLimits.h"
#include "framework/messaging/CodecText.h"
#include "framework/messaging/FieldIEMethods.h"
#include "framework/messaging/IEArrayElement.h"
#include "framework/messaging/IEConstructionStack.h"
#include "framework/messaging/IEMessageMethods.h"

#include <cinttypes>
#include <memory>
#include <type_traits>
#include <vector>

namespace Zeq::Ng::Messaging {

template<class T, bool bWriteErrorText = false> class CIEArray
{
    static_assert(std::is_base_of_v<CIEArrayElement, T>, "array elements derive from CIEArrayElement");

public:
    // A received count above uiMaxCount fails the decode.
    explicit CIEArray(uint32_t uiMaxCount = kDefaultMaxArrayCount)
        : m_private(uiMaxCount)
    {
    }
    // A new member of the element or message being built, with other's elements.
    CIEArray(const CIEArray& other)
        : m_private(other.m_private.m_uiMaxCount)
    {
        m_private.Assign(other.m_private);
    }
    // Replaces the elements by copies of other's; spare element objects stay.
    CIEArray& operator=(const CIEArray& other)
    {
        m_private.Assign(other.m_private);
        return *this;
    }

    // Appends a copy of the element, reusing a spare element object.
    CIEArray& Add(const T& element)
    {
        if (m_private.m_uiCount < m_private.m_pool.size()) {
            *m_private.m_pool[m_private.m_uiCount] = element;
        } else {
            m_private.m_pool.push_back(CPrivate::NewElement(element));
        }
        ++m_private.m_uiCount;
        return *this;
    }
    uint32_t GetCount() const { return m_private.m_uiCount; }
    // Element uiIndex; an index at or past the count grows the array to
    // uiIndex + 1 elements. The array never grows past the count it would
    // accept from a peer.
    T& GetElement(uint32_t uiIndex)
    {
        if (uiIndex >= m_private.m_uiMaxCount) {
            DefinitionError("element %u of an array of at most %u is used", uiIndex, m_private.m_uiMaxCount);
        }
        m_private.GrowPool(uiIndex + 1);
        if (m_private.m_uiCount < uiIndex + 1) {
            m_private.m_uiCount = uiIndex + 1;
        }
        return *m_private.m_pool[uiIndex];
    }
    // uiIndex must be below the count.
    const T& GetElement(uint32_t uiIndex) const
    {
        if (uiIndex >= m_private.m_uiCount) {
            DefinitionError("element %u of an array of %u is read", uiIndex, m_private.m_uiCount);
        }
        return *m_private.m_pool[uiIndex];
    }
    bool IsPresent() const { return m_private.m_uiCount > 0; }
    void Clear() { m_private.Clear(); }
    // The number of element objects made so far, used or spare.
    size_t GetPoolSize() const { return m_private.m_pool.size(); }

    CIEMessageMethods& GetMessageMethods() { return m_private; }
    const CIEMessageMethods& GetMessageMethods() const { return m_private; }

private:
    class CPrivate final : public CIEMessageMethods
    {
    public:
        explicit CPrivate(uint32_t uiMaxCount)
            : m_uiMaxCount(uiMaxCount)
        {
            SetOwner(&m_prototype);
        }

        // An element registers its members in a frame of its own: it may be
        // made while an enclosing element is still being copied, whose
        // remaining members must go on registering where they stopped.
        static std::unique_ptr<T> NewElement()
        {
            CIEConstructionStack::CScopedFrame frame;
            return std::make_unique<T>();
        }
        static std::unique_ptr<T> NewElement(const T& source)
        {
            CIEConstructionStack::CScopedFrame frame;
            return std::make_unique<T>(source);
        }

        void GrowPool(size_t uiSize)
        {
            while (m_pool.size() < uiSize) {
                m_pool.push_back(NewElement());
            }
        }

        void Assign(const CPrivate& other)
        {
            if (this == &other) {
                return;
            }
            for (uint32_t i = 0; i < other.m_uiCount; ++i) {
                if (i < m_pool.size()) {
                    *m_pool[i] = *other.m_pool[i];
                } else {
                    m_pool.push_back(NewElement(*other.m_pool[i]));
                }
            }
            m_uiCount = other.m_uiCount;
        }

        bool IsEqual(const CIEMessageMethods& other) const override
        {
            const auto& theirs = static_cast<const CPrivate&>(other);
            if (m_uiCount != theirs.m_uiCount) {
                return false;
            }
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                if (!m_pool[i]->GetMemberList().IsEqual(theirs.m_pool[i]->GetMemberList())) {
                    return false;
                }
            }
            return true;
        }

        bool IsPresent() const override { return m_uiCount > 0; }

        void Clear() override
        {
            for (const auto& element : m_pool) {
                element->Clear();
            }
            m_uiCount = 0;
        }

        [[nodiscard]] bool Encode(uint8_t* pOut, uint32_t uiRoom, uint32_t& uiWritten) const override
        {
            if (uiRoom < 4) {
                return false;
            }
            WriteUInt32(pOut, m_uiCount);
            uint32_t position = 4;
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                if (uiRoom - position < 4) {
                    return false;
                }
                uint32_t length = 0;
                if (!m_pool[i]->GetMemberList().Encode(pOut + position + 4, uiRoom - position - 4, length)) {
                    return false;
                }
                WriteUInt32(pOut + position, length);
                position += 4 + length;
            }
            uiWritten = position;
            return true;
        }

        // The count changes only when the whole array decodes; bytes after
        // the last element are ignored.
        [[nodiscard]] bool Decode(const uint8_t* pData, uint32_t uiLength) override
        {
            auto& context = CCodecContext::Get();
            if (uiLength < 4) {
                if constexpr (bWriteErrorText) {
                    context.SetErrorText(
                        "CIEArray::CPrivate::Decode - Number of elements over IE boundary. uiIELength %u",
                        uiLength);
                }
                return false;
            }
            const uint32_t count = ReadUInt32(pData);
            if (count > (uiLength - 4) / 4) {
                if constexpr (bWriteErrorText) {
                    context.SetErrorText("CIEArray::CPrivate::Decode - Number of elements too high. "
                                         "m_uiNumberOfFilledElements %u,  remaining number of bytes %u",
                        count, uiLength - 4);
                }
                return false;
            }
            if (count > m_uiMaxCount) {
                if constexpr (bWriteErrorText) {
                    context.SetErrorText("CIEArray::CPrivate::Decode - Number of elements above the limit. "
                                         "m_uiNumberOfFilledElements %u, limit %u",
                        count, m_uiMaxCount);
                }
                return false;
            }
            uint32_t position = 4;
            for (uint32_t i = 0; i < count; ++i) {
                if (uiLength - position < 4) {
                    if constexpr (bWriteErrorText) {
                        context.SetErrorText("CIEArray::CPrivate::Decode - Element length over IE boundary. "
                                             "uiIELength %u, uiBufferPosition %u",
                            uiLength, position);
                    }
                    return false;
                }
                const uint32_t length = ReadUInt32(pData + position);
                if (length > uiLength - position - 4) {
                    if constexpr (bWriteErrorText) {
                        context.SetErrorText(
                            "CIEArray::CPrivate::Decode - Element contents over IE boundary. "
                            "uiIELength %u, uiBufferPosition of contents %u, "
                            "uiCurrentArrayElementLength %u",
                            uiLength, position + 4, length);
                    }
                    return false;
                }
                GrowPool(i + 1);
                if (!m_pool[i]->GetMemberList().Decode(pData + position + 4, length)) {
                    return false;
                }
                position += 4 + length;
            }
            m_uiCount = count;
            return true;
        }

        // Appends other's elements after this array's own.
        void CopyFrom(const CIEMessageMethods& other) override
        {
            const auto& theirs = static_cast<const CPrivate&>(other);
            const uint32_t added = theirs.m_uiCount;
            for (uint32_t i = 0; i < added; ++i) {
                const uint32_t target = m_uiCount + i;
                if (target < m_pool.size()) {
                    *m_pool[target] = *theirs.m_pool[i];
                } else {
                    m_pool.push_back(NewElement(*theirs.m_pool[i]));
                }
            }
            m_uiCount += added;
        }

        void Print(int iIndent, std::string& sText) const override
        {
            AppendIndent(sText, iIndent);
            sText += GetName();
            AppendFormat(sText, " (array[%u])", m_uiCount);
            if (m_uiCount == 0) {
                sText += '\n';
                return;
            }
            sText += ":\n";
            for (uint32_t i = 0; i < m_uiCount; ++i) {
                AppendIndent(sText, iIndent + CCodecContext::kIndentStep);
                AppendFormat(sText, "Element[%u]:\n", i);
                m_pool[i]->GetMemberList().Print(iIndent + 2 * CCodecContext::kIndentStep, sText);
            }
        }

        std::string ToRecordString() const override
        {
            std::string record = "A'";
            AppendRecordText(record, GetName());
            AppendFormat(record, "',%" PRIu64 ",", GetId());
            record += m_prototype.GetMemberList().ToRecordString();
            record += '.';
            return record;
        }

        T m_prototype;
        std::vector<std::unique_ptr<T>> m_pool;
        uint32_t m_uiCount = 0;
        uint32_t m_uiMaxCount;
    };

    CPrivate m_private;
};

} // namespace Zeq::Ng::Messaging

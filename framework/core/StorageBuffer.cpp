/*
 * Keeps the bytes of a buffer inline when they fit and on the heap when they do not, and maps
 * storage types to names and file extensions. Unlisted type values get a fallback string instead
 * of failing.
 */
#include "framework/core/StorageInterface.h"

namespace Zeq::Ng::Storage {

TStorageBuffer::TStorageBuffer(uint32_t uiRequestedSize)
{
    Resize(uiRequestedSize);
}

TStorageBuffer::~TStorageBuffer()
{
    delete[] pHeap;
}

void TStorageBuffer::Resize(uint32_t uiRequestedSize)
{
    // The old contents are lost, not copied. Clearing pHeap before the allocation keeps the
    // destructor from freeing the old block twice if new throws.
    delete[] pHeap;
    pHeap = nullptr;
    // A request of exactly kInlineSize still stays inline.
    bOnHeap = uiRequestedSize > kInlineSize;
    if (bOnHeap) {
        pHeap = new char[uiRequestedSize];
    }
    uiSize = uiRequestedSize;
}

const char* GetStorageTypeName(int32_t eType)
{
    switch (eType) {
    case IStorageInterface::eStatus:
        return "Status";
    case IStorageInterface::eFunStatus:
        return "FunStatus";
    case IStorageInterface::eLog:
        return "Log";
    case IStorageInterface::eTrace:
        return "Trace";
    default:
        return "Unknown";
    }
}

const char* GetStorageTypeExtension(int32_t eType)
{
    switch (eType) {
    case IStorageInterface::eStatus:
        return ".status";
    case IStorageInterface::eFunStatus:
        return ".funstatus";
    case IStorageInterface::eLog:
        return ".log";
    case IStorageInterface::eTrace:
        return ".trc";
    default:
        return ".unknown";
    }
}

} // namespace Zeq::Ng::Storage

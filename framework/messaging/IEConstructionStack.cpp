/*
 * Finds the member list or message that a field or IE belongs to while objects are being
 * constructed. Each thread has its own stack of frames, and registration works on the top one: it
 * tries the innermost list first and drops lists that do not contain the new member. Members must
 * therefore register in construction order, since a dropped list cannot be reached again.
 */
#include "framework/messaging/IEConstructionStack.h"

#include "framework/messaging/CodecText.h"
#include "framework/messaging/FieldIEMethods.h"
#include "framework/messaging/IEMemberList.h"
#include "framework/messaging/IEMessageMethods.h"
#include "framework/messaging/Message.h"

namespace Zeq::Ng::Messaging {

namespace {

// Trivially destructible, so it can still be read while the thread's other
// objects are destroyed (messages destroyed after the stack).
thread_local CIEConstructionStack* t_pAliveStack = nullptr;

} // namespace

CIEConstructionStack::CIEConstructionStack()
    : m_frames(1)
{
    t_pAliveStack = this;
}

CIEConstructionStack::~CIEConstructionStack()
{
    t_pAliveStack = nullptr;
}

CIEConstructionStack& CIEConstructionStack::Get()
{
    // Per thread: messages may be built on any thread without a lock.
    thread_local CIEConstructionStack stack;
    return stack;
}

CIEConstructionStack* CIEConstructionStack::GetIfAlive()
{
    return t_pAliveStack;
}

void CIEConstructionStack::PushFrame()
{
    m_frames.emplace_back();
}

void CIEConstructionStack::PopFrame()
{
    // The first frame stays, so m_frames.back() is valid even after an extra PopFrame.
    if (m_frames.size() > 1) {
        m_frames.pop_back();
    }
}

void CIEConstructionStack::ResetFrame()
{
    m_frames.back().lists.assign(1, nullptr);
}

void CIEConstructionStack::SetOwnerMessage(CMessage* pMessage)
{
    m_frames.back().pOwner = pMessage;
}

void CIEConstructionStack::SetCurrentList(CIEMemberList* pList)
{
    // Overwrites the innermost entry instead of pushing one; for a nested IE, RegisterIE has
    // already pushed the null entry.
    m_frames.back().lists.back() = pList;
}

void CIEConstructionStack::RegisterIE(CIEMessageMethods* pIE)
{
    auto& lists = m_frames.back().lists;
    for (;;) {
        CIEMemberList* pList = lists.back();
        if (pList != nullptr && pList->Contains(pIE)) {
            // The nested IE's own member list takes the new entry.
            lists.push_back(nullptr);
            pList->AddNestedIE(pIE);
            return;
        }
        if (lists.size() > 1) {
            lists.pop_back();
            continue;
        }
        // An IE that no list contains goes to the message. Without a message it stays
        // unregistered, which is no error, unlike for a field.
        if (CMessage* pOwner = m_frames.back().pOwner) {
            pOwner->AddIE(pIE);
        }
        return;
    }
}

void CIEConstructionStack::RegisterField(CFieldIEMethods* pField)
{
    auto& lists = m_frames.back().lists;
    for (;;) {
        CIEMemberList* pList = lists.back();
        if (pList != nullptr && pList->Contains(pField)) {
            pList->AddField(pField);
            return;
        }
        if (lists.size() > 1) {
            lists.pop_back();
            continue;
        }
        // This call must not return: with one entry left that does not match, the loop would
        // repeat forever.
        DefinitionError("a field is constructed outside every IE and element under construction");
    }
}

void CIEConstructionStack::Forget(const CIEMemberList* pList)
{
    CIEConstructionStack* pStack = GetIfAlive();
    if (pStack == nullptr) {
        return;
    }
    for (auto& frame : pStack->m_frames) {
        for (auto& entry : frame.lists) {
            if (entry == pList) {
                // Set to null, not erased, so each frame keeps at least one entry for back(); the
                // register loops pass over null entries.
                entry = nullptr;
            }
        }
    }
}

void CIEConstructionStack::Forget(const CMessage* pMessage)
{
    CIEConstructionStack* pStack = GetIfAlive();
    if (pStack == nullptr) {
        return;
    }
    for (auto& frame : pStack->m_frames) {
        if (frame.pOwner == pMessage) {
            frame.pOwner = nullptr;
        }
    }
}

} // namespace Zeq::Ng::Messaging

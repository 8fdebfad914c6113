#pragma once
// How fields and IEs find the element they belong to while a message or an
// array element is constructed: a member belongs to the member list whose
// owner's memory contains the member's address. Every frame holds the message
// under construction and a stack of member lists; a nested message gets a
// frame of its own. Used only by the codec's own classes.
#include <cstddef>
#include <vector>

namespace Zeq::Ng::Messaging {

class CFieldIEMethods;
class CIEMemberList;
class CIEMessageMethods;
class CMessage;

class CIEConstructionStack
{
public:
    // The stack of the calling thread.
    static CIEConstructionStack& Get();

    void PushFrame();
    void PopFrame();
    // A frame of its own for an object built while another one may still be
    // under construction (an element made inside an element's copy); the
    // enclosing frame goes on where it stopped.
    class CScopedFrame
    {
    public:
        CScopedFrame() { Get().PushFrame(); }
        ~CScopedFrame() { Get().PopFrame(); }
        CScopedFrame(const CScopedFrame&) = delete;
        CScopedFrame& operator=(const CScopedFrame&) = delete;
    };
    // The top frame's list stack becomes one empty entry.
    void ResetFrame();
    void SetOwnerMessage(CMessage* pMessage);
    void SetCurrentList(CIEMemberList* pList);

    // Appends an IE to the member list that contains it (a nested IE) or to
    // the message under construction (a top-level IE).
    void RegisterIE(CIEMessageMethods* pIE);
    // Appends a field to the member list that contains it; a field outside
    // every element under construction is a definition error.
    void RegisterField(CFieldIEMethods* pField);

    // Drop the calling thread's references to an object that is being
    // destroyed; safe also after the thread's stack is gone.
    static void Forget(const CIEMemberList* pList);
    static void Forget(const CMessage* pMessage);

    ~CIEConstructionStack();

private:
    CIEConstructionStack();
    static CIEConstructionStack* GetIfAlive();

    struct TFrame
    {
        CMessage* pOwner = nullptr;
        std::vector<CIEMemberList*> lists {nullptr};
    };
    std::vector<TFrame> m_frames;
};

} // namespace Zeq::Ng::Messaging

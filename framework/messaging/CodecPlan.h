#pragma once
// The encode and decode plan of a message class, built once from the first
// message of the class that is used and shared by every later one: the
// identifiers of its IEs (no MD5 of every IE name per message) and, member by
// member, the field kinds that the member lists encode and decode with direct
// calls instead of virtual ones. A message takes a plan entry only for a
// member whose class is the one the plan was built from; any other member
// keeps the general path.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Zeq::Ng::Messaging {

class CIEMemberList;
class CIEMessageMethods;
class CMessage;

// How a member list handles one member. Field kinds name the exact field
// class; a derived field class stays eOther.
enum class EMemberKind : uint8_t {
    eOther,
    eUnsignedInt,
    eInt,
    eUnsignedInt64,
    eInt64,
    eByte,
    eBool,
    eString,
    // A nested plain IE (CIE), called without virtual calls.
    ePlainIE,
};

class CMemberListPlan
{
public:
    // A member of a list made only of fields of the named kinds: where the
    // field of its exact class lies, from the start of the member list.
    struct TFlatStep
    {
        uint32_t uiOffset;
        EMemberKind kind;
    };

    // From the members of one list; nested plain IEs get plans of their own.
    static std::unique_ptr<CMemberListPlan> Build(const CIEMemberList& list);
    // Gives each member of list whose class matches the plan its kind.
    void Bind(CIEMemberList& list) const;
    static bool IsPlainIE(const CIEMessageMethods& ie);
    // Empty unless every member is a field of a named kind.
    const std::vector<TFlatStep>& GetFlatSteps() const { return m_flatSteps; }

private:
    struct TStep
    {
        const std::type_info* pType;
        // For an IE: the class of the IE itself, not of its method table.
        const std::type_info* pOwnerType;
        EMemberKind kind;
        std::unique_ptr<CMemberListPlan> pNested;
    };
    std::vector<TStep> m_steps;
    std::vector<TFlatStep> m_flatSteps;
};

class CMessagePlan
{
public:
    // The plan of message's class, built from message the first time.
    static const CMessagePlan& Get(const CMessage& message);
    // Sets the identifiers and kinds of message's IEs from the plan; false
    // when an IE differs from the plan's (its identifier is then not set).
    bool Bind(const CMessage& message) const;

private:
    struct TEntry
    {
        const std::type_info* pType;
        const std::type_info* pOwnerType;
        std::string sName;
        uint64_t uiId;
        std::unique_ptr<CMemberListPlan> pList;
    };
    explicit CMessagePlan(const CMessage& message);

    std::vector<TEntry> m_entries;
};

} // namespace Zeq::Ng::Messaging

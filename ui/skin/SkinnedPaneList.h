#pragma once
// The call and history lists of the panes (kinds 7 and 8): placing a
// skinned dialog hands them the skin document for their own set-up.

namespace Zeq::Ng {

class SkinDocument;

class ISkinnedPaneList
{
public:
    virtual void ApplySkin(SkinDocument& skin) = 0;

protected:
    ~ISkinnedPaneList() = default;
};

} // namespace Zeq::Ng

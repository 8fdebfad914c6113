#pragma once
// The contacts pane as the main window's kernel events fill it: rows of
// contacts by (user name, kind), groups by number, the logged-on mode.
// User-interface thread.
#include <cstdint>
#include <string>

namespace Zeq::Ng {

class IContactsView
{
public:
    virtual ~IContactsView() = default;

    // Adds or refreshes the row; sPreviousName (when not empty) renames
    // the row filed under it. True when a row was added.
    virtual bool RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName) = 0;
    virtual void RemoveContact(const std::string& sUserName, uint32_t uiKind) = 0;
    virtual void RefreshGroup(int32_t iNumber) = 0;
    virtual void RemoveGroup(int32_t iNumber) = 0;
    // Every row and group goes.
    virtual void Clear() = 0;
    // The filter box shows while logged on.
    virtual void SetLoggedOnMode(bool bLoggedOn) = 0;
};

} // namespace Zeq::Ng

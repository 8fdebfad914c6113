#pragma once
// The contacts pane as the main window's kernel events fill it: rows of
// contacts by (user name, kind), groups by number, the logged-on mode.
// CContactsRows keeps the rows and groups and nothing else, until the
// contacts pane with its list takes its place. User-interface thread.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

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

class CContactsRows : public IContactsView
{
public:
    using TRow = std::pair<std::string, uint32_t>;

    bool RefreshContact(const std::string& sUserName, uint32_t uiKind, const std::string& sPreviousName) override;
    void RemoveContact(const std::string& sUserName, uint32_t uiKind) override;
    void RefreshGroup(int32_t iNumber) override { m_groups.insert(iNumber); }
    void RemoveGroup(int32_t iNumber) override { m_groups.erase(iNumber); }
    void Clear() override;
    void SetLoggedOnMode(bool bLoggedOn) override { m_bLoggedOn = bLoggedOn; }

    const std::set<TRow>& GetRows() const { return m_rows; }
    const std::set<int32_t>& GetGroups() const { return m_groups; }
    bool IsLoggedOnMode() const { return m_bLoggedOn; }

private:
    std::set<TRow> m_rows;
    std::set<int32_t> m_groups;
    bool m_bLoggedOn = false;
};

} // namespace Zeq::Ng

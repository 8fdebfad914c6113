#pragma once
// The signed-in user's speed-dial numbers: short texts each bound to one
// contact, so that dialling the text calls the contact. Kept in two tables
// (number to contact, contact to number) and in "SpeedDial_<user>.dat" in
// the program's data folder, one "number=user name;kind" line each. The
// older registry form ("SpeedDial"/"SpeedDial%.2d") is imported once at
// log-on, in place of the file, and deleted. The main window owns the store; user-interface
// thread only, no lock.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/messaging/MemDbsCombi.h"
#include "framework/messaging/MemDbsString.h"
#include "framework/messaging/MemDbsTable.h"
#include "platform/FileAside.h"

namespace Zeq::Ng {

class CContactStore;
struct TContact;

class CSpeedDialStore
{
public:
    // Numbers and user names longer than this are no keys.
    static constexpr size_t kMaxKeyLength = 40;
    // Far more than a hundred bindings need; a larger file is not read.
    static constexpr size_t kMaxFileBytes = size_t(4) << 20;
    static constexpr int kRegistryNumbers = 100;

    CSpeedDialStore() = default;
    CSpeedDialStore(const CSpeedDialStore&) = delete;
    CSpeedDialStore& operator=(const CSpeedDialStore&) = delete;

    // Reads the user's bindings: the registry's older form while it is
    // there (it becomes the file and is deleted), else the file. Nothing
    // for an empty name.
    void Load(const std::string& sUserName);
    // Empties both tables and forgets the user.
    void Clear();
    // Adds the bindings of a file without saving. False with the first
    // problem in sError when the file could not be read or lines were
    // refused; what could be read is kept.
    bool ReadFile(const std::string& sPath, std::string& sError);
    // The same for the file's bytes.
    bool ReadContent(std::string_view content, std::string& sError);
    // Writes the file; false without a user, a folder or a written file.
    bool Save();
    // Binds the number to the contact; the contact's old number and the
    // number's old contact lose their binding. False for an empty number
    // or user name, or one longer than a key.
    bool AddEntry(const std::string& sUserName, uint32_t uiKind, const std::string& sNumber, bool bSave);
    void RemoveByNumber(const std::string& sNumber);
    void RemoveByContact(const std::string& sUserName, uint32_t uiKind);
    bool GetByNumber(const std::string& sNumber, std::string& sUserName, uint32_t& uiKind);
    // The bound contact as the contact store holds it; kind 0 tries an
    // account, then a phone contact.
    bool FindContactByNumber(CContactStore& contacts, const std::string& sNumber, TContact& contact);
    // The contact's number, else that of its name bound without a kind,
    // else empty.
    std::string GetNumberForContact(const std::string& sUserName, uint32_t uiKind);

    const std::string& GetUserName() const { return m_sUserName; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_numbers.GetCount()); }
    bool GetFilePath(std::string& sPath) const;

private:
    struct TBinding
    {
        std::string sUserName;
        uint32_t uiKind = 0;
    };
    using CNumberKey = CMemDbsString<40, 0>;
    using CContactKey = CMemDbsCombi<CMemDbsString<40, 0>, CMemDbsUInt>;

    // False when the registry holds no older form.
    bool ImportRegistry();

    std::string m_sUserName;
    CMemDbsTable<CNumberKey, TBinding> m_numbers {eMemDbsReplace};
    CMemDbsTable<CContactKey, std::string> m_contacts {eMemDbsReplace};
    // A file that was not read whole is kept beside the next save; a
    // read-only one is not saved.
    Platform::CStoreFileGuard m_guard;
};

} // namespace Zeq::Ng

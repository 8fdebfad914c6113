// Random profile values under "Accounts" (each of "Username", "Password",
// "AutoLogon" and the unnamed value of a type the input picks, or absent)
// and a random key file, then the store reads them: whatever it finds, the
// user name stays within 39 characters and a password is either unsealed or
// empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/TestFolder.h"
#include "ui/dialogs/AccountInput.h"
#include "ui/dialogs/AccountStore.h"
#include "util/RegistryKey.h"

namespace {

using namespace Zeq::Ng;

// The next piece: a length byte (0-199 bytes, or above in steps of 100, past
// the largest blob the store reads), then that many bytes (fewer at the end).
std::string_view TakePiece(std::string_view& input)
{
    if (input.empty())
        return {};
    const size_t uiByte = static_cast<uint8_t>(input[0]);
    const size_t uiLength = std::min<size_t>(uiByte < 200 ? uiByte : (uiByte - 199) * 100, input.size() - 1);
    const std::string_view piece = input.substr(1, uiLength);
    input.remove_prefix(1 + uiLength);
    return piece;
}

void WriteValue(CRegistryKey& key, const std::string& sName, uint8_t uiKind, std::string_view piece)
{
    uint64_t uiNumber = 0;
    if (!piece.empty())
        std::memcpy(&uiNumber, piece.data(), std::min(piece.size(), sizeof(uiNumber)));
    switch (uiKind % 5) {
    case 0:
        break; // absent
    case 1:
        key.SetString(sName, std::string(piece));
        break;
    case 2:
        key.SetBinary(sName, piece.data(), static_cast<uint32_t>(piece.size()));
        break;
    case 3:
        key.SetDword(sName, static_cast<uint32_t>(uiNumber));
        break;
    default:
        key.SetQword(sName, uiNumber);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const Zeq::Platform::CTestFolder s_folder;
    static const bool s_bFolders = (s_folder.UseForXdgFolders(), true);
    (void)s_bFolders;
    if (uiSize < 4)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(pData), uiSize);
    const uint8_t uiKinds[4] = {pData[0], pData[1], pData[2], pData[3]};
    input.remove_prefix(4);

    CRegistryKey app;
    if (!app.OpenAppKey())
        return 0;
    app.DeleteSubKey(AccountStore::GetSectionName());
    CRegistryKey key;
    if (!key.OpenAppSubKey(AccountStore::GetSectionName(), true))
        return 0;
    WriteValue(key, "Username", uiKinds[0], TakePiece(input));
    WriteValue(key, "Password", uiKinds[1], TakePiece(input));
    WriteValue(key, "AutoLogon", uiKinds[2], TakePiece(input));
    WriteValue(key, "", uiKinds[3], TakePiece(input));

    const CKeyFileVault vault;
    std::string sError;
    const std::string_view keyBytes = TakePiece(input);
    if (!keyBytes.empty())
        Zeq::Platform::SaveFileAtomically(vault.GetKeyPath(), keyBytes, sError);

    AccountStore store(vault);
    const std::string sUserName = store.GetUserName();
    if (CutToCharacters(sUserName, AccountStore::kMaxUserNameLength) != sUserName)
        __builtin_trap();
    const std::string sPassword = store.GetPassword();
    if (!sPassword.empty() && store.GetPassword() != sPassword)
        __builtin_trap();
    store.IsAutoLogon();
    return 0;
}

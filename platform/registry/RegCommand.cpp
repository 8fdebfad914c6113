/*
 * Runs a query, add or delete command line against a registry store and appends its output and
 * error text to the caller's strings. RunRegCommand checks the command word, parses the options
 * and resolves the key text to a hive root and a path, then calls the matching Run function. An
 * add creates its key, while query and delete need one that exists. EncodeData turns the /d text
 * into stored bytes, and FormatData turns stored bytes back into text. The exit code is 0 on
 * success, 1 when the store or a registry call fails, and 2 for bad arguments.
 */
#include "platform/registry/RegCommand.h"

#include "platform/registry/NameFold.h"
#include "platform/registry/RegKey.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace Zeq::Platform::Registry {
namespace {

const char* const kUsage = "Usage:\n"
                           "  regtool query  KEY [/v NAME | /ve] [/s]\n"
                           "  regtool add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
                           "  regtool delete KEY [/v NAME | /ve | /va] [/f]\n"
                           "KEY starts with HKCU, HKEY_CURRENT_USER, HKLM or HKEY_LOCAL_MACHINE.\n";

constexpr int kBadArguments = 2;

struct TOptions
{
    std::string sCommand;
    std::string sKey;
    // Set by /v and by /ve. With /ve the name stays empty, which stands for the default value;
    // when this is false the command concerns the whole key.
    bool bHasName = false;
    std::string sName;
    bool bAllValues = false;
    bool bRecursive = false;
    bool bHasType = false;
    // Used as it stands when /t is absent.
    uint32_t uiType = REG_SZ;
    std::string sData;
};

// Both names are kept in lower case, because ResolveKey compares them with the folded text.
struct THive
{
    const char* pszShort;
    const char* pszLong;
    EHive eHive;
};

const THive kHives[] = {
    {"hkcu", "hkey_current_user", EHive::eCurrentUser},
    {"hklm", "hkey_local_machine", EHive::eLocalMachine},
};

// Splits "HKCU\a\b" into the hive's long name and root key and the path "a\b".
bool ResolveKey(
    const std::string& sKey, CRegistryStore& store, CRegKey& root, std::string& sRootName, std::string& sPath)
{
    // Without a backslash this is npos and the whole text is the hive, so "HKCU" alone gives the
    // root with an empty path.
    const size_t uiSlash = sKey.find('\\');
    const std::string sHive = FoldName(sKey.substr(0, uiSlash));
    for (const auto& hive : kHives) {
        if (sHive == hive.pszShort || sHive == hive.pszLong) {
            root = CRegKey::Hive(hive.eHive, store);
            sRootName = hive.eHive == EHive::eCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
            sPath = uiSlash == std::string::npos ? std::string() : sKey.substr(uiSlash + 1);
            // Drops trailing backslashes, so "HKCU\a\" gives the path "a".
            while (!sPath.empty() && sPath.back() == '\\') {
                sPath.pop_back();
            }
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string& sText, uint64_t uiMax, uint64_t& uiValue)
{
    // Digits only: strtoull would skip leading blanks and accept a sign.
    const bool bHex = sText.size() > 2 && sText[0] == '0' && (sText[1] == 'x' || sText[1] == 'X');
    // A bare "0x" is too short to count as hexadecimal and then fails the decimal check at the
    // "x". Empty text fails because no digit is left.
    const size_t uiDigits = bHex ? 2 : 0;
    if (sText.size() == uiDigits
        || !std::all_of(sText.begin() + static_cast<long>(uiDigits), sText.end(), [bHex](char c) {
               return bHex ? std::isxdigit(static_cast<unsigned char>(c))
                           : std::isdigit(static_cast<unsigned char>(c));
           })) {
        return false;
    }
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* pEnd = nullptr;
    const unsigned long long ullValue = std::strtoull(sText.c_str(), &pEnd, bHex ? 16 : 10);
    // With the limit 0xFFFFFFFF, 4294967295 passes and 4294967296 is refused.
    if (errno != 0 || *pEnd != '\0' || ullValue > uiMax) {
        return false;
    }
    uiValue = ullValue;
    return true;
}

// Reads two digits per byte: "0aff" gives the bytes 0A and FF. Empty text is valid and gives no
// bytes. On failure sBytes may already hold the pairs before the bad one, so callers must drop it.
bool ParseHex(const std::string& sText, std::string& sBytes)
{
    if (sText.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < sText.size(); i += 2) {
        const std::string sPair = sText.substr(i, 2);
        char* pEnd = nullptr;
        const unsigned long ulByte = std::strtoul(sPair.c_str(), &pEnd, 16);
        // strtoul alone would take a sign or a blank in the first place, such as "+5", so both
        // characters must be digits.
        if (*pEnd != '\0' || !std::isxdigit(static_cast<unsigned char>(sPair[0]))
            || !std::isxdigit(static_cast<unsigned char>(sPair[1]))) {
            return false;
        }
        sBytes += static_cast<char>(ulByte);
    }
    return true;
}

// The stored bytes of /d DATA for a value type.
bool EncodeData(uint32_t uiType, const std::string& sText, std::string& sData)
{
    uint64_t uiValue = 0;
    switch (uiType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // The terminator is part of the stored data: "ab" takes three bytes.
        sData = sText + '\0';
        return true;
    case REG_MULTI_SZ: {
        // Strings are separated by the two characters \0, as "reg add" does.
        size_t uiStart = 0;
        for (;;) {
            const size_t uiSep = sText.find("\\0", uiStart);
            // For the last string uiSep is npos; the count is then huge and substr stops at the
            // end of the text.
            sData += sText.substr(uiStart, uiSep - uiStart) + '\0';
            if (uiSep == std::string::npos) {
                break;
            }
            uiStart = uiSep + 2;
        }
        // An extra NUL closes the list. The text a\0b becomes five bytes: a, NUL, b, NUL, NUL.
        sData += '\0';
        return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        if (!ParseNumber(sText, 0xFFFFFFFFu, uiValue)) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            // For 0x12345678 the shifts 0, 8, 16, 24 store 78 56 34 12, and the big-endian type
            // reverses them to 12 34 56 78.
            const int iShift = uiType == REG_DWORD ? 8 * i : 8 * (3 - i);
            sData += static_cast<char>((uiValue >> iShift) & 0xFF);
        }
        return true;
    case REG_QWORD:
        if (!ParseNumber(sText, UINT64_MAX, uiValue)) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            sData += static_cast<char>((uiValue >> (8 * i)) & 0xFF);
        }
        return true;
    default:
        // Types without a text form of their own, binary data among them, are given as hex digits.
        return ParseHex(sText, sData);
    }
}

// Stops at the end of the data, so missing high bytes count as zero. uiBytes may be at most 8, or
// the shift would exceed the 64-bit value; the callers pass 4 and 8.
uint64_t ReadLittleEndian(const std::string& sData, size_t uiBytes)
{
    uint64_t uiValue = 0;
    for (size_t i = 0; i < uiBytes && i < sData.size(); ++i) {
        // The cast to unsigned char comes first, so a byte such as FF does not spread its sign
        // into the higher bytes.
        uiValue |= static_cast<uint64_t>(static_cast<unsigned char>(sData[i])) << (8 * i);
    }
    return uiValue;
}

// Gives the text that a query shows. A number whose data has the wrong length leaves the switch
// and is printed as raw hex: a REG_DWORD of the three bytes 01 02 03 shows as 010203.
std::string FormatData(uint32_t uiType, const std::string& sData)
{
    char buffer[32];
    switch (uiType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Ends at the first NUL; data without one is shown whole, since find then gives npos.
        return sData.substr(0, sData.find('\0'));
    case REG_MULTI_SZ: {
        std::string sText;
        size_t uiStart = 0;
        // An empty string ends the list, so the bytes a, NUL, b, NUL, NUL print as a\0b, the form
        // that /d accepts.
        while (uiStart < sData.size() && sData[uiStart] != '\0') {
            const size_t uiEnd = sData.find('\0', uiStart);
            if (!sText.empty()) {
                sText += "\\0";
            }
            sText += sData.substr(uiStart, uiEnd - uiStart);
            // A last string without its terminator ends the loop instead of wrapping the position
            // round to zero.
            uiStart = uiEnd == std::string::npos ? sData.size() : uiEnd + 1;
        }
        return sText;
    }
    case REG_DWORD:
        if (sData.size() == 4) {
            std::snprintf(buffer, sizeof(buffer), "0x%" PRIx64, ReadLittleEndian(sData, 4));
            return buffer;
        }
        break;
    case REG_DWORD_BIG_ENDIAN:
        if (sData.size() == 4) {
            uint32_t uiValue = 0;
            for (const char c : sData) {
                // The highest byte comes first: 12 34 56 78 builds up to 0x12345678.
                uiValue = (uiValue << 8) | static_cast<unsigned char>(c);
            }
            std::snprintf(buffer, sizeof(buffer), "0x%" PRIx32, uiValue);
            return buffer;
        }
        break;
    case REG_QWORD:
        if (sData.size() == 8) {
            std::snprintf(buffer, sizeof(buffer), "0x%" PRIx64, ReadLittleEndian(sData, 8));
            return buffer;
        }
        break;
    default:
        break;
    }
    std::string sHex;
    for (const char c : sData) {
        // Without the cast a negative char would print as eight digits, FFFFFFFF instead of FF.
        std::snprintf(buffer, sizeof(buffer), "%02X", static_cast<unsigned char>(c));
        sHex += buffer;
    }
    return sHex;
}

void PrintValue(const std::string& sName, uint32_t uiType, const std::string& sData, std::string& sOut)
{
    sOut += "    " + (sName.empty() ? std::string("(Default)") : sName) + "    " + GetValueTypeName(uiType)
        + "    " + FormatData(uiType, sData) + "\n";
}

// Prints the key's values, then its subkeys: just their full names, or with bRecursive each one in
// full, depth first. The first error ends the whole walk and is returned through the levels; text
// gathered before it stays in sOut.
uint32_t PrintKey(const CRegKey& key, const std::string& sFullName, bool bRecursive, std::string& sOut)
{
    sOut += "\n" + sFullName + "\n";
    std::string sName;
    uint32_t uiType = REG_NONE;
    std::string sData;
    uint32_t uiError = ERROR_SUCCESS;
    for (uint32_t i = 0; (uiError = key.EnumValue(i, sName, &uiType, &sData)) == ERROR_SUCCESS; ++i) {
        PrintValue(sName, uiType, sData, sOut);
    }
    // Running out of items is the normal end of the loop; another code is a real failure.
    if (uiError != ERROR_NO_MORE_ITEMS) {
        return uiError;
    }
    for (uint32_t i = 0; (uiError = key.EnumKey(i, sName)) == ERROR_SUCCESS; ++i) {
        const std::string sChildName = sFullName + "\\" + sName;
        if (!bRecursive) {
            sOut += "\n" + sChildName;
            continue;
        }
        CRegKey child;
        uiError = key.Open(sName, child);
        if (uiError == ERROR_SUCCESS) {
            uiError = PrintKey(child, sChildName, true, sOut);
        }
        if (uiError != ERROR_SUCCESS) {
            return uiError;
        }
    }
    // Each name above was written with a line break before it, so the last one still needs its
    // own. A key without subkeys gets no extra line.
    if (!bRecursive && key.EnumKey(0, sName) == ERROR_SUCCESS) {
        sOut += "\n";
    }
    return uiError == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : uiError;
}

// Takes the command and the key from the first two arguments and reads options after them. Option
// words are folded, so /V works like /v, while names and data are kept as typed. An option that
// does not suit the command falls through to the syntax error.
bool ParseArguments(const std::vector<std::string>& args, TOptions& options, std::string& sErr)
{
    if (args.size() < 2) {
        sErr += "ERROR: Invalid syntax.\n";
        return false;
    }
    options.sCommand = FoldName(args[0]);
    options.sKey = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string sOption = FoldName(args[i]);
        const bool bHasArgument = i + 1 < args.size();
        // A second /v or /ve is refused, as is a /v at the end of the line with no name after it.
        if (sOption == "/v" && bHasArgument && !options.bHasName) {
            options.bHasName = true;
            // The next argument is taken whatever it looks like, so "/v /f" names a value "/f".
            options.sName = args[++i];
        } else if (sOption == "/ve" && !options.bHasName) {
            options.bHasName = true;
        } else if (sOption == "/va" && options.sCommand == "delete") {
            options.bAllValues = true;
        } else if (sOption == "/s" && options.sCommand == "query") {
            options.bRecursive = true;
        } else if (sOption == "/t" && bHasArgument && options.sCommand == "add") {
            std::string sType = args[++i];
            // Type names are looked up in upper case, so reg_dword is tried as REG_DWORD.
            for (char& c : sType) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (!ParseValueTypeName(sType, options.uiType)) {
                sErr += "ERROR: Invalid type " + args[i] + ".\n";
                return false;
            }
            options.bHasType = true;
        } else if (sOption == "/d" && bHasArgument && options.sCommand == "add") {
            options.sData = args[++i];
        } else if (sOption == "/f" && options.sCommand != "query") {
            // Nothing is ever asked, so forcing changes nothing.
        } else {
            sErr += "ERROR: Invalid syntax near " + args[i] + ".\n";
            return false;
        }
    }
    // Tested after the loop because the two options may come in either order.
    if (options.bAllValues && options.bHasName) {
        sErr += "ERROR: Invalid syntax.\n";
        return false;
    }
    return true;
}

int Fail(uint32_t uiError, std::string& sErr)
{
    sErr += "ERROR: " + GetRegistryErrorText(uiError) + "\n";
    return 1;
}

// With a value name only that value is shown. Its heading is written after the read succeeded, so
// a failed lookup adds nothing to sOut.
int RunQuery(const TOptions& options, const CRegKey& key, const std::string& sFullName, std::string& sOut,
    std::string& sErr)
{
    if (!options.bHasName) {
        const uint32_t uiError = PrintKey(key, sFullName, options.bRecursive, sOut);
        return uiError == ERROR_SUCCESS ? 0 : Fail(uiError, sErr);
    }
    uint32_t uiType = REG_NONE;
    std::string sData;
    const uint32_t uiError = key.QueryValue(options.sName, &uiType, &sData);
    if (uiError != ERROR_SUCCESS) {
        return Fail(uiError, sErr);
    }
    sOut += "\n" + sFullName + "\n";
    PrintValue(options.sName, uiType, sData, sOut);
    return 0;
}

int RunAdd(const TOptions& options, const CRegKey& root, const std::string& sPath, std::string& sOut,
    std::string& sErr)
{
    std::string sData;
    // Encoding comes before Create, so bad data does not leave a new key behind. Without /d the
    // text is empty: REG_SZ then stores an empty string, while REG_DWORD is refused for lack of
    // digits.
    if (options.bHasName && !EncodeData(options.uiType, options.sData, sData)) {
        sErr += "ERROR: Invalid data for " + std::string(GetValueTypeName(options.uiType)) + ": "
            + options.sData + "\n";
        return kBadArguments;
    }
    // Without a value name only the key is created, so a type or data would have nowhere to go.
    if (!options.bHasName && (options.bHasType || !options.sData.empty())) {
        sErr += "ERROR: /t and /d need /v or /ve.\n";
        return kBadArguments;
    }
    CRegKey key;
    uint32_t uiError = root.Create(sPath, key);
    if (uiError == ERROR_SUCCESS && options.bHasName) {
        uiError = key.SetValue(options.sName, options.uiType, sData);
    }
    if (uiError != ERROR_SUCCESS) {
        return Fail(uiError, sErr);
    }
    sOut += "The operation completed successfully.\n";
    return 0;
}

int RunDelete(const TOptions& options, const CRegKey& key, std::string& sOut, std::string& sErr)
{
    uint32_t uiError = ERROR_SUCCESS;
    if (options.bHasName) {
        uiError = key.DeleteValue(options.sName);
    } else if (options.bAllValues) {
        std::string sName;
        // Reads index 0 each time because a deletion moves the remaining values up. With a
        // counting index, deleting the first of two values would put the other at 0 while the loop
        // looked at 1.
        while ((uiError = key.EnumValue(0, sName)) == ERROR_SUCCESS) {
            // Leaving here keeps the error for the report; going on would meet the same value
            // again without end.
            if ((uiError = key.DeleteValue(sName)) != ERROR_SUCCESS) {
                break;
            }
        }
        if (uiError == ERROR_NO_MORE_ITEMS) {
            uiError = ERROR_SUCCESS;
        }
    } else {
        uiError = key.DeleteTree("");
    }
    if (uiError != ERROR_SUCCESS) {
        return Fail(uiError, sErr);
    }
    sOut += "The operation completed successfully.\n";
    return 0;
}

} // namespace

// Both strings are only appended to, so a caller that reuses them must clear them first.
int RunRegCommand(
    const std::vector<std::string>& args, CRegistryStore& store, std::string& sOut, std::string& sErr)
{
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
        sOut += kUsage;
        return 0;
    }
    // The command is checked first, so that a mistyped one is what the
    // message names.
    if (!args.empty()) {
        const std::string sCommand = FoldName(args[0]);
        if (sCommand != "query" && sCommand != "add" && sCommand != "delete") {
            sErr += "ERROR: Invalid command " + args[0] + ".\n" + kUsage;
            return kBadArguments;
        }
    }
    TOptions options;
    // An empty command line passes the check above and is refused here, like a command without a
    // key.
    if (!ParseArguments(args, options, sErr)) {
        sErr += kUsage;
        return kBadArguments;
    }
    CRegKey root;
    std::string sRootName;
    std::string sPath;
    if (!ResolveKey(options.sKey, store, root, sRootName, sPath)) {
        sErr += "ERROR: Invalid key name " + options.sKey + ".\n" + kUsage;
        return kBadArguments;
    }
    // Comes before the first key is opened, so a store that cannot be read is reported with its
    // path instead of as a missing key. Mistakes in the arguments are still named first.
    if (store.GetOpenError() != ERROR_SUCCESS) {
        sErr += "ERROR: Cannot open " + store.GetPath() + ": " + GetRegistryErrorText(store.GetOpenError())
            + "\n";
        return 1;
    }
    // Branches off before the Open below, which would fail for a key that add is about to create.
    if (options.sCommand == "add") {
        return RunAdd(options, root, sPath, sOut, sErr);
    }
    CRegKey key;
    const uint32_t uiError = root.Open(sPath, key);
    if (uiError != ERROR_SUCCESS) {
        return Fail(uiError, sErr);
    }
    // The heading uses the hive's long name even when the short one was typed: "HKCU\a" is shown
    // as "HKEY_CURRENT_USER\a".
    const std::string sFullName = sPath.empty() ? sRootName : sRootName + "\\" + sPath;
    return options.sCommand == "query" ? RunQuery(options, key, sFullName, sOut, sErr)
                                       : RunDelete(options, key, sOut, sErr);
}

} // namespace Zeq::Platform::Registry

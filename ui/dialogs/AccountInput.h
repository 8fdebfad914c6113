#pragma once
// The checks of a new account's fields and the choices the log-on pages
// offer, free of any window: user-name rules with their messages, the
// fields' colours, the years of birth and the names suggested when the
// service refused a user name. Messages come from the translated string
// table. Any thread may call.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

inline constexpr size_t kMinUserNameLength = 4;

// Message ids of the user-name checks; 0 when the name passes.
inline constexpr uint32_t IDS_USERNAME_TOO_LONG = 215;
inline constexpr uint32_t IDS_USERNAME_TOO_SHORT = 216;
inline constexpr uint32_t IDS_USERNAME_CHARACTER = 220;
inline constexpr uint32_t IDS_USERNAME_NO_LETTER = 221;

// The first uiCount characters of a UTF-8 text.
std::string CutToCharacters(const std::string& sText, size_t uiCount);

// 4 to 39 characters; otherwise the message id and its text in sMessage.
uint32_t CheckUserNameLength(std::string_view sName, std::string& sMessage);
// Only '-', '_', '@', '.', '(', ')', digits and ASCII letters, and at least
// one letter; otherwise the message id and its text, naming the first
// character refused.
uint32_t CheckUserNameCharacters(std::string_view sName, std::string& sMessage);

// A field of the new-account page is light red until acceptable, then light
// green.
inline constexpr Platform::COLORREF kFieldNotAcceptable = Platform::RGB(255, 230, 230);
inline constexpr Platform::COLORREF kFieldAcceptable = Platform::RGB(175, 255, 175);
Platform::COLORREF GetFieldColour(bool bAcceptable);
// User name and passwords: 4 to 39 characters.
bool HasAcceptableLength(std::string_view sText);

// The years a date of birth may have: 1900 up to 14 years before this year.
std::vector<int> GetBirthYears(int iCurrentYear);

// Five names: the base and a number below 100, two from 100 to 999 and two
// from 1000 to 9999, the base shortened where needed so that none is longer
// than a user name may be.
std::array<std::string, 5> MakeSuggestedNames(const std::string& sBase, std::mt19937& random);

} // namespace Zeq::Ng

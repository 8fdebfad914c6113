#pragma once
// The arguments a printf format reads, as glibc's printf reads them: one
// token per argument ('*' widths and precisions included). A translated
// format is used with the arguments meant for the original, so it may be
// used only when both read the same arguments. Stateless; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// False for a format that no translation may stand in for: a lone '%' at
// the end, an unknown conversion, a positional argument ("%1$s") or %n,
// which writes through its argument.
bool ReadPrintfArguments(std::string_view sFormat, std::vector<std::string>& arguments);

// Both formats are acceptable and read the same arguments in the same order.
bool PrintfArgumentsMatch(std::string_view sOriginal, std::string_view sTranslation);

} // namespace Zeq::Ng

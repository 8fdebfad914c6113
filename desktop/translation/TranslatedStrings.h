#pragma once
// The string table in the user's language. The kernel serves the table
// (LoadTranslatedString, FormatTranslatedString, any thread); after every
// change of language the user-interface thread installs a new one made with
// the translator, and the stores get their texts through it as well.
#include <cstdint>
#include <string>

#include "client/stores/TranslatedTexts.h"

namespace Zeq::Ng {

class CTranslator;

// The English string-table text, untranslated; empty when there is none.
std::string LoadResourceString(uint32_t uiId);

// Every English string-table text, replaced by its translation where the
// translator has a usable one, becomes the kernel's table.
void InstallTranslatedStrings(const CTranslator& translator);

// The stores' texts through the process-wide translator; user-interface
// thread only.
const ITranslatedTexts& GetTranslatorTexts();

} // namespace Zeq::Ng

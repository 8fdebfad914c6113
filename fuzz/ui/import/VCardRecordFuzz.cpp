// Any text as a vCard of the address book, into the importer's record: no
// crash, at most five numbers, and nothing but whole tags and bracketed
// values, none of which reads as a tag.
#include <cstddef>
#include <cstdint>
#include <glib.h>
#include <set>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzerFlags.h"
#include "ui/import/eds/EdsBook.h"
#include "ui/import/OutlookRecord.h"

// The address book's own parser loses a small buffer on some broken cards,
// when a value is first asked for. The system's GLib has no frame pointers,
// so the leak's stack ends in GLib's allocator, which only the parser uses
// here. The slow unwinder would see the parser's frame, at a hundredth of
// the speed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:g_realloc\n";
}

// libFuzzer checks for leaks after every input that leaves memory behind,
// which the parser's loss makes nearly every input: a heap scan each time.
// The check at the end of the run (and the replay's) still sees any leak
// but the parser's.
extern "C" int LLVMFuzzerInitialize(int* piArgc, char*** pppArgv)
{
    return AddFuzzerFlags(piArgc, pppArgv, {"-detect_leaks=0"});
}

namespace {

const std::set<std::string> kNameTags
    = {"<#FIRSTNAME#>", "<#MIDDLENAME#>", "<#LASTNAME#>", "<#COMPANYNAME#>", "<#EMAILADDRESS#>"};

// The parser's complaints about broken cards are expected here.
void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static const guint uiHandler = g_log_set_handler(
        "libebook-contacts", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), Quiet, nullptr);
    (void)uiHandler;
    const std::string sCard(reinterpret_cast<const char*>(pData), uiSize);
    const Zeq::Ng::TAddressBookContact contact = Zeq::Ng::ContactFromVCard(sCard);
    Zeq::Ng::TImportRecord taken;
    const bool bTaken = Zeq::Ng::BuildOutlookRecord(contact, taken);
    const std::string record = Zeq::Ng::ToTaggedText(taken);

    std::set<std::string> numberTags;
    for (const Zeq::Ng::EImportNumberTag eTag : Zeq::Ng::kOutlookPhoneTags)
        numberTags.emplace(Zeq::Ng::GetNumberTagText(eTag));
    size_t uiNumbers = 0;
    bool bAddress = false;
    for (size_t uiAt = 0; uiAt < record.size();) {
        FuzzCheck(record[uiAt] == '<');
        const size_t uiEnd = record.find('>', uiAt);
        FuzzCheck(uiEnd != std::string::npos);
        const std::string sToken = record.substr(uiAt, uiEnd + 1 - uiAt);
        const std::string sValue = sToken.substr(1, sToken.size() - 2);
        FuzzCheck(sValue.find('<') == std::string::npos);
        if (numberTags.count(sToken) != 0)
            ++uiNumbers;
        else if (kNameTags.count(sToken) != 0)
            bAddress = bAddress || sToken == "<#EMAILADDRESS#>";
        else
            FuzzCheck(!sValue.empty()
                && !(sValue.size() >= 2 && sValue.front() == '#' && sValue.back() == '#')
                && sValue.size() <= Zeq::Ng::kMaxImportValueBytes);
        uiAt = uiEnd + 1;
    }
    FuzzCheck(uiNumbers <= Zeq::Ng::kMaxRecordNumbers);
    FuzzCheck(bTaken == (uiNumbers > 0 || bAddress));
    return 0;
}

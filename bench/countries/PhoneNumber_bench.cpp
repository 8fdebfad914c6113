// Looking a number up among a contact list: every contact number is compared
// with the one number, as the contact store and the contact search do.
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Zeq::Ng;

namespace {

constexpr int kContacts = 10000;

// Numbers in the shapes users type them, mostly national, some international.
std::vector<std::string> MakeContactNumbers()
{
    const char* const prefixes[] = {"030 ", "+49 (89) ", "0049 40-", "+1 212 555 ", "0171/", "+44 20 "};
    std::vector<std::string> numbers;
    numbers.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        // six digits, leading zeros kept
        std::string subscriber = std::to_string(1000000 + i * 7919 % 1000000).substr(1);
        numbers.push_back(prefixes[i % std::size(prefixes)] + subscriber);
    }
    return numbers;
}

void CompareWithContactList(benchmark::State& state)
{
    std::vector<std::string> contacts = MakeContactNumbers();
    const std::string wanted = "+49 30 1234567";
    for (auto _ : state) {
        int iMatches = 0;
        for (const std::string& contact : contacts)
            iMatches += IsSamePhoneNumber(wanted, contact, CVoipCommonTypes::Germany, true, true);
        benchmark::DoNotOptimize(iMatches);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(CompareWithContactList);

void CountryOfContactNumbers(benchmark::State& state)
{
    std::vector<std::string> contacts = MakeContactNumbers();
    for (std::string& contact : contacts)
        NormalizePhoneNumber(contact, CVoipCommonTypes::Germany, false);
    for (auto _ : state) {
        int iFound = 0;
        for (const std::string& contact : contacts) {
            auto country = CVoipCommonTypes::NoCountry;
            iFound += GetCountryFromNumberPrefix(contact, country);
            iFound += GetCountryFromInternationalNumber(contact, country);
        }
        benchmark::DoNotOptimize(iFound);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(CountryOfContactNumbers);

} // namespace

/*
 * Compares the country lookups with counts, selected values and a separate list of alpha-2 codes.
 * The tests scan ranges wider than the table, so they also cover the gaps between rows and the
 * values beyond both ends. The totals fit together: 251 countries with a code and 5 categories
 * without one make 256 valid values.
 */
#include "countries/Country.h"

#include "countries/CountryTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace Zeq::Ng {
namespace {

using ECountry = CVoipCommonTypes::ECountry;

// The tests work with plain integers because many of the values they try have no enumerator.
ECountry C(int value)
{
    return static_cast<ECountry>(value);
}

// Collects the valid values by trying a whole range, then checks the set's size, its ends, some
// gaps and its agreement with the rows themselves.
TEST(CountryTest, ValidValuesAreTheTableRowsIncludingTheCategories)
{
    std::set<int> valid;
    for (int value = -100; value <= 1100; ++value) {
        if (IsValidCountry(C(value)))
            valid.insert(value);
    }
    EXPECT_EQ(valid.size(), 256u);
    for (int category : {-14, -13, -12, -10, -6})
        EXPECT_TRUE(valid.contains(category)) << category;
    // The set is ordered, so its first and last elements are the lowest and highest valid values,
    // which are also the bounds of the lookup index.
    EXPECT_EQ(*valid.begin(), -14);
    EXPECT_EQ(*valid.rbegin(), 894);
    // 0, -1, -11, 1 and 5 lie between the bounds but have no row, so they test the empty index
    // entries. 895 and 999 lie above the last value and test the range check.
    for (int value : {0, -1, -11, 1, 5, 895, 999})
        EXPECT_FALSE(valid.contains(value)) << value;
    // The rows and the lookup agree.
    std::set<int> rows;
    for (const TCountryRow& row : GetCountryRows())
        rows.insert(row.iValue);
    // Equal sets show that each row can be reached by its value and that the lookup accepts no
    // value in the scanned range without a row.
    EXPECT_EQ(rows, valid);
}

TEST(CountryTest, EveryCountryHasAnAlphaTwoCodeAndNoCategoryHasOne)
{
    std::set<int> withCode;
    for (int value = -20; value <= 1000; ++value) {
        std::string code = GetCountryIsoCode(C(value));
        if (code == "??")
            continue;
        withCode.insert(value);
        ASSERT_EQ(code.size(), 2u) << value;
        EXPECT_TRUE(code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z') << value;
        EXPECT_TRUE(IsValidCountry(C(value))) << value;
    }
    EXPECT_EQ(withCode.size(), 251u);
    // The categories are all negative, so a lowest value of 4 proves that none of them has a code.
    EXPECT_EQ(*withCode.begin(), 4);
}

TEST(CountryTest, NamesAndCodesOfSelectedValues)
{
    struct Case
    {
        int iValue;
        const char* pszDefault;
        const char* pszName;
        const char* pszCode;
    };
    // The default text differs from row to row to show that it is returned unchanged, even when
    // empty, and only for values without a row. -6 has a row and therefore gives "Blocked", not
    // the default. 729 and 736 share a name and a code, so neither can be used to get back to a
    // single value.
    const Case cases[] = {
        {0, "Unknown", "Unknown", "??"},
        {276, "Unknown", "Germany", "de"},
        {840, "", "United States", "us"},
        {4, "", "Afghanistan", "af"},
        {-12, "", "SMS Spammers", "??"},
        {-14, "", "ARM-AC like carrier", "??"},
        {-6, "Unknown", "Blocked", "??"},
        {1, "Unknown", "Unknown", "??"},
        {5, "", "", "??"},
        {895, "x", "x", "??"},
        {-1, "invalid", "invalid", "??"},
        {729, "", "Sudan", "sd"},
        {736, "", "Sudan", "sd"},
        {728, "", "South Sudan", "ss"},
        {530, "", "Netherlands Antilles", "an"},
        {531, "", "Curacao", "cw"},
        {534, "", "Sint Maarten (Dutch Part)", "sx"},
        {535, "", "Bonaire, Sint Eustatius and Saba", "bq"},
        {384, "", "Cote DIvoire", "ci"},
        {275, "", "Palestina", "ps"},
        {498, "", "Moldavia", "md"},
        {334, "", "Heard Island and Mcdonald Islands", "hm"},
        {336, "", "Vatican City State (Holy See)", "va"},
        {826, "", "United Kingdom", "gb"},
        {894, "", "Zambia", "zm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetCountryName(C(c.iValue), c.pszDefault), c.pszName) << c.iValue;
        EXPECT_EQ(GetCountryIsoCode(C(c.iValue)), c.pszCode) << c.iValue;
    }
}

// Every country's alpha-2 code, from the ISO 3166-1 list of the iso-codes
// package by numeric code (530 and 736, no longer assigned, as "an" and "sd").
const char* const kAlphaTwoCodes =
    "4 af, 8 al, 10 aq, 12 dz, 16 as, 20 ad, 24 ao, 28 ag, 31 az, 32 ar, 36 au, 40 at, 44 bs, 48 bh, "
    "50 bd, 51 am, 52 bb, 56 be, 60 bm, 64 bt, 68 bo, 70 ba, 72 bw, 74 bv, 76 br, 84 bz, 86 io, 90 sb, "
    "92 vg, 96 bn, 100 bg, 104 mm, 108 bi, 112 by, 116 kh, 120 cm, 124 ca, 132 cv, 136 ky, 140 cf, "
    "144 lk, 148 td, 152 cl, 156 cn, 158 tw, 162 cx, 166 cc, 170 co, 174 km, 175 yt, 178 cg, 180 cd, "
    "184 ck, 188 cr, 191 hr, 192 cu, 196 cy, 203 cz, 204 bj, 208 dk, 212 dm, 214 do, 218 ec, 222 sv, "
    "226 gq, 231 et, 232 er, 233 ee, 234 fo, 238 fk, 239 gs, 242 fj, 246 fi, 248 ax, 250 fr, 254 gf, "
    "258 pf, 260 tf, 262 dj, 266 ga, 268 ge, 270 gm, 275 ps, 276 de, 288 gh, 292 gi, 296 ki, 300 gr, "
    "304 gl, 308 gd, 312 gp, 316 gu, 320 gt, 324 gn, 328 gy, 332 ht, 334 hm, 336 va, 340 hn, 344 hk, "
    "348 hu, 352 is, 356 in, 360 id, 364 ir, 368 iq, 372 ie, 376 il, 380 it, 384 ci, 388 jm, 392 jp, "
    "398 kz, 400 jo, 404 ke, 408 kp, 410 kr, 414 kw, 417 kg, 418 la, 422 lb, 426 ls, 428 lv, 430 lr, "
    "434 ly, 438 li, 440 lt, 442 lu, 446 mo, 450 mg, 454 mw, 458 my, 462 mv, 466 ml, 470 mt, 474 mq, "
    "478 mr, 480 mu, 484 mx, 492 mc, 496 mn, 498 md, 499 me, 500 ms, 504 ma, 508 mz, 512 om, 516 na, "
    "520 nr, 524 np, 528 nl, 530 an, 531 cw, 533 aw, 534 sx, 535 bq, 540 nc, 548 vu, 554 nz, 558 ni, "
    "562 ne, 566 ng, 570 nu, 574 nf, 578 no, 580 mp, 581 um, 583 fm, 584 mh, 585 pw, 586 pk, 591 pa, "
    "598 pg, 600 py, 604 pe, 608 ph, 612 pn, 616 pl, 620 pt, 624 gw, 626 tl, 630 pr, 634 qa, 638 re, "
    "642 ro, 643 ru, 646 rw, 652 bl, 654 sh, 659 kn, 660 ai, 662 lc, 663 mf, 666 pm, 670 vc, 674 sm, "
    "678 st, 682 sa, 686 sn, 688 rs, 690 sc, 694 sl, 702 sg, 703 sk, 704 vn, 705 si, 706 so, 710 za, "
    "716 zw, 724 es, 728 ss, 729 sd, 732 eh, 736 sd, 740 sr, 744 sj, 748 sz, 752 se, 756 ch, 760 sy, "
    "762 tj, 764 th, 768 tg, 772 tk, 776 to, 780 tt, 784 ae, 788 tn, 792 tr, 795 tm, 796 tc, 798 tv, "
    "800 ug, 804 ua, 807 mk, 818 eg, 826 gb, 831 gg, 832 je, 833 im, 834 tz, 840 us, 850 vi, 854 bf, "
    "858 uy, 860 uz, 862 ve, 876 wf, 882 ws, 887 ye, 894 zm, ";

// Compares the table with the list above in both directions: a missing code, a wrong code and a
// code too many all fail.
TEST(CountryTest, EveryAlphaTwoCodeAgreesWithIso3166)
{
    std::map<int32_t, std::string> expected;
    std::istringstream entries(kAlphaTwoCodes);
    int32_t iValue = 0;
    std::string sCode;
    // Reading by whitespace leaves the comma on the code, as in "af,", and the first two
    // characters drop it. Each line of the list must end in a space, or its last code would run
    // into the next line's number. The loop ends when no further number can be read.
    while (entries >> iValue >> sCode)
        expected[iValue] = sCode.substr(0, 2);
    // Guards against a damaged list: reading stops at the first entry that does not parse, and a
    // number listed twice fills only one place in the map.
    ASSERT_EQ(expected.size(), 251u);
    for (int32_t i = -20; i < 1000; ++i) {
        const auto found = expected.find(i);
        EXPECT_EQ(GetCountryIsoCode(static_cast<CVoipCommonTypes::ECountry>(i)),
            found == expected.end() ? "??" : found->second)
            << i;
    }
}

TEST(CountryTest, EnumeratorsCarryTheNumericCodes)
{
    EXPECT_EQ(CVoipCommonTypes::Germany, 276);
    EXPECT_EQ(CVoipCommonTypes::Blocked, -6);
    EXPECT_EQ(CVoipCommonTypes::SudanWithdrawn, 736);
    // Four bytes is also the size of the int32_t in which the table rows keep their values.
    EXPECT_EQ(sizeof(CVoipCommonTypes::ECountry), 4u);
}

} // namespace
} // namespace Zeq::Ng

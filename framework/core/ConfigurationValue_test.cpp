/*
 * Pins down equality and clearing of CConfigurationValue. The table runs each pair through both
 * operators, so != has to be the exact opposite of ==, even for empty values. The second test
 * changes one object step by step and checks that nothing of the former content is left.
 */
#include "framework/core/ConfigurationValue.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::Configuration {
namespace {

// The flag is set last because SetInteger clears the whole value, flag included; the other order
// would lose it.
CConfigurationValue Integer(int32_t i, bool bEncrypted = false)
{
    CConfigurationValue value;
    value.SetInteger(i);
    value.SetEncrypted(bEncrypted ? 1 : 0);
    return value;
}

CConfigurationValue Text(const std::string& s, bool bEncrypted = false)
{
    CConfigurationValue value(s);
    value.SetEncrypted(bEncrypted ? 1 : 0);
    return value;
}

TEST(ConfigurationValue, EqualityTable)
{
    struct Case
    {
        const char* pszWhat;
        CConfigurationValue a;
        CConfigurationValue b;
        bool bEqual;
    };
    // Where only the encrypted flag differs, the content is the same, so the flag alone must make
    // the pair unequal; a flag set on both sides must not.
    const Case cases[] = {
        {"two empty values", CConfigurationValue(), CConfigurationValue(), false},
        {"equal integers", Integer(7), Integer(7), true},
        {"different integers", Integer(7), Integer(8), false},
        {"integers differing in the encrypted flag", Integer(7, true), Integer(7), false},
        {"equal texts", Text("abc"), Text("abc"), true},
        {"texts differing in letter case", Text("abc"), Text("ABC"), false},
        {"texts differing in the encrypted flag", Text("abc", true), Text("abc"), false},
        {"encrypted texts", Text("abc", true), Text("abc", true), true},
        {"integer and text", Integer(0), Text(""), false},
        {"text and empty", Text(""), CConfigurationValue(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.bEqual) << c.pszWhat;
        EXPECT_EQ(c.a != c.b, !c.bEqual) << c.pszWhat;
    }
    // Compares one object with itself, where the table's first row uses two, so a shortcut by
    // address would show up here.
    const CConfigurationValue empty;
    EXPECT_FALSE(empty == empty) << "an empty value does not even equal itself";
}

TEST(ConfigurationValue, SettersStartFromAClearedValue)
{
    // Starts encrypted, as otherwise the check after SetString could not show that the setter
    // drops the flag.
    CConfigurationValue value = Text("secret", true);
    value.SetString("plain");
    EXPECT_EQ(value.GetType(), CConfigurationValue::eString);
    EXPECT_FALSE(value.IsEncrypted());
    value.SetInteger(-5);
    EXPECT_EQ(value.GetType(), CConfigurationValue::eInteger);
    EXPECT_EQ(value.GetInteger(), -5);
    // The former text "plain" must not remain readable behind an integer.
    EXPECT_EQ(value.GetString(), "");
    value.Clear();
    EXPECT_EQ(value.GetType(), CConfigurationValue::eEmpty);
    EXPECT_EQ(value.GetInteger(), 0);
}

} // namespace
} // namespace Zeq::Ng::Configuration

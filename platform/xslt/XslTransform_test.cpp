/*
 * Runs TransformXml on small inline texts and checks the exact output, the kind of error reported
 * and that no other file is read or written. The refusal tests are tables of cases, each run
 * through the same checks and named in the failure output. Most style sheets come from the
 * StyleSheet helper; those that need another root element or a different first child are spelt
 * out.
 */
#include "platform/xslt/XslTransform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/TestFolder.h"

namespace Zeq::Platform {
namespace {

// Only the opening tag: whoever uses it must append the closing one. The xsl:import case does so
// itself, because an import has to precede all other top-level elements and StyleSheet puts
// xsl:output first.
constexpr const char* kHeader
    = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";

std::string StyleSheet(const std::string& sBody, const std::string& sMethod = "html")
{
    return std::string(kHeader) + "<xsl:output method=\"" + sMethod + "\"/>" + sBody + "</xsl:stylesheet>";
}

TEST(XslTransformTest, AppliesTheStyleSheetInItsOutputMethod)
{
    // The processing instruction is spelt as our history files spell it.
    const std::string sXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<?xml:stylesheet type='text/xsl' href='chathistory.xsl'?>\r\n\r\n"
                             "<Log Username=\"a&amp;b\"><M>x &lt; y</M><M>\xE2\x82\xAC</M></Log>";
    // The title is an attribute value template: the parser turns a&amp;b into a&b, and the HTML
    // output escapes it again.
    const std::string sXsl = StyleSheet("<xsl:template match=\"/Log\"><p title=\"{@Username}\">"
                                        "<xsl:for-each select=\"M\"><b><xsl:value-of select=\".\"/></b>"
                                        "</xsl:for-each></p></xsl:template>");
    std::string sResult, sError;
    ASSERT_TRUE(TransformXml(sXml, sXsl, sResult, sError)) << sError;
    // The euro sign must come out as the same three UTF-8 bytes, and the newline at the end is
    // part of the serialised HTML.
    EXPECT_EQ(sResult, "<p title=\"a&amp;b\"><b>x &lt; y</b><b>\xE2\x82\xAC</b></p>\n");
    // The document is UTF-8 whatever encoding it declares.
    const std::string sLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + sXml.substr(sXml.find("?>") + 2);
    // If the declared ISO-8859-1 were honoured, the three bytes of the euro sign would be read as
    // three characters and the output would differ.
    ASSERT_TRUE(TransformXml(sLatin1, sXsl, sResult, sError)) << sError;
    EXPECT_EQ(sResult, "<p title=\"a&amp;b\"><b>x &lt; y</b><b>\xE2\x82\xAC</b></p>\n");
}

TEST(XslTransformTest, RefusesBadInput)
{
    // A working style sheet, so the first two cases can fail only because of their document.
    const std::string sGood = StyleSheet("<xsl:template match=\"/\">ok</xsl:template>", "text");
    const struct
    {
        const char* pszName;
        std::string sXml;
        std::string sXsl;
        // The start of the expected message, which tells the stage that failed. The terminate case
        // has a valid style sheet and document, so it must get as far as "transform: ".
        const char* pszError;
    } cases[] = {
        {"truncated document", "<Log><Message>", sGood, "document: "},
        {"empty document", "", sGood, "document: "},
        {"style sheet not well-formed", "<a/>", "<xsl:stylesheet", "style sheet: "},
        {"style sheet without XSLT", "<a/>", "<html/>", "style sheet: "},
        {"broken expression", "<a/>", StyleSheet("<xsl:template match=\"/\"><xsl:value-of select=\"(((\"/></xsl:template>"),
            "style sheet: "},
        {"xsl:message terminate", "<a/>",
            StyleSheet("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message></xsl:template>"),
            "transform: "},
    };
    for (const auto& c : cases) {
        // The old content shows that a failed call empties the result instead of leaving it alone.
        std::string sResult = "old", sError;
        EXPECT_FALSE(TransformXml(c.sXml, c.sXsl, sResult, sError)) << c.pszName;
        // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a
        // match, npos otherwise.
        EXPECT_EQ(sError.rfind(c.pszError, 0), 0u) << c.pszName << ": " << sError;
        EXPECT_EQ(sResult, "") << c.pszName;
    }
}

// Neither the document nor the style sheet reaches any other file, and the
// style sheet writes none.
TEST(XslTransformTest, LoadsAndWritesNothing)
{
    CTestFolder folder;
    const std::string sSecretPath = folder / "secret.xml";
    std::string sError;
    // The file has to exist, or the absence of SECRET from the results would prove nothing.
    ASSERT_TRUE(SaveFileAtomically(sSecretPath, "<s>SECRET</s>", sError)) << sError;
    // Never created by the test itself; the exsl:document and xsl:document cases aim at it.
    const std::string sWritten = folder / "written.txt";

    // The parts that try; each case still either fails or leaves SECRET out.
    const struct
    {
        const char* pszName;
        std::string sXml;
        std::string sXsl;
    } cases[] = {
        {"document()", "<a/>",
            StyleSheet("<xsl:template match=\"/\"><xsl:copy-of select=\"document('file://" + sSecretPath
                + "')\"/></xsl:template>")},
        {"document() relative", "<a/>",
            StyleSheet("<xsl:template match=\"/\"><xsl:copy-of select=\"document('" + sSecretPath
                + "')\"/></xsl:template>")},
        {"xsl:include", "<a/>",
            StyleSheet("<xsl:include href=\"file://" + sSecretPath + "\"/><xsl:template match=\"/\">x</xsl:template>")},
        {"xsl:import", "<a/>",
            std::string(kHeader) + "<xsl:import href=\"" + sSecretPath
                + "\"/><xsl:template match=\"/\">x</xsl:template></xsl:stylesheet>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + sSecretPath + "\">]><a>&e;</a>",
            StyleSheet("<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>")},
        {"external DTD", "<!DOCTYPE a SYSTEM \"file://" + sSecretPath + "\"><a/>",
            StyleSheet("<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>")},
        {"exsl:document", "<a/>",
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
            "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
            "<xsl:template match=\"/\"><exsl:document href=\"" + sWritten
                + "\" method=\"text\">written</exsl:document></xsl:template></xsl:stylesheet>"},
        {"xsl:document", "<a/>",
            "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\"><xsl:document href=\"" + sWritten
                + "\" method=\"text\">written</xsl:document></xsl:template></xsl:stylesheet>"},
    };
    for (const auto& c : cases) {
        std::string sResult;
        // The return value is left out on purpose: a case may fail or succeed, as long as the two
        // checks below hold.
        TransformXml(c.sXml, c.sXsl, sResult, sError);
        EXPECT_EQ(sResult.find("SECRET"), std::string::npos) << c.pszName << ": " << sResult;
        struct stat st;
        // stat returns 0 once the file exists. Checking after each case ties a written file to the
        // case that wrote it.
        EXPECT_NE(stat(sWritten.c_str(), &st), 0) << c.pszName;
    }
}

} // namespace
} // namespace Zeq::Platform

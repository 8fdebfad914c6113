/*
 * Turns a built-in XSLT text into the style sheet that stands beside the chat history files. The
 * text is constant and English; translating copies it and swaps the five column headings for
 * strings from the installed table, so that table has to be in place before the call. Writing
 * checks the folder, the revision in the settings and the file on disk, then saves the translated
 * text and records the revision last. A save that fails therefore leaves the recorded revision as
 * it was.
 */
#include "ui/panes/ChatHistoryStyleSheet.h"

#include <sys/stat.h>

#include <cstdint>

#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/Files.h"
#include "ui/panes/ChatHistory.h"

namespace Zeq::Ng {
namespace {

// Conversations (HistoryID) in file order; the DateTime key, which history
// files do not carry, keeps the order within a conversation.
constexpr std::string_view kStyleSheet = R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>

<xsl:variable name="ColumnHeader_Date">Date</xsl:variable>
<xsl:variable name="ColumnHeader_Time">Time</xsl:variable>
<xsl:variable name="ColumnHeader_From">From</xsl:variable>
<xsl:variable name="ColumnHeader_To">To</xsl:variable>
<xsl:variable name="ColumnHeader_Message">Message</xsl:variable>
<xsl:variable name="Debug">0</xsl:variable>
<xsl:variable name="TableStyle">font-family:Verdana; font-size:67%; text-align:left; vertical-align:top; table-layout:fixed</xsl:variable>
<xsl:variable name="GutterStyle">width:2ex</xsl:variable>
<xsl:variable name="HeaderStyle">border-bottom:1 solid black</xsl:variable>
<xsl:variable name="UseZebraStripe">1</xsl:variable>
<xsl:variable name="ZebraStripeStyle">background-color:#e0edff</xsl:variable>
<xsl:variable name="MostRecentSessionFirst">0</xsl:variable>

<xsl:template match="/Log">
<html dir="ltr">
<head>
<title>Message Log for <xsl:value-of select="@Username"/><xsl:if test="$Debug = 1"> (Debug)</xsl:if></title>
</head>
<body style="margin:0">
<table cellspacing="0" style="{$TableStyle}">
<xsl:if test="$Debug = 1">
<col style="width:5ex"/><col style="{$GutterStyle}"/>
</xsl:if>
<col style="width:16ex"/><col style="{$GutterStyle}"/>
<col style="width:16ex"/><col style="{$GutterStyle}"/>
<col style="width:30ex"/><col style="{$GutterStyle}"/>
<col style="width:30ex"/><col style="{$GutterStyle}"/>
<col style="width:100ex"/>
<tr>
<xsl:if test="$Debug = 1">
<th style="{$HeaderStyle}">SID</th><th/>
</xsl:if>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Date"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Time"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_From"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_To"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Message"/></th>
</tr>
<xsl:choose>
<xsl:when test="$MostRecentSessionFirst = 1">
<xsl:apply-templates select="Message">
<xsl:sort select="@HistoryID" data-type="number" order="descending"/>
<xsl:sort select="@DateTime"/>
</xsl:apply-templates>
</xsl:when>
<xsl:otherwise>
<xsl:apply-templates select="Message">
<xsl:sort select="@HistoryID" data-type="number" order="ascending"/>
<xsl:sort select="@DateTime"/>
</xsl:apply-templates>
</xsl:otherwise>
</xsl:choose>
</table>
</body>
</html>
</xsl:template>

<xsl:template match="Message">
<tr>
<xsl:if test="$UseZebraStripe = 1 and @HistoryID mod 2 = 1">
<xsl:attribute name="style"><xsl:value-of select="$ZebraStripeStyle"/></xsl:attribute>
</xsl:if>
<xsl:if test="$Debug = 1">
<td><xsl:value-of select="@HistoryID"/></td><td/>
</xsl:if>
<td><xsl:value-of select="@Date"/></td><td/>
<td><xsl:value-of select="@Time"/></td><td/>
<td><xsl:apply-templates select="From/User"/></td><td/>
<td><xsl:apply-templates select="To/User"/></td><td/>
<td><span style="{Text/@Style}"><xsl:value-of select="Text"/></span></td>
</tr>
</xsl:template>

<xsl:template match="User">
<xsl:if test="position() &gt; 1">, </xsl:if>
<xsl:value-of select="@DisplayName"/>
</xsl:template>

</xsl:stylesheet>
)xsl";

// The headings stand between ">" and "<", which is how they are found.
constexpr struct
{
    // Has to match the text in kStyleSheet byte for byte, or the heading stays English without an
    // error. The brackets keep ">Message<" from matching the page title, where " Log for" follows
    // the word.
    const char* pszHeading;
    uint32_t uiStringId;
} kHeadings[] = {
    {">Date<", 631},
    {">Time<", 632},
    {">From<", 633},
    {">To<", 634},
    {">Message<", 635},
};

// Replaces in place, left to right. The search goes on behind the inserted text, so an sTo that
// contains sFrom is not expanded again. sFrom must not be empty: an empty text is found at each
// position and the loop would not end.
void ReplaceAll(std::string& sText, std::string_view sFrom, std::string_view sTo)
{
    for (size_t pos = sText.find(sFrom); pos != std::string::npos; pos = sText.find(sFrom, pos + sTo.size()))
        sText.replace(pos, sFrom.size(), sTo);
}

// stat follows a link, and a failure of whatever kind counts as missing, so a link whose target is
// gone leads to a new write.
bool FileExists(const std::string& sPath)
{
    struct stat st;
    return ::stat(sPath.c_str(), &st) == 0;
}

} // namespace

// The view points into static storage, so callers may keep it for the life of the program.
std::string_view GetBuiltInChatHistoryStyleSheet()
{
    return kStyleSheet;
}

std::string TranslateChatHistoryStyleSheet()
{
    std::string sText(kStyleSheet);
    // With "Datum" installed for 631, ">Date<" becomes ">Datum<". The variable name
    // ColumnHeader_Date has no such brackets around "Date" and stays, so the templates still find
    // it.
    for (const auto& heading : kHeadings) {
        // A translation with "<" or "&" must not break the style sheet.
        std::string sHeading = ">";
        AppendXmlEscaped(sHeading, LoadTranslatedString(heading.uiStringId), false);
        sHeading += '<';
        ReplaceAll(sText, heading.pszHeading, sHeading);
    }
    return sText;
}

// False covers three outcomes alike: no folder, nothing to do, and a failed save, whose error text
// is dropped.
bool WriteChatHistoryStyleSheet(const std::string& sFolder, bool bForce, CSettingsZeriDarevo& settings)
{
    if (sFolder.empty())
        return false;
    const std::string sPath = sFolder + "/" + kChatHistoryStyleSheetName;
    // A revision above the current one also counts as up to date: 3 against 2 leaves an existing
    // file alone. The file itself is looked up too, since a deleted sheet has to come back
    // although the settings hold the current revision.
    if (!bForce && settings.GetChatHistoryStyleSheet() >= kChatHistoryStyleSheetRevision && FileExists(sPath))
        return false;
    std::string sError;
    if (!Platform::SaveFileAtomically(sPath, TranslateChatHistoryStyleSheet(), sError))
        return false;
    // Recorded after the save has worked; the other way round, a failed save would mark a stale
    // sheet as current.
    if (settings.SetChatHistoryStyleSheet(kChatHistoryStyleSheetRevision))
        settings.Save();
    return true;
}

} // namespace Zeq::Ng

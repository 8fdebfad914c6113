#pragma once
// Applies an XSLT 1.0 style sheet to an XML document, both held in memory.
// Nothing is fetched on the way: no DTD, no external entity, no network, no
// document(), xsl:include or xsl:import, and the style sheet writes no
// files. Any thread.
#include <string>
#include <string_view>

namespace Zeq::Platform {

// The serialised result in the style sheet's output method (HTML for
// xsl:output method="html"). The document is read as UTF-8, whatever
// encoding it declares. False with sError when either text is not
// well-formed, the style sheet is no XSLT or the transform fails.
bool TransformXml(std::string_view sXml, std::string_view sStyleSheet, std::string& sResult, std::string& sError);

} // namespace Zeq::Platform

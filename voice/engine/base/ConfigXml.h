#pragma once
// The small XML reader and writer of the per-device configuration text: a
// sequence of top-level elements without a root, element names that may
// begin with a digit, text content only in leaves. The reader is bounded
// (text size, depth, element count), keeps every element parsed before an
// error, skips comments, declarations and processing instructions and
// expands no DOCTYPE or entity beyond the five predefined ones.
#include <cstddef>
#include <string>
#include <vector>

namespace VoiceEngine {

struct TConfigXmlElement
{
    std::string sName;
    std::string sText;
    std::vector<TConfigXmlElement> children;
};

inline constexpr size_t kConfigXmlMaxText = 1 << 20;
inline constexpr int kConfigXmlMaxDepth = 8;
inline constexpr size_t kConfigXmlMaxElements = 20000;

// The top-level elements of sText, as far as they parse.
std::vector<TConfigXmlElement> ParseConfigXml(const std::string& sText);

// Appends the layout of the configuration text: containers' tags and leaves
// on lines of their own, CR LF after each, no indentation; a container
// without children as an empty-element tag.
void WriteConfigXml(const TConfigXmlElement& element, std::string& sOut);

} // namespace VoiceEngine

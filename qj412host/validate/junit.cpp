/*
 * Turns the results of a validate run into a JUnit XML document. writeJUnit counts the failures
 * first, because the totals stand in the opening tags, then writes one testcase for each case.
 * Free text goes through xmlEscaped, which asks utf8Length whether a whole character may pass.
 * writeJUnitFile puts the same document in a file.
 */
#include "qj412host/validate/junit.h"

#include <fstream>

#include "qj412host/validate/child_report.h"

namespace Corvalune::Host {

namespace {

// The length of the well-formed UTF-8 sequence of a character that XML
// allows at `text[at]` (a byte of 0x80 or more), or 0.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, and bytes above 0xF4 only codes past
  // U+10FFFF, so none of them counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its absent bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below 0x800, and is overlong; ED A0 80 decodes to 0xD800, a surrogate.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

}  // namespace

std::string xmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (byte < 0x20) {
      out += c == '\n' || c == '\t' ? c : '?';
    } else if (byte < 0x80) {
      out += c;
    } else if (const std::size_t length = utf8Length(text, i)) {
      out.append(text, i, length);
      // The loop's own ++i steps over the last byte, so a three-byte character adds 2 here.
      i += length - 1;
    } else {
      // Only this byte is replaced; the next one is tried as a start of its own.
      out += '?';
    }
  }
  return out;
}

void writeJUnit(std::ostream& out, const JUnitSuite& suite) {
  int failures = 0;
  for (const JUnitCase& test : suite.cases) failures += test.passed ? 0 : 1;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites tests=\"" << suite.cases.size() << "\" failures=\"" << failures
      << "\" time=\"" << suite.seconds << "\">\n"
      << "  <testsuite name=\"qj412-host validate\" tests=\"" << suite.cases.size()
      << "\" failures=\"" << failures << "\" errors=\"0\" time=\"" << suite.seconds << "\">\n"
      << "    <properties>\n"
      << "      <property name=\"module\" value=\"" << xmlEscaped(suite.module) << "\"/>\n"
      << "      <property name=\"level\" value=\"" << suite.level << "\"/>\n"
      << "      <property name=\"seed\" value=\"" << suite.seed << "\"/>\n"
      << "    </properties>\n";
  for (const JUnitCase& test : suite.cases) {
    out << "    <testcase classname=\"validate.level" << test.level << "\" name=\""
        << xmlEscaped(test.name) << "\" time=\"" << test.seconds << "\">\n";
    if (!test.passed) {
      // The reason is an attribute, so its line ends become spaces; the output below is element
      // text and keeps its line feeds.
      out << "      <failure message=\"" << xmlEscaped(oneLine(test.reason)) << "\"/>\n";
      out << "      <system-out>" << xmlEscaped(test.output) << "</system-out>\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

bool writeJUnitFile(const std::string& file, const JUnitSuite& suite) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return false;
  writeJUnit(out, suite);
  return static_cast<bool>(out);
}

}  // namespace Corvalune::Host

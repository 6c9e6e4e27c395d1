#pragma once

// validate's results as JUnit XML, for CI systems that show test results:
// one test case per check, a failed one with its reason and its output.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Corvalune::Host {

struct JUnitCase {
  std::string name;
  int level = 0;
  double seconds = 0.0;
  bool passed = false;
  std::string reason;  // why it failed
  std::string output;  // the check's output, for a failed one
};

struct JUnitSuite {
  std::string module;
  int level = 0;
  std::uint32_t seed = 0;
  double seconds = 0.0;
  std::vector<JUnitCase> cases;
};

void writeJUnit(std::ostream& out, const JUnitSuite& suite);
// False when the file cannot be written.
bool writeJUnitFile(const std::string& file, const JUnitSuite& suite);

// The text as XML 1.0 character data or a double-quoted attribute value in
// UTF-8: the markup characters as entities, and what XML cannot hold (the
// control characters other than tab and line feed, bytes that are not
// UTF-8, U+FFFE and U+FFFF) as '?', one for each byte.
std::string xmlEscaped(const std::string& text);

}  // namespace Corvalune::Host

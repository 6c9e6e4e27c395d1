#pragma once

// The page's files, built into the program.

#include <cstddef>

namespace Corvalune::Host {

struct PanelFile {
  const char* path;  // as requested, "/panel.js"
  const char* contentType;
  const unsigned char* data;
  std::size_t size;
};

// The file at `path`, or null.
const PanelFile* findPanelFile(const char* path);

}  // namespace Corvalune::Host

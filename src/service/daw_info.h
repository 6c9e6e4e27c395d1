#pragma once

// DAWInfo: the host product and version, read from the texts the host reports
// about itself, and the gate that lets the service attach only to the product
// lines and versions it supports.

#include "com/types.h"

namespace Corvalune {

class FUnknown;
class IHostProductInfo;

// Product lines, as the host's product name tells them.
enum ProductLine : int32 {
  kProductUnknown = 0,
  kProductLumoraReed = 1,
  kProductLumoraSpark = 2,
  kProductLumoraSlate = 3,
  kProductLumoraGrove = 4,
  kProductLumora = 5,
  kProductPellix = 6,
};

class DAWInfo {
 public:
  // A field still at kNotRead was not found in the host's texts.
  static constexpr int32 kNotRead = -1;

  DAWInfo() = default;
  virtual ~DAWInfo() = default;

  // [host thread] Fills the fields from the host's product name, version text
  // and build text; a missing text leaves its fields as they are. False only
  // for a null interface.
  bool readFrom(IHostProductInfo* info);
  // Whether the product line and version read qualify.
  bool isSupported() const;

  int32 productId = kProductUnknown;
  int32 versionMajor = kNotRead;
  int32 versionMinor = kNotRead;
  int32 versionSub = kNotRead;
  int32 buildNumber = kNotRead;
};

// [host thread] Reads the product texts that the context offers and answers
// whether the service may attach: false for a null context or one without
// product info.
bool isHostSupported(FUnknown* context);

}  // namespace Corvalune

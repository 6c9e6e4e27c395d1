#include "service/daw_info.h"

#include <cstring>
#include <string>

#include "com/counted_ref.h"
#include "host/object_model.h"
#include "hostaccess/text_helpers.h"

namespace Corvalune {

namespace {

struct ProductRow {
  const char* namePart;
  int32 productId;
};

// Tested in this order and the first match wins: the plain "Lumora" row only
// catches names that none of the longer Lumora names matched.
constexpr ProductRow kProductRows[] = {
    {"Lumora Grove", kProductLumoraGrove},
    {"Lumora Spark", kProductLumoraSpark},
    {"Lumora Slate", kProductLumoraSlate},
    {"Lumora Reed", kProductLumoraReed},
    {"Lumora", kProductLumora},
    {"Pellix", kProductPellix},
};

// The oldest version each product line supports, as major and minor.
constexpr int32 kMinimumMajor = 4;
constexpr int32 kMinimumMinorPellix = 2;
constexpr int32 kMinimumMinorLumora = 5;

int32 productLineOf(const char* name) {
  for (const ProductRow& row : kProductRows)
    if (containsText(name, row.namePart)) return row.productId;
  return kProductUnknown;
}

// The text from its first decimal digit on, or null when it has none.
const char* firstDigit(const char* text) { return std::strpbrk(text, "0123456789"); }

// An empty part is not read; any other part is converted from its leading
// digits (a part without any converts to 0).
void readPart(const std::string& part, int32& field) {
  if (!part.empty()) field = parseDecimal(part.c_str());
}

}  // namespace

bool DAWInfo::readFrom(IHostProductInfo* info) {
  if (info == nullptr) return false;
  const char* name = info->getProductName();
  const char* version = info->getVersionString();
  const char* build = info->getBuildString();

  if (name != nullptr) productId = productLineOf(name);

  // "major.minor.sub" from the first digit on, e.g. "V5.0.1.33" reads 5, 0
  // and 1 (the sub part "1.33" converts up to its first non-digit). With one
  // dot only the major part is read; without a dot nothing is.
  if (const char* start = version != nullptr ? firstDigit(version) : nullptr) {
    const std::string text = start;
    const std::size_t firstDot = text.find('.');
    if (firstDot != std::string::npos) {
      readPart(text.substr(0, firstDot), versionMajor);
      const std::size_t secondDot = text.find('.', firstDot + 1);
      if (secondDot != std::string::npos) {
        readPart(text.substr(firstDot + 1, secondDot - firstDot - 1), versionMinor);
        readPart(text.substr(secondDot + 1), versionSub);
      }
    }
  }

  if (const char* start = build != nullptr ? firstDigit(build) : nullptr)
    buildNumber = parseDecimal(start);
  return true;
}

bool DAWInfo::isSupported() const {
  if (productId == kProductUnknown || productId == kProductLumoraReed) return false;
  if (versionMajor < 0 || versionMinor < 0 || versionSub < 0 || buildNumber < 0) return false;
  int32 minimumMinor = 0;
  switch (productId) {
    case kProductPellix:
      minimumMinor = kMinimumMinorPellix;
      break;
    case kProductLumoraSpark:
    case kProductLumoraSlate:
    case kProductLumoraGrove:
    case kProductLumora:
      minimumMinor = kMinimumMinorLumora;
      break;
    default:
      return false;
  }
  return versionMajor > kMinimumMajor ||
         (versionMajor == kMinimumMajor && versionMinor >= minimumMinor);
}

bool isHostSupported(FUnknown* context) {
  auto info = queryRef<IHostProductInfo>(context, IID_IHostProductInfo);
  if (!info) return false;
  DAWInfo dawInfo;
  dawInfo.readFrom(info.get());
  return dawInfo.isSupported();
}

}  // namespace Corvalune

// Code-page conversion without Windows: Windows-1252 stands for the system's
// ANSI code page and is converted by its table; UTF-8 and the other Windows
// code pages go through iconv. The wide side is UTF-16 in the host's byte
// order. Invalid or unrepresentable input fails the whole conversion.

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace Corvalune::Platform {

namespace {

static_assert(std::endian::native == std::endian::little, "the wide side is converted as UTF-16LE");

constexpr std::uint32_t kCodePageWestern = 1252;

// Windows-1252 from 0x80 to 0x9F; everything else is Latin-1. Windows maps the
// five bytes that the standard leaves unassigned to the C1 controls of the same
// value, and so does this table.
constexpr char16_t kWesternHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isWestern(std::uint32_t codePage) {
  return codePage == kCodePageAnsi || codePage == kCodePageWestern;
}

char16_t westernToWide(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWesternHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

// False when the character has no byte in Windows-1252.
bool wideToWestern(char16_t unit, char* byte) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *byte = static_cast<char>(unit);
    return true;
  }
  for (int index = 0; index < 32; ++index) {
    if (kWesternHigh[index] == unit) {
      *byte = static_cast<char>(0x80 + index);
      return true;
    }
  }
  return false;
}

// An iconv descriptor between UTF-16LE and a Windows code page; closed on
// scope exit. Invalid when iconv knows the code page by neither of its names.
class Converter {
 public:
  Converter(std::uint32_t codePage, bool toWide) {
    char name[24];
    if (codePage == kCodePageUtf8) {
      open("UTF-8", toWide);
      return;
    }
    std::snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(codePage));
    if (open(name, toWide)) return;
    std::snprintf(name, sizeof name, "WINDOWS-%u", static_cast<unsigned>(codePage));
    open(name, toWide);
  }
  ~Converter() {
    if (valid()) iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return descriptor_ != invalid(); }

  // Converts all of the input and answers the output bytes, or -1 on invalid
  // input. With no output buffer it only counts.
  long convert(const char* input, std::size_t inputBytes, char* output, std::size_t outputBytes) {
    char* in = const_cast<char*>(input);
    std::size_t inLeft = inputBytes;
    long written = 0;
    if (output != nullptr) {
      char* out = output;
      std::size_t outLeft = outputBytes;
      if (iconv(descriptor_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
        return -1;
      if (iconv(descriptor_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return -1;
      return static_cast<long>(outputBytes - outLeft);
    }
    char scratch[256];
    while (inLeft > 0) {
      char* out = scratch;
      std::size_t outLeft = sizeof scratch;
      const std::size_t result = iconv(descriptor_, &in, &inLeft, &out, &outLeft);
      written += static_cast<long>(sizeof scratch - outLeft);
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return -1;
    }
    char* out = scratch;
    std::size_t outLeft = sizeof scratch;
    if (iconv(descriptor_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
      return -1;
    return written + static_cast<long>(sizeof scratch - outLeft);
  }

 private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

  bool open(const char* name, bool toWide) {
    descriptor_ = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    return valid();
  }

  iconv_t descriptor_ = invalid();
};

std::size_t wideLength(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

std::uint32_t ansiCodePage() { return kCodePageWestern; }

int multiByteToWide(std::uint32_t codePage, const char* source, int sourceLength,
                    char16_t* destination, int destinationSize) {
  if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
      (destinationSize > 0 && destination == nullptr))
    return 0;
  const std::size_t count =
      sourceLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceLength);

  if (isWestern(codePage)) {
    if (destinationSize == 0) return static_cast<int>(count);
    if (count > static_cast<std::size_t>(destinationSize)) return 0;
    for (std::size_t index = 0; index < count; ++index)
      destination[index] = westernToWide(static_cast<unsigned char>(source[index]));
    return static_cast<int>(count);
  }

  Converter converter(codePage, true);
  if (!converter.valid()) return 0;
  const long bytes = converter.convert(
      source, count, destinationSize > 0 ? reinterpret_cast<char*>(destination) : nullptr,
      static_cast<std::size_t>(destinationSize) * sizeof(char16_t));
  return bytes < 0 ? 0 : static_cast<int>(bytes / static_cast<long>(sizeof(char16_t)));
}

int wideToMultiByte(std::uint32_t codePage, const char16_t* source, int sourceLength,
                    char* destination, int destinationSize) {
  if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
      (destinationSize > 0 && destination == nullptr))
    return 0;
  const std::size_t count =
      sourceLength == -1 ? wideLength(source) + 1 : static_cast<std::size_t>(sourceLength);

  if (isWestern(codePage)) {
    char scratch = 0;
    if (destinationSize > 0 && count > static_cast<std::size_t>(destinationSize)) return 0;
    for (std::size_t index = 0; index < count; ++index) {
      char* byte = destinationSize > 0 ? &destination[index] : &scratch;
      if (!wideToWestern(source[index], byte)) return 0;
    }
    return static_cast<int>(count);
  }

  Converter converter(codePage, false);
  if (!converter.valid()) return 0;
  const long bytes = converter.convert(
      reinterpret_cast<const char*>(source), count * sizeof(char16_t),
      destinationSize > 0 ? destination : nullptr, static_cast<std::size_t>(destinationSize));
  return bytes < 0 ? 0 : static_cast<int>(bytes);
}

}  // namespace Corvalune::Platform

#include "base/fstring.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/wide_constant_cache.h"
#include "platform/platform.h"

namespace Corvalune {

namespace {

// Answered only if the module-wide empty wide text could not be had, so that
// a wide read never hands out null.
const char16 kNoWideText[1] = {};

const char16* emptyWide() {
  const char16* text = emptyWideText();
  return text != nullptr ? text : kNoWideText;
}

uint32 clampLength(std::size_t length) {
  return length > ConstString::kMaxLength ? ConstString::kMaxLength : static_cast<uint32>(length);
}

uint32 wideLength(const char16* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return clampLength(length);
}

std::size_t bytesFor(uint32 length, bool wide) {
  return (static_cast<std::size_t>(length) + 1) * (wide ? sizeof(char16) : sizeof(char));
}

// A text that a conversion produced must fit the packed length field.
bool fitsLength(int unitsWithTerminator) {
  return unitsWithTerminator > 0 &&
         static_cast<uint32>(unitsWithTerminator - 1) <= ConstString::kMaxLength;
}

// A new heap block with the terminated 8-bit text of the code page in 16-bit
// characters; null when the system cannot convert it or memory is short.
char16* widen(uint32 codePage, const char* text) {
  const int needed = Platform::multiByteToWide(codePage, text, -1, nullptr, 0);
  if (!fitsLength(needed)) return nullptr;
  auto* block = static_cast<char16*>(std::malloc((static_cast<std::size_t>(needed) + 1) * 2));
  if (block == nullptr) return nullptr;
  if (Platform::multiByteToWide(codePage, text, -1, block, needed + 1) <= 0) {
    std::free(block);
    return nullptr;
  }
  block[needed] = 0;
  return block;
}

// The same the other way, with no default character for what the code page
// cannot express.
char* narrow(uint32 codePage, const char16* text) {
  const int needed = Platform::wideToMultiByte(codePage, text, -1, nullptr, 0);
  if (!fitsLength(needed)) return nullptr;
  auto* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(needed) + 1));
  if (block == nullptr) return nullptr;
  if (Platform::wideToMultiByte(codePage, text, -1, block, needed + 1) <= 0) {
    std::free(block);
    return nullptr;
  }
  block[needed] = 0;
  return block;
}

}  // namespace

// ---------------------------------------------------------------------------
// ConstString
// ---------------------------------------------------------------------------

ConstString::ConstString(const char* text) : buffer_(text), length_(0), wide_(0) {
  if (text != nullptr) length_ = clampLength(std::strlen(text));
}

ConstString::ConstString(const char16* text) : buffer_(text), length_(0), wide_(1) {
  if (text != nullptr) length_ = wideLength(text);
}

int32 ConstString::length() const { return static_cast<int32>(length_); }

const char* ConstString::narrowText() {
  if (isWide() || buffer_ == nullptr) return kEmptyText;
  return static_cast<const char*>(buffer_);
}

const char16* ConstString::wideText() {
  if (!isWide() || buffer_ == nullptr) return emptyWide();
  return static_cast<const char16*>(buffer_);
}

const char* ConstString::text() { return narrowText(); }

const void* ConstString::rawBuffer() const { return buffer_; }

char ConstString::narrowCharAt(uint32 index) {
  if (index >= length_ || buffer_ == nullptr || isWide()) return 0;
  return static_cast<const char*>(buffer_)[index];
}

char16 ConstString::wideCharAt(uint32 index) {
  if (index >= length_ || buffer_ == nullptr || !isWide()) return 0;
  return static_cast<const char16*>(buffer_)[index];
}

// ---------------------------------------------------------------------------
// String
// ---------------------------------------------------------------------------

String::~String() { resize(0, false); }

const char* String::narrowText() {
  if (isWide()) {
    toNarrow(Platform::kCodePageAnsi);
    if (isWide()) return kEmptyText;
  }
  return ConstString::narrowText();
}

const char16* String::wideText() {
  if (!isWide()) {
    toWide();
    if (!isWide()) return emptyWide();
  }
  return ConstString::wideText();
}

char String::narrowCharAt(uint32 index) {
  if (isWide()) toNarrow(Platform::kCodePageAnsi);
  return ConstString::narrowCharAt(index);
}

char16 String::wideCharAt(uint32 index) {
  if (!isWide()) toWide();
  return ConstString::wideCharAt(index);
}

void String::assign(const char* text) {
  if (text != nullptr && text == buffer_) return;
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > kMaxLength) return;

  // A text inside the own buffer would move or be cut by the reallocation:
  // copy it into a block of its own first.
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  const auto start = reinterpret_cast<std::uintptr_t>(buffer_);
  if (text != nullptr && buffer_ != nullptr && address >= start &&
      address < start + bytesFor(length_, isWide())) {
    auto* block = static_cast<char*>(std::malloc(length + 1));
    if (block == nullptr) return;
    std::memcpy(block, text, length + 1);
    takeBuffer(block, false);
    return;
  }

  if (!resize(static_cast<uint32>(length), false)) return;
  if (length > 0) {
    char* own = static_cast<char*>(ownBuffer());
    std::memcpy(own, text, length);
    own[length] = 0;
    wide_ = 0;
  }
  length_ = static_cast<uint32>(length);
}

bool String::resize(uint32 length, bool wide) {
  if (length == 0) {
    std::free(ownBuffer());
    buffer_ = nullptr;
    wide_ = wide ? 1 : 0;
    length_ = 0;
    return true;
  }
  if (length > kMaxLength) return false;

  const std::size_t newSize = bytesFor(length, wide);
  if (buffer_ == nullptr) {
    void* block = std::malloc(newSize);
    if (block == nullptr) return false;
    buffer_ = block;
    wide_ = wide ? 1 : 0;
    if (wide) {
      static_cast<char16*>(block)[0] = 0;
    } else {
      static_cast<char*>(block)[0] = 0;
    }
    return true;
  }

  const bool widthChanges = isWide() != wide;
  if (newSize != bytesFor(length_, isWide())) {
    void* block = std::realloc(ownBuffer(), newSize);
    if (block == nullptr) return false;
    buffer_ = block;
  }
  wide_ = wide ? 1 : 0;

  // Keep the stored length within the buffer: the text stays only where it
  // still fits in the same width.
  uint32 kept = length_;
  if (widthChanges) {
    kept = 0;
  } else if (length < kept) {
    kept = length;
  }
  if (kept != length_ || widthChanges) {
    if (wide) {
      static_cast<char16*>(ownBuffer())[kept] = 0;
    } else {
      static_cast<char*>(ownBuffer())[kept] = 0;
    }
    length_ = kept;
  }
  return true;
}

bool String::toWide() {
  if (isWide()) return true;
  if (buffer_ != nullptr && length_ > 0) {
    char16* block = widen(Platform::kCodePageAnsi, static_cast<const char*>(buffer_));
    if (block == nullptr) return false;
    takeBuffer(block, true);
    return true;
  }
  // An empty text only changes width; a buffer of the other width is dropped
  // because its terminator does not fit the new one.
  resize(0, true);
  return true;
}

bool String::toNarrow(uint32 codePage) {
  if (buffer_ == nullptr || length_ == 0) {
    resize(0, false);
    return true;
  }
  char* block = nullptr;
  if (isWide()) {
    block = narrow(codePage, static_cast<const char16*>(buffer_));
  } else {
    if (codePage == Platform::kCodePageAnsi) return true;
    // Re-encode through 16 bits without touching the string until the whole
    // conversion has succeeded.
    char16* wide = widen(Platform::kCodePageAnsi, static_cast<const char*>(buffer_));
    if (wide == nullptr) return false;
    block = narrow(codePage, wide);
    std::free(wide);
  }
  if (block == nullptr) return false;
  takeBuffer(block, false);
  return true;
}

void String::updateLength() {
  if (isWide()) {
    length_ = wideLength(ConstString::wideText());
  } else {
    length_ = clampLength(std::strlen(ConstString::narrowText()));
  }
}

void String::takeBuffer(void* block, bool wide) {
  std::free(ownBuffer());
  buffer_ = block;
  wide_ = wide ? 1 : 0;
  updateLength();
}

}  // namespace Corvalune

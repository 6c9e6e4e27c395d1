#pragma once

// Texts of one of two widths at a time: 8-bit characters in the system's ANSI
// code page, or 16-bit UTF-16 code units. `ConstString` is a read-only view of
// a text held elsewhere; `String` owns its text and converts it in place when
// it is read in the other width, so a text used in one width only is never
// copied twice.
//
// No locking: reading a `String` may convert it, so one `String` must not be
// read from two threads at once.

#include "com/types.h"

namespace Corvalune {

class ConstString {
 public:
  // The largest length the packed length field holds.
  static constexpr uint32 kMaxLength = (1u << 30) - 1;

  ConstString() = default;
  // Views of a terminated text held elsewhere; null views the empty text.
  // A text longer than kMaxLength is seen cut to that length.
  explicit ConstString(const char* text);
  explicit ConstString(const char16* text);

  virtual ~ConstString() = default;
  virtual int32 length() const;
  // 8-bit text, never null; the empty text when the view is 16-bit.
  virtual const char* narrowText();
  // 16-bit text, never null; the empty text when the view is 8-bit.
  virtual const char16* wideText();
  // The module's default width: 8-bit.
  virtual const char* text();
  // The text pointer as stored, of either width; null when there is none.
  virtual const void* rawBuffer() const;
  // The character at the index, or 0 when the index is not below the length
  // or the text is not of that width.
  virtual char narrowCharAt(uint32 index);
  virtual char16 wideCharAt(uint32 index);

  bool isWide() const { return wide_ != 0; }

 protected:
  const void* buffer_ = nullptr;
  uint32 length_ : 30 = 0;
  uint32 wide_ : 1 = 0;
};

class String : public ConstString {
 public:
  String() = default;
  ~String() override;
  String(const String&) = delete;
  String& operator=(const String&) = delete;

  // The reading operations convert the string to the width asked for first.
  // When that fails they answer the empty text, or 0 for a character.
  const char* narrowText() override;
  const char16* wideText() override;
  char narrowCharAt(uint32 index) override;
  char16 wideCharAt(uint32 index) override;

  // Sets the string to a copy of an 8-bit text (null is the empty text). On a
  // failed allocation the earlier text stays.
  void assign(const char* text);
  // Makes the buffer fit a text of the length and width. Length 0 frees it.
  // The stored length stays as long as the text still fits in the same width;
  // a shorter buffer cuts the text, and a change of width leaves the empty
  // text, since the old characters mean nothing in the new width.
  bool resize(uint32 length, bool wide);
  // In-place conversion from the ANSI code page to 16 bits. On failure the
  // string stays as it was.
  bool toWide();
  // In-place conversion to the Windows code page (0: the ANSI code page);
  // 8-bit content of another code page is re-encoded through 16 bits. On
  // failure the string stays as it was.
  bool toNarrow(uint32 codePage);
  // Sets the stored length from the terminator of the current buffer.
  void updateLength();

 private:
  void* ownBuffer() const { return const_cast<void*>(buffer_); }
  void takeBuffer(void* block, bool wide);
};

}  // namespace Corvalune

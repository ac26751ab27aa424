#pragma once
// Small routines shared by the in-memory dataset's units: byte access to
// record blocks, exact stream reads, the program's fixed text order, UTF-8
// and UTF-16 conversions, and a stream over memory.
#include <cstdint>
#include <string>
#include <string_view>

#include "DBConsts.h"
#include "Stream.h"
#include "Variant.h"

inline constexpr const char *SMemDataIncorrect = "The data is incorrect";
inline constexpr const char *SUnsupportedFieldType = "Unsupported field type: %s";
inline constexpr const char *SNoRecords = "No Records";
inline constexpr const char *SBookmarkNotFound = "Bookmark not found";
inline constexpr const char *SFieldUnsupportedType = "Field '%s' is of an unsupported type";

// The errors of the in-memory dataset. A dataset error, so callers that
// handle any dataset's failures handle these too.
class EMemDataException : public EDatabaseError {
public:
    EMemDataException() : EDatabaseError(SMemDataIncorrect) {}
    explicit EMemDataException(const std::string &message) : EDatabaseError(message) {}
};

// A byte array gives its bytes, anything else its text (null gives "").
std::string VariantToString(const Variant &value);

// Whether all `count` bytes came.
bool ReadExactly(TStream &stream, void *buffer, int64_t count);
// What is left between the position and the end.
int64_t BytesLeft(TStream &stream);

// Little-endian values at a byte offset of a record block. Width 1, 2, 4 or 8.
void PutAt(uint8_t *block, int offset, uint64_t value, int width);
uint64_t GetAt(const uint8_t *block, int offset, int width);
void CopyBytes(const uint8_t *from, int fromOffset, uint8_t *to, int toOffset, int count);
int CompareBytes(const uint8_t *a, const uint8_t *b, int count);

// The first day of the week as the dataset numbers it (0 = Sunday), from the
// program's fixed locale (United States English), where the week begins on
// Sunday.
int FirstDayOfWeek();

// What the unit knows of the system it runs on, worked out once at start-up.
// The Windows families are read from the operating-system version as the
// program's version query reports it (this platform counts as the NT family,
// major 5 or above).
struct TMemOSFlags {
    bool Win9x = false;
    bool WinNT = false;
    bool Win2000 = false;
    bool WinXPOrLater = false;
    bool VistaOrLater = false;
    // A 32-bit process on a 64-bit system; false where that cannot be told.
    bool Wow64 = false;
};
const TMemOSFlags &MemOSFlags();
// The flags of a version of the NT family.
TMemOSFlags MemOSFlagsOf(int major, int minor, bool wow64);

// The program's one text order, the same on every machine (it stands where a
// desktop would ask the user's locale). Characters are weighed one by one:
// control characters, the blank and the ASCII punctuation and symbols first,
// in their code order; then the digits; then the letters A to Z, a letter and
// its capital weighing the same; then every other character by its code
// point. A text that is the start of another sorts first. Texts that weigh
// the same differ only in case: the first lower-case letter where they differ
// puts its text first ("abc" before "ABC"), unless case is ignored.
int CompareLocaleText(std::string_view a, std::string_view b, bool caseInsensitive);
// The first `count` characters of a UTF-8 text.
std::string_view Utf8Prefix(std::string_view text, size_t count);
size_t Utf8Length(std::string_view text);
// At most `bytes` bytes, never ending inside a character.
std::string_view Utf8Cut(std::string_view text, size_t bytes);

// Bytes that are not valid UTF-8, and unpaired surrogates, become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// A text as UTF-16 little-endian bytes, and back (up to a zero character).
std::string Utf16Bytes(std::string_view text);
std::string TextOfUtf16(std::string_view bytes);


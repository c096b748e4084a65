// Number read: the value of the number at the start of a text, the rule
// for the count field of the scanner report and the first field of the
// contents listing.
//
// At most the first 128 characters of the text are looked at.
//  - Blanks, tabs and line feeds in front of the number are skipped.
//  - A decimal number is an optional sign, digits with an optional decimal
//    point, and an optional exponent: the letter E or D (either case), an
//    optional sign and digits. Blanks, tabs, line feeds and carriage
//    returns inside it are ignored wherever they stand, so "  1 2  " is 12.
//  - "&H" (either case) begins a hexadecimal whole number, "&O" (either
//    case) or "&" alone an octal one; blanks end these. The value is that
//    of the digits as an unsigned whole number of any size: "&HFFFF" is
//    65535 and "&H10000" is 65536, never a negative 16-bit value.
//  - Reading stops at the first character that cannot continue the
//    number; a text that does not begin with a number reads as 0.
// A decimal value beyond the range of a double reads as plus or minus
// infinity; one too small to represent reads as 0. The read never fails.
#pragma once

#include <cstddef>
#include <string_view>

namespace zebscan {

// How many characters of a text the number read looks at.
inline constexpr std::size_t kNumberReadLimit = 128;

// The value of the number at the start of `text`; 0 when there is none.
double numberRead(std::string_view text);

}  // namespace zebscan

// What dosio/ exports for the tests alone: the number texts the print
// operations are made of, and the line editor's fresh start.  Only tests
// include this header; the program calls the operations of dosio.h and
// line_edit.h.
#pragma once

#include <cstddef>
#include <cstdint>

// The decimal and hexadecimal texts of print_decimal_long, print_hex_long
// and their padded forms (right-aligned in width columns, cut to 14), into
// 16 bytes of out.
void format_decimal_long(int32_t value, char *out);
void format_decimal_padded(int32_t value, char *out, int width, int fill);
void format_hex_long(uint32_t value, char *out);
void format_hex_padded(uint32_t value, char *out, int width, int fill);
// The decimal text of a 64-bit figure into size bytes of out (NUL
// included; DECIMAL_TEXT_SIZE always holds it whole), cut when size is
// smaller.
void format_decimal_64(int64_t value, char *out, size_t size);

// Forgets the line editor's template (the last line entered), as at a
// fresh start of the program.
void line_edit_forget(void);

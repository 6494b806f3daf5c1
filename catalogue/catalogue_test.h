// What catalogue/ exports for the tests alone: steps of the load, the
// parser and Z that the tests drive one at a time.  Only tests include this
// header; the program reaches them through load_catalogue, parse_spec and
// change_directory.
#pragma once

#include "catalogue/catalogue.h"

// One record made from the find data in dta and appended to entry_table:
// 1, or 0 when the heap is exhausted.
int add_entry(void);
// A '*' in the parsed name or extension becomes '?' to the end of its field.
void expand_stars(parsed_spec *parsed);
// After Z on the catalogued drive: a specification without a directory
// follows the drive's new current directory.  1 when current_path moved.
int follow_directory_change(const char *filespec);

// What fileops/ exports for the tests alone: the text rules of a typed
// copy destination.  Only tests include this header; the program reaches
// them through read_target_directory and copy_current.
#pragma once

#include "fileops/fileops.h"

// A typed destination ending in ":V" asks for a verified copy: the suffix
// is cut off (B:V keeps its colon, B:) and 1 answered; 0 for none.
int strip_verify_suffix(char *text);
// directory followed by name into out (size bytes); 0, with out empty, when
// the result would not fit.
int join_path(char *out, int size, const char *directory, const char *name);

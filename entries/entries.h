// Entries and tags: the entry line and I, tag marks and totals, listings
// of tagged or untagged entries and the list output file, and the
// replacing of a file after asking, which the list file and the copy
// engine share.
//
// Results: an operation answers 1 when it was done and 0 when it failed or
// was abandoned, as everywhere in the program; most of these are commands
// that tell the user themselves and answer nothing.  The *_command operations
// are the keys' operations of the command table and answer THEN_ flags
// (dosio/command.h).
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"


extern int64_t tagged_bytes;
extern int64_t tagged_k;

// The totals are 64-bit figures, true for any sizes a catalogue can hold.
// They are added in unsigned arithmetic all the same, so that even a sum
// past the limit would wrap, defined, and adding then taking away the same
// sizes always brings it back.
int64_t add_total(int64_t a, int64_t b);
// An entry leaves the tagged totals (untagged, copied or removed).
void take_from_totals(const file_entry *e);

void show_entry(int index);
// I: the entry's size, time and, for an alias, the name it stands for.
void show_info(int index);
int info_command(command_args *args);
void print_date(uint16_t date);
void print_time(uint16_t time);

void tag_entry(char mark, int index);
// "BYTES bytes (KK)", the pair of figures every size total is shown as.
void print_bytes_and_k(int64_t bytes, int64_t k);
void retag_copied(void);
void wildcard_tag(char prefix);
void remove_entry(int16_t *index);
// T, U, A and W.
int tag_command(command_args *args);
int untag_command(command_args *args);
int again_command(command_args *args);
int wildcard_command(command_args *args);

// The entries a '-' command acts on are the tagged ones, a '+' command's
// the others.
int is_selected(const file_entry *entry, char prefix);
void list_entries(char prefix);
void output_list(char prefix);
// -Q, +Q, -O and +O.
int list_command(command_args *args);
int output_command(command_args *args);

// ---- replacing a file, asking first (entries/replace.cpp) ------------------
//
// The copy engine and the list file write a file in the same steps: the
// name checked, an old file found and asked about, the new file written
// beside it and put in its place in one step when whole, and on every
// path that did not put it there, deleted.

// 1 after "Error opening output file '...'" when name holds a wildcard,
// which would let the write reach files nobody named; 0 for a plain name.
int refuse_wildcard_output(const char *name);
// 1 after "Error opening output file '...'": name cannot be written (a
// hidden file there, which the caller found itself).
int refuse_output(const char *name);
// 1 after "Error opening output file '...'" when name is a hidden file,
// which is never created over: refused before any question.  0 otherwise.
int refuse_hidden_output(const char *name);
// Whether name holds a file, found by opening it or by a search with these
// attributes; its date and time into *date and *time.  1 or 0.
int output_exists(const char *name, int attributes, uint16_t *date,
                  uint16_t *time);
// The question before the old file under name is replaced: the copy's
// form names its date, time and size and also takes A; the list file's
// names it alone.  Answers 'Y' (after "Yes\n"), 'N' or 'A'; the caller
// prints the other answers.
enum { ASK_ABOUT_COPY, ASK_ABOUT_LIST };
int ask_to_replace(const char *name, int form, uint16_t date, uint16_t time);

enum { TEMP_PATH_SIZE = DOS_PATH_SIZE + 16 };   // a directory and a temporary name
struct replacement {
    const char *name;           // the file it is to replace
    char temp[TEMP_PATH_SIZE];  // the new file until it takes its place
    int handle;                 // the new file, open for writing
    int placed;                 // it has the name
};
// The new file made beside name: its handle, or -1 after "Error opening
// output file '...'" (nothing was made).
int start_replacement(replacement *r, const char *name);
// The new file, closed, takes the name: 1, or 0 when DOS refused.
int place_replacement(replacement *r);
// A new file that did not take its place is deleted: 0 when it was (or
// there was none to delete), -1 when DOS refused.
int drop_replacement(replacement *r);

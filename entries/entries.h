// Entries and tags: the entry line, tag marks and totals, listings of
// tagged or untagged entries and the list output file.
//
// Results: an operation answers 1 when it was done and 0 when it failed or
// was abandoned, as everywhere in the program; most of these are commands
// that tell the user themselves and answer nothing.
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
void print_totals(const char *label);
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

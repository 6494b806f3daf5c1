// STUB: placeholder until this part is built.
#include "catalogue/catalogue.h"

parsed_spec *parse_spec(const char *text) { (void)text; return nullptr; }
void release_spec(parsed_spec *spec) { (void)spec; }
int copy_name_part(char *field, int width, const char **position) { (void)field; (void)width; (void)position; return 1; }
void expand_stars(parsed_spec *spec) { (void)spec; }
int split_spec(const char *text, char *padded_name, char *directory) { (void)text; (void)padded_name; (void)directory; return 0; }
int normalise_name(const char *text, char *out) { (void)text; (void)out; return 0; }
int normalise_spec(const char *text, char *out) { (void)text; (void)out; return 0; }
void add_backslash(char *text) { (void)text; }
void upcase_string(char *text) { (void)text; }
void downcase_string(char *text) { (void)text; }
void strip_blanks(char *text) { (void)text; }
int apply_template(const char *pattern, const char *name, char *out) { (void)pattern; (void)name; out[0] = 0; return 0; }

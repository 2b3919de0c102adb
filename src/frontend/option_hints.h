// How close a mistyped option is to an option of the table, for the hint
// that follows "unknown option" ("did you mean --check?").
#ifndef VUDARIDO_OPTION_HINTS_H
#define VUDARIDO_OPTION_HINTS_H

#include <stddef.h>

#include "types.h"

/* The farthest an option may be from what was typed to be named. */
enum { OPTION_HINT_MAX = 2 };

/* The edits (insertions, deletions, substitutions, swaps of neighbours) that
   turn the Length characters at Typed into Name; 1 when they begin Name and
   are at least six characters ("--skip" for --skip-unchanged). Larger than
   OPTION_HINT_MAX for texts longer than any option. */
INT16 OptionDistance(const char *Typed, size_t Length, const char *Name);

#endif

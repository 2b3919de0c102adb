#include "frontend/option_hints.h"

#include <string.h>

/* Three rows of the table of distances between prefixes, since a swap looks
   two rows back. */
static INT16 EditDistance(const char *Typed, size_t Length, const char *Name) {
  enum { LONGEST = 24 };
  INT16 Rows[3][LONGEST + 1]; /* the rows of Typed's last two characters and this one */
  size_t NameLength = strlen(Name), i, j;
  if (Length > LONGEST || NameLength > LONGEST)
    return LONGEST;
  for (j = 0; j <= NameLength; j++)
    Rows[0][j] = (INT16)j;
  for (i = 1; i <= Length; i++) {
    INT16 *Row = Rows[i % 3], *Up = Rows[(i + 2) % 3], *Up2 = Rows[(i + 1) % 3];
    Row[0] = (INT16)i;
    for (j = 1; j <= NameLength; j++) {
      INT16 Best = (INT16)(Up[j - 1] + (Typed[i - 1] != Name[j - 1]));
      if (Up[j] + 1 < Best)
        Best = (INT16)(Up[j] + 1);
      if (Row[j - 1] + 1 < Best)
        Best = (INT16)(Row[j - 1] + 1);
      if (i > 1 && j > 1 && Typed[i - 1] == Name[j - 2] && Typed[i - 2] == Name[j - 1] &&
          Up2[j - 2] + 1 < Best)
        Best = (INT16)(Up2[j - 2] + 1);
      Row[j] = Best;
    }
  }
  return Rows[Length % 3][NameLength];
}

INT16 OptionDistance(const char *Typed, size_t Length, const char *Name) {
  if (Length >= 6 && strncmp(Name, Typed, Length) == 0)
    return 1;
  return EditDistance(Typed, Length, Name);
}

// What DOS makes of the command tail and of file names.
#ifndef VUDARIDO_DOS_NAMES_H
#define VUDARIDO_DOS_NAMES_H

#include <stddef.h>

/* Splits the command tail of the PSP (its length byte, then the text) into
   at most MaxArgs - 1 arguments after pArgv[0] = Program, copying them into
   pText (at least 128 bytes). Arguments are separated by blanks and tabs;
   double quotes group blanks into an argument and are dropped. Returns
   argc; pArgv[argc] is null. */
int DosSplitCommandTail(const unsigned char *pTail, char *pText, char **pArgv, int MaxArgs,
                        char *Program);

/* 1 when DOS takes Path as it is: an optional drive "X:", then names of up
   to 8 characters with an optional extension of up to 3, separated by '\'
   or '/', none with characters DOS refuses ("*+,;=?[]|<> and controls);
   "." and ".." as directories. DOS would cut a longer name to 8.3 and so
   name another file. */
int DosPathValid(const char *Path);

/* The length of Path's directory part, its drive and its last separator
   included (0 when it names a file in the current directory). */
size_t DosDirectoryLength(const char *Path);

/* The name beside Path that holds the new contents (Which 'N') or the old
   ones (Which 'O') while a save replaces it, in 8.3 form: the first six
   characters of its name, '~' and Which, then its extension
   (C:\\BAK\\AREA.BIN: C:\\BAK\\AREA~N.BIN). 1, or 0 when it does not fit Size. */
int DosDerivedName(const char *Path, char Which, char *pName, size_t Size);

#endif

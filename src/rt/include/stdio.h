/* stdio.h of the pre-OS builds: what the tool uses (src/rt/rt_libc.cpp). */
#ifndef VUDARIDO_RT_STDIO_H
#define VUDARIDO_RT_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The struct is left incomplete, so users of this header can hold and pass a FILE pointer but
   cannot create a FILE or look inside one. */
typedef struct RtFile_T FILE;
extern FILE *stdout;
extern FILE *stderr;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

/* The format attribute has the compiler check the arguments against the format string; the numbers
   are the positions of the format and of the first argument. */
int printf(const char *Format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char *Format, va_list Args);
int fprintf(FILE *pFile, const char *Format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE *pFile, const char *Format, va_list Args);
int snprintf(char *pBuffer, size_t Size, const char *Format, ...)
    __attribute__((format(printf, 3, 4)));
int vsnprintf(char *pBuffer, size_t Size, const char *Format, va_list Args);
int sscanf(const char *Text, const char *Format, ...);
int fputs(const char *Text, FILE *pFile);
int fputc(int c, FILE *pFile);
int putchar(int c);
int puts(const char *Text);

FILE *fopen(const char *Path, const char *Mode);
int fclose(FILE *pFile);
size_t fread(void *pBuffer, size_t Size, size_t Count, FILE *pFile);
size_t fwrite(const void *pBuffer, size_t Size, size_t Count, FILE *pFile);
/* Offsets are long, which limits them to 2 GiB - 1 where long has 32 bits. */
int fseek(FILE *pFile, long Offset, int Whence);
long ftell(FILE *pFile);
int fflush(FILE *pFile);
int ferror(FILE *pFile);
int feof(FILE *pFile);

#ifdef __cplusplus
}
#endif

#endif

/* errno.h of the pre-OS builds; the numbers are Linux's. */
#ifndef VUDARIDO_RT_ERRNO_H
#define VUDARIDO_RT_ERRNO_H

#ifdef __cplusplus
extern "C" {
#endif
/* One plain int for the whole program, not the per-thread macro of hosted systems. */
extern int errno;
#ifdef __cplusplus
}
#endif

/* Code that tests an error name not listed here fails to compile. */
#define EPERM 1
#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EEXIST 17
#define ENOTDIR 20
#define EISDIR 21
#define EINVAL 22
#define EMFILE 24
#define EFBIG 27
#define ENOSPC 28
#define ESPIPE 29
#define EROFS 30
#define ENAMETOOLONG 36
#define ENOSYS 38

#endif

/* unistd.h of the pre-OS builds: whether a stream is a terminal. */
#ifndef VUDARIDO_RT_UNISTD_H
#define VUDARIDO_RT_UNISTD_H

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2

#ifdef __cplusplus
extern "C" {
#endif
int isatty(int Fd);
#ifdef __cplusplus
}
#endif

#endif

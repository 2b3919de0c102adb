// Random bytes from the operating system, to seed the network session's
// generator.
#ifndef VUDARIDO_LAN_OS_RANDOM_H
#define VUDARIDO_LAN_OS_RANDOM_H

#include <stddef.h>

/* Fills Len bytes from the kernel's generator (getrandom); 0 when done,
   otherwise the errno of the failed call. */
int LanOsRandom(unsigned char *Out, size_t Len);

#endif

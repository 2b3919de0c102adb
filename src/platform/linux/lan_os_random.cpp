/*
 * Fills the buffer from getrandom, looping because a call may deliver fewer bytes or be
 * interrupted by a signal.
 */
#include "platform/linux/lan_os_random.h"

#include <errno.h>
#include <sys/random.h>

int LanOsRandom(unsigned char *Out, size_t Len) {
  size_t got = 0;
  while (got < Len) {
    ssize_t n = getrandom(Out + got, Len - got, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    got += static_cast<size_t>(n);
  }
  return 0;
}

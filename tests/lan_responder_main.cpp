// The test responder as a program, for clients of our own choosing
// (ipmitool): prints its port, serves until standard input closes, then
// prints what it saw.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "lan_responder.h"

int main(int argc, char **argv) {
  ResponderConfig c;
  for (size_t i = 0; i < c.Fru.size(); i++)
    c.Fru[i] = (uint8_t)i;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--refuse-17") == 0)
      c.RefuseSuite17 = true;
    if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
      c.Password = argv[++i];
  }
  Responder r(c);
  printf("%u\n", r.Port());
  fflush(stdout);
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
  ResponderLog log = r.Log();
  printf("closed %d commands", log.Closed);
  for (uint8_t cmd : log.Commands)
    printf(" %02x", cmd);
  printf("\n");
  return 0;
}

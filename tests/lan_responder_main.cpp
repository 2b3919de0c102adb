// The test responder as a program, for clients of our own choosing
// (ipmitool, the tool itself): prints its port, serves until standard input
// closes, then prints what it saw.
//
//   --refuse-17  --password PW  --user NAME  --max-priv N (the account's
//   highest privilege)  --read-completion CC (hex, for every Read FRU Data)
//   --drop-from N (session answers from the Nth on are lost)  --ipv6 (on ::1)
//   --kg HEX (the BMC key)  --write-priv N (Write FRU Data below it: 0xD4)
//   --read-max N (Read FRU Data serves at most N bytes)  --answer-delay MS
//   (every answer in the session that late)  --setup-delay MS (Open Session,
//   RAKP 2 and RAKP 4 that late)
//   --sdr (an SDR repository: an MC locator for the BMC, a FRU locator for
//   its device 1)  --sdr-loop (its chain loops)  --sdr-cancel N (the
//   reservation cancelled before the Nth Get SDR)
#include <stdio.h>
#include <stdlib.h>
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
    else if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
      c.Password = argv[++i];
    else if (strcmp(argv[i], "--user") == 0 && i + 1 < argc)
      c.User = argv[++i];
    else if (strcmp(argv[i], "--max-priv") == 0 && i + 1 < argc)
      c.MaxPriv = (uint8_t)atoi(argv[++i]);
    else if (strcmp(argv[i], "--read-completion") == 0 && i + 1 < argc)
      c.ReadCompletion = (uint8_t)strtoul(argv[++i], nullptr, 16);
    else if (strcmp(argv[i], "--drop-from") == 0 && i + 1 < argc)
      c.DropFrom = atoi(argv[++i]);
    else if (strcmp(argv[i], "--write-priv") == 0 && i + 1 < argc)
      c.WritePriv = (uint8_t)atoi(argv[++i]);
    else if (strcmp(argv[i], "--read-max") == 0 && i + 1 < argc)
      c.ReadMax = (size_t)atoi(argv[++i]);
    else if (strcmp(argv[i], "--answer-delay") == 0 && i + 1 < argc)
      c.AnswerDelayMs = atoi(argv[++i]);
    else if (strcmp(argv[i], "--setup-delay") == 0 && i + 1 < argc)
      c.SetupDelayMs = atoi(argv[++i]);
    else if (strcmp(argv[i], "--ipv6") == 0)
      c.Ipv6 = true;
    else if (strcmp(argv[i], "--sdr") == 0) {
      // MC Device Locator of the BMC (FRU inventory device), then a FRU
      // Device Locator of its logical device 1.
      c.Sdr = {{1, 0, 0x51, 0x12, 14, 0x20, 0, 0, 0x9F, 0, 0, 0, 7, 1, 0, 0xC3, 'B', 'M', 'C'},
               {2, 0,  0x51, 0x11, 16,   0x20, 1,   0x80, 0,   0,  0x10,
                0, 10, 1,    0,    0xC5, 'P',  'S', 'U',  ' ', '1'}};
    } else if (strcmp(argv[i], "--sdr-loop") == 0)
      c.SdrLoop = true;
    else if (strcmp(argv[i], "--sdr-cancel") == 0 && i + 1 < argc)
      c.SdrCancelAt = atoi(argv[++i]);
    else if (strcmp(argv[i], "--kg") == 0 && i + 1 < argc) {
      const char *hex = argv[++i];
      for (size_t k = 0; hex[k] != 0 && hex[k + 1] != 0; k += 2) {
        char byte[3] = {hex[k], hex[k + 1], 0};
        c.Kg.push_back((uint8_t)strtoul(byte, nullptr, 16));
      }
    }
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
  printf("; sessions opened %d, left open %d\n", log.SessionsOpened, log.LeftOpen);
  return 0;
}

// A login to a BMC on 127.0.0.1 for the network tests: the settings every
// test file builds, with the rest zero (no BMC key, no tracer).
#ifndef VUDARIDO_TEST_LAN_SETTINGS_H
#define VUDARIDO_TEST_LAN_SETTINGS_H

#include <stdint.h>
#include <string.h>

#include "transports/lan/lan_transport.h"

inline LanSettings LoopbackLogin(uint16_t Port, const char *User, const char *Password, int Suite,
                                 BYTE Priv, DWORD BoundMs) {
  LanSettings s;
  memset(&s, 0, sizeof s);
  s.Host = "127.0.0.1";
  s.Port = Port;
  s.User = User;
  s.Password = (const BYTE *)Password;
  s.PasswordLen = strlen(Password);
  s.Suite = Suite;
  s.Priv = Priv;
  s.BoundMs = BoundMs;
  return s;
}

#endif

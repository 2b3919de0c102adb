// The platform (src/platform/): the contract here, its Linux, UEFI and DOS
// sides below, and what the two pre-OS builds share (preos/). It calls
// nothing above it but a pre-OS entry point's run of the front end; every
// part above may call the contract's headers.
//
// The platform contract: what each platform (src/platform/linux, uefi, dos)
// supplies, and what is written once above it. Code above the platform
// includes the headers named here, never a platform's own.
//
// Supplied by each platform:
//   port bytes       X86In8, X86Out8 and PortAccessAcquire (io_access.h)
//   monotonic clock  DirectSeconds: whole seconds (io_access.h)
//   calendar         PlatformCalendarSeconds; the pre-OS builds read the
//                    broken-down date (CalendarDate_T) and pass it to
//                    CalendarSeconds (calendar.h)
//   console bytes    the C library's stdout and stderr; the pre-OS builds:
//                    RtPlatformConsoleWrite, RtPlatformIsTerminal
//                    (rt/rt_platform.h)
//   files            fopen and the rest of the C library; the pre-OS builds:
//                    RtPlatformOpen, Read, Write, Seek, Flush, Close
//                    (rt/rt_platform.h), OpenRegularFile, FileKind, SameFile
//                    (file_open.h), and for a replacement the primitives of
//                    ReplaceOps_T: write a new file whole, rename onto a free
//                    name, delete, look up, derive the names beside a file
//                    (preos_replace.h)
//   signals          InterruptInstall ... InterruptLet (signals.h): SIGINT,
//                    SIGTERM, SIGHUP on Linux, Ctrl-C before an OS
//   storing a file   WriteWholeFile (file_write.h): Linux replaces by rename
//                    over the old name and carries owner, mode, ACL and
//                    extended attributes (linux/file_replace.cpp); FAT
//                    cannot rename over a name, has no owners and no links,
//                    so the pre-OS builds use ReplaceWholeFile
//   the back end     PLATFORM_BOTTOM (backend.h): its ports' record, its
//                    lock of the interface and its simulated BMC, or the
//                    lack of them
//   Linux only, for the transports beside the KCS ports:
//   the network      a connected UDP socket with name resolution, a
//                    millisecond clock, the OS's random bytes (network.h)
//   the IPMI device  the OS's IPMI device (ipmi_dev.h)
//   secrets          a secret's first line from a file or typed without
//                    echo (secret_input.h)
//
// Every call returns a code or a record; none prints. The reports put a
// failure into words (the refusals' words per build: reports/port_words.h).
//
// Written once above it:
//   ReplaceWholeFile (preos_replace.h): the pre-OS replacement, its Ctrl-C
//     check and the record that says where the old and new bytes are
//   the date arithmetic (calendar.h), for the calendars and the FRU dates
//   the simulated BMC (sim_bmc.h), the same core in the Linux and DOS builds
//   the back-end dispatch (backend.cpp): PlatformSelect, the inline port
//     access while the platform's own ports are selected, BackendOpen and
//     BackendClose over each platform's bottom
#ifndef VUDARIDO_PLATFORM_H
#define VUDARIDO_PLATFORM_H

#include "backend.h"
#include "calendar.h"
#include "file_open.h"
#include "file_write.h"
#include "io_access.h"
#include "signals.h"

#endif

// The builds of the tool and what each serves: the one place that decides
// what a build leaves out.
//
// Every build is one bit. A feature that not every build has is a set of
// those bits here; the switch table (frontend/switches.cpp) names the set in
// its option's row, and the feature's code is compiled only where the set
// holds the build being compiled (#if BUILD_HAS(BUILDS_WITH_JSON)). So the
// option a build refuses as "not available in the DOS build" and the code
// that build leaves out come from the same line.
//
// A build names itself with a compile definition (VUDARIDO_BUILD_UEFI,
// VUDARIDO_BUILD_DOS, set by its platform's CMakeLists.txt); without one it
// is the Linux build.
#ifndef VUDARIDO_BUILDS_H
#define VUDARIDO_BUILDS_H

#define BUILD_LINUX 1
#define BUILD_UEFI 2
#define BUILD_DOS 4
#define BUILDS_ALL (BUILD_LINUX | BUILD_UEFI | BUILD_DOS)

/* The network transport (IPMI 2.0 RMCP+): its library and sockets are
   Linux's. */
#define BUILDS_WITH_NETWORK BUILD_LINUX
/* The kernel's IPMI device. */
#define BUILDS_WITH_KERNEL BUILD_LINUX
/* The simulated BMC of --sim: the UEFI build has no room for its C++
   containers' run time. */
#define BUILDS_WITH_SIM (BUILD_LINUX | BUILD_DOS)
/* The JSON document and the trace: the DOS build's code must fit one 64 KB
   segment, and no DOS tool reads JSON. */
#define BUILDS_WITH_JSON (BUILD_LINUX | BUILD_UEFI)
#define BUILDS_WITH_TRACE (BUILD_LINUX | BUILD_UEFI)
/* -q, --quiet: notes and progress left off standard error (the DOS build's
   code segment has no room for telling notes from failures). */
#define BUILDS_WITH_QUIET (BUILD_LINUX | BUILD_UEFI)
/* The IPMB bridge to the controllers behind the BMC (-t, -b): the DOS
   build's code segment has no room for it. */
#define BUILDS_WITH_IPMB (BUILD_LINUX | BUILD_UEFI)
/* The whole box (--list, --all: the SDR repository and the devices it
   names): the DOS build's code segment has no room for it. */
#define BUILDS_WITH_BOX (BUILD_LINUX | BUILD_UEFI)
/* --undo-on-failure: the DOS build's code segment has no room for it. */
#define BUILDS_WITH_UNDO (BUILD_LINUX | BUILD_UEFI)
/* FRU descriptions (--apply, --from) and --repair: their YAML parser
   (libfyaml) is Linux's, and the pre-OS builds flash images made there. */
#define BUILDS_WITH_DESCRIPTIONS BUILD_LINUX

/* --timeout, one deadline for the whole run: the DOS build's code segment
   has no room for it. */
#define BUILDS_WITH_TIMEOUT (BUILD_LINUX | BUILD_UEFI)
/* An edit in place that, before and after its write, compares only the
   pieces it replaces (another host may write the rest meanwhile); the DOS
   build's code segment has no room for it, and compares the whole area
   (stricter: an edit stops, or fails its verification, on a change
   anywhere). */
#define BUILDS_WITH_PIECE_CHECKS (BUILD_LINUX | BUILD_UEFI)

#if defined(VUDARIDO_BUILD_DOS)
#define VUDARIDO_BUILD BUILD_DOS
#elif defined(VUDARIDO_BUILD_UEFI)
#define VUDARIDO_BUILD BUILD_UEFI
#else
#define VUDARIDO_BUILD BUILD_LINUX
#endif

/* Whether the build being compiled is one of Builds: usable in #if. */
#define BUILD_HAS(Builds) (((Builds)&VUDARIDO_BUILD) != 0)

/* The build's name as a refusal says it ("not available in the UEFI
   build"). */
#define BUILD_NAME(Build) ((Build) == BUILD_DOS ? "DOS" : (Build) == BUILD_UEFI ? "UEFI" : "Linux")

#endif

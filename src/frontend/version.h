#ifndef VUDARIDO_VERSION_H
#define VUDARIDO_VERSION_H
/* The one place the tool's version is kept. */
#define VUDARIDO_VERSION "1.0"
#endif

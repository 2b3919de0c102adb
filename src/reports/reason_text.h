// Sizes of the buffers reasons are built in, shared by the reason modules.
#ifndef VUDARIDO_REASON_TEXT_H
#define VUDARIDO_REASON_TEXT_H

/* Reasons are built with snprintf into buffers of this size: a path of up to
   255 characters and the words around it, or two parts of a reason. */
enum { REASON_TEXT = 1024, REASON_PART = 384 };

#endif

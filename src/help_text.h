// The text of --help beyond the tool's usage text: the options of our own
// and a few examples.
#ifndef VUDARIDO_HELP_TEXT_H
#define VUDARIDO_HELP_TEXT_H

/* The lines that continue the usage line with every option. */
void PrintHelpUsageOptions(void);
/* The options, one by one, and the examples. */
void PrintHelpOptions(void);

#endif

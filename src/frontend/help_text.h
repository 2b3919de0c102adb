// The text of --help beyond the tool's usage text: the options of the switch
// table (switches.h) that the build serves, and a few examples.
#ifndef VUDARIDO_HELP_TEXT_H
#define VUDARIDO_HELP_TEXT_H

/* The lines that continue the usage line with every option this build
   serves (an option whose transport the build lacks is left out). */
void PrintHelpUsageOptions(void);
/* The options this build serves, one by one, and the examples. */
void PrintHelpOptions(void);

#endif

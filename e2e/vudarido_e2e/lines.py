"""The lines the tool prints on standard output, written as the runners compare them."""

BANNER = ("VUDARIDO FRU Inventory Area Utility, Version 1.0\n"
          "Copyright (c) 2026 The VUDARIDO Authors\n\n")
QUERY_FAILED_LINE = "  ERROR: Get FRU Inventory Area Info Command FAILED!\n"
QUERY_FAILED = BANNER + QUERY_FAILED_LINE
SAVED = "  FRU Repository File Created Successfully!\n"
UPDATED = "  FRU Repository Updated Successfully!\n"
SAVE_FAILED = "  ERROR: Writing FRU data to file!\n"
UPDATE_FAILED = "  ERROR: Writing updating FRU data!\n"
VERIFIED = "  FRU Repository Verified Successfully!\n"
CHECK_PASSED = "  FRU Image Format Check Passed!\n"
CHECK_FAILED = "  ERROR: FRU image format check failed!\n"
TOO_LARGE = "  ERROR: Filesize exceeds FRU Inventory Area size!\n"
USAGE = ("  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d FRU_DEVICE]\n\n"
         "    INFILE     -  Binary input file containing FRU data to flash\n"
         "    OUTFILE    -  Binary output file to save the FRU data to\n"
         "    BASE_PORT  -  KCS base port in hexadecimal (example: CA2)\n"
         "    CMD_PORT   -  KCS cmd/status port in hexadecimal (example: CA3)\n"
         "    FRU_DEVICE -  FRU storage device number in hexadecimal (example: 0)\n")
# The line on standard error when ipmi_si holds the ports and the run goes through the device.
SWITCHED = ("vudarido: I/O port 0xCA2 belongs to the kernel driver 'ipmi_si'; going through the "
            "kernel's IPMI device /dev/ipmi0 instead\n")

#include "VUDARIDO.h"

int main(int argc, char **argv) { return VudaridoMain(argc, argv); }

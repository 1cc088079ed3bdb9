// Bad input through the real programs: the programs a pack ships and the outside programs' input.
#include "tests/badinput/badinput.h"

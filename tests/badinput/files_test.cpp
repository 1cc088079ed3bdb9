// Bad input through the real programs: what a pack's files, names, links and shipped programs
// can reach.
#include "tests/badinput/badinput.h"

// Bad input through the real programs: what a pack's files, names and links can reach.
#include "tests/badinput/badinput.h"

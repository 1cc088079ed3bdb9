// Bad input through the real programs: what bytes from a pack can do to the console.
#include "tests/badinput/badinput.h"

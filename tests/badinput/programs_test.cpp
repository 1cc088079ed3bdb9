// Bad input through the real programs: what reaches the outside programs (the GIF viewer and the
// module player) from a pack.
#include "tests/badinput/badinput.h"

// vorn, the info viewer: six fixed pages about the group, a key wait between them.
#pragma once

// Writes the prompt and a line end, then reads one key and drops it.
void MoreKey();

// Shows the six pages; after the last one waits until a key is waiting and returns
// without taking it, so the caller's next key read gets it.
void InfoPages();

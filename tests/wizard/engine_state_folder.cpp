// The engine that these tests run keeps its state files in a folder of this
// test program's own, never in the user's.
#include "tests/private_state_folder.h"

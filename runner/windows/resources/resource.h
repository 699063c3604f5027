// Resource numbers of the host program.
#pragma once

// Icon group: the program's icon and the window class's.
#define KORVANE_ICON 101

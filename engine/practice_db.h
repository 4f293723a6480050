// Wires the practice-management database connection of a processing run
// into the segment loop: openSQL before the first segment, closeSQL at
// every end of the run.
#pragma once

void installPracticeDbHooks();

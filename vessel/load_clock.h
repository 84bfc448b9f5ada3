// The load clock: whole milliseconds of wall-clock time since the module
// was loaded, which seeds the generator. Each platform reads its own steady
// clock (posix_load_clock.cpp, windows_load_clock.cpp; CMake picks one). Processor time would stand still while the host waits for the
// next frame, so a steady wall clock is read on every platform.
#pragma once

long loadClockMilliseconds();

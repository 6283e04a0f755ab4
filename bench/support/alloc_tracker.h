// Heap accounting for benchmarks: the program's malloc family is wrapped so that the
// bytes in use and their high-water mark can be read around a measured call.
#pragma once

#include <cstddef>

namespace bench_alloc {

// Bytes currently allocated through malloc/new.
std::size_t currentBytes();
// Starts a new measurement: the high-water mark is set back to the current use.
void resetPeak();
// Highest use since resetPeak(), minus the use at that moment.
std::size_t peakBytesSinceReset();

}  // namespace bench_alloc

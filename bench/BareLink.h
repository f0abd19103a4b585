#pragma once
// The baseline for the read-all figure: the program's own link layer (reader thread, slot 6)
// with the lightest possible hand-over to a waiting thread, and no Qt, no window and no model
// behind it. What it takes above the floor is what the machine and the simulator cost; what
// the window takes above it is the program's own.

#include <optional>
#include <string>

// Queries every key of the settings table once, in read-all order, as a read-all does, and
// returns the wall time in seconds from the first request to the last reply; empty when the
// device did not attach or a reply did not come.
std::optional<double> bareReadAll(const std::string& socketPath);

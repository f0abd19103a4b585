#pragma once
// pragant-cli as a script runs it, in fresh processes: how soon it sends its first report to a
// device, and its peak memory for a whole read-all.

#include <optional>
#include <string>

// Seconds from spawning `cli` until its first report arrives at a socket this process serves.
std::optional<double> cliFirstReport(const std::string& cli, const std::string& folder);

// Peak resident set size (KiB) of `cli` reading every setting from the device at socketPath
// into a file; nothing when the read did not succeed.
std::optional<long> cliReadAllPeakKb(const std::string& cli, const std::string& socketPath,
                                     const std::string& folder);

// Seconds from spawning `cli` until it has written the whole handover sheet of the settings
// file `settings` as a PDF (fonts, layout, attachment); nothing when it failed.
std::optional<double> cliSheetSeconds(const std::string& cli, const std::string& settings,
                                      const std::string& folder);

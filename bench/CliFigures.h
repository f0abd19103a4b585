#pragma once
// pragant-cli as a script runs it, in fresh processes: how soon it sends its first report to a
// device, its peak memory for a whole read-all, and how long a batch takes to provision.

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

// Seconds of a fresh `pragant-cli provision` of `devices` simulated devices, up to `jobs` at
// once: each a bisora-sim child (`sim`) with its timing model on, serving in `folder`, named
// by its port in a table of one row each (an account ID and a zone name of its own) over a
// template (the design values with a station). Nothing when a simulator did not come up or
// the batch did not end with every row written.
std::optional<double> cliProvisionSeconds(const std::string& cli, const std::string& sim,
                                          const std::string& folder, int devices, int jobs);

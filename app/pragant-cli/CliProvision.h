#pragma once
// pragant-cli provision: a batch of communicators from a template and a table of sites (see
// ProvisionTable.h), each row's device written only where it differs, read back, and recorded
// in a report that a rerun goes on from.

#include "CliOptions.h"
#include "DeviceChoice.h"

// The columns of the report, in order.
inline constexpr const char* kReportColumns[] = {
    "time", "device", "serial", "site", "outcome", "message", "written", "refused", "fingerprint"};

int provisionCommand(const CliOptions& options, const DeviceChoice& device);

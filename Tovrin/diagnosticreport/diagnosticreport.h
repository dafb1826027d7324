#pragma once
// The privacy-safe diagnostic report: the journal's recent issues and the
// jobs, sanitised, exported as a ZIP.

#include "Tovrin/diagnosticreport/diagnostic_report.h"

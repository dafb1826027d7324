#pragma once
// The Moments of the Moment Watch benchmarks: one transcript Moment of file
// number `file` ("/m/folder <file % 40>/Clip <file>.mov"), with one evidence.
#include "Tovrin/momentwatch/moment_match.h"

#include <string>

namespace tovrin::bench {

inline MomentMatch benchWatchMoment(int file, double start, double length, int segment, const std::string& summary) {
    MomentMatch m;
    m.directoryPath = "/m/folder " + std::to_string(file % 40);
    m.mediaPath = m.directoryPath + "/Clip " + std::to_string(file) + ".mov";
    m.interval = MomentInterval(start, start + length);
    MomentEvidence e;
    e.mediaPath = m.mediaPath;
    e.segmentIndex = segment;
    e.interval = m.interval;
    e.summary = summary;
    m.evidence.push_back(e);
    return m;
}

}  // namespace tovrin::bench

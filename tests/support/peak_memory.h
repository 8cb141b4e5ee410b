#pragma once

// This process's peak resident memory (the high-water mark of its resident set,
// the peak working set on Windows), in KiB; -1 where there is none.
long long peak_rss_kib();

// Starts the peak over from the memory in use now, so that peak_rss_kib afterwards
// tells what happened since (Linux 4.0 and later). Where that is refused, and on
// Windows, which keeps one peak for the process's life, the peak stays as it was.
void reset_peak_rss();

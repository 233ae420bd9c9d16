#pragma once
// VDA-FS 2.0 files: read into a group of curves, surfaces, trimmed faces and groups, and
// written from one.

#include "exchange/text/NumberFormat.h"

#include <memory>
#include <string_view>

class CCadJob;
class CGeo;
class CGroupArray;

// Reads the job's file; null on failure (the reason is in the job's log).
std::unique_ptr<CGroupArray> ReadVdaFile(CCadJob& job);
std::unique_ptr<CGroupArray> ReadVdaBytes(CCadJob& job, std::string_view bytes);

void WriteVdaFile(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers);

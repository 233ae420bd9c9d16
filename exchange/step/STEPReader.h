#pragma once
// The one entry into the STEP reader: one file (ISO 10303-21) into one new group of geometry,
// in three phases the user follows on the progress display (parsing, generating entities,
// generating geometry). Every failure leaves as a CSTEPException naming the file and, where one
// applies, the position in it; the progress display is closed on every way out.
//
// Cost: time and memory in proportion to the file. Each parameter is a 24-byte node of one store
// (P21Data.h) and each instance gets a result of 56 bytes (P21Result.h), copied once into each
// value that refers to it; a file of plain points peaks near 300 bytes per point, five times
// its text.

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPException.h"
#include "platform/CString.h"

#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

class CGroupArray;

// What one read works on: the file's path (UTF-8) and the stop request of its job, checked at
// every progress point; a stopped read fails with kStepStoppedText. A read that succeeds leaves
// in `notices` what it left out, for the job's log.
struct CSTEPReader {
    CSTEPReader(std::string path_, std::stop_token stop_ = {}) : path(std::move(path_)), stop(std::move(stop_)) {}

    std::string path;
    std::stop_token stop;
    std::vector<SP21Notice> notices;
};

// A failure that is no refusal of the file's data (a program error) leaves as "Internal error: "
// with its text.
// On success result holds the new group, named after the root product's name (the first of
// several top products), else its identifier, else the file name (extension kept); on failure
// result is left as it was.
void ReadStepFile(CSTEPReader& reader, std::unique_ptr<CGroupArray>& result);

// Moves the other group's name and members into `into`, whose former name and members go to
// the other (swapped: nothing is copied or deleted).
void TakeGeometry(CGroupArray& into, CGroupArray& other);

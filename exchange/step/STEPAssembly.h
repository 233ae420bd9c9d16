#pragma once
// The product structure of an assembly, followed after evaluation: every occurrence (a next
// assembly usage occurrence) puts a copy of the shape of the definition it uses into the shape
// of the definition that uses it, moved by the transformation of its context dependent shape
// representation; a definition used twice is there twice, and a placement below another is
// moved by both, the outer last. A part's shape is its definition's product value (its shape
// representation, mapped items and related representations included).
//
// Which representation of a relationship is the part's: the first, as the standard has it,
// unless the representations say otherwise (the second is the used definition's shape
// representation, or the first the using one's). A relationship without a transformation
// places the part where it is; an item defined transformation moves the axis placement of the
// part's space onto the one of its user's: the representation that lists an item says in which
// space it lies (writers do not keep the items in the order of the representations), else the
// first item is the first representation's. An occurrence without a context dependent
// representation whose part a representation map places is placed by its mapped items.
//
// Left out, and counted: an occurrence whose transformation is of another kind or whose
// placements place nothing, one without any representation, and one that closes a cycle of
// definitions. A few records can nest into any number of copies: where the copies of all
// assemblies below the root would hold more leaf geometries than StepPlacedLeafLimit allows the
// file, counted before anything is copied, no occurrence is placed and all are counted.
//
// Cost: one pass over the instances, then one copy per placed occurrence of what it places.

#include "exchange/step/STEPEvaluator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

class CGroupArray;

// How many leaf geometries the placed copies of a file's assemblies may hold: so many for each
// instance of the file, and at least so many for any file. A large assembly's records back its
// copies (a part placed a thousand times takes a thousand occurrences, or a few levels of them);
// a small file that nests a few occurrences twenty levels deep backs none of its millions.
inline constexpr std::int64_t kPlacedLeavesPerInstance = 64;
inline constexpr std::int64_t kLeastPlacedLeaves = 100'000;
inline std::int64_t StepPlacedLeafLimit(std::size_t instances)
{
    return std::max(kLeastPlacedLeaves, kPlacedLeavesPerInstance * static_cast<std::int64_t>(instances));
}

// The definitions at the top of the product structure: the product definitions no occurrence
// uses, in file order (a file may hold several products side by side); else (every one used:
// a cycle) the first product definition; none where the file has none.
std::vector<std::uint32_t> StepTopProductDefinitions(const CSTEPEvaluator& evaluator);

struct SP21PlacedAssembly {
    std::shared_ptr<CGroupArray> geometry; // the root's shape with its parts placed; null when it uses none
    std::int64_t occurrences = 0;          // occurrence records below the root
    std::int64_t unplaced = 0;             // of them, those left out
};

// The root's shape with every occurrence below it placed, from the evaluated values. A stop
// request ends it between two copies ("Reading stopped.").
SP21PlacedAssembly StepPlaceOccurrences(const CSTEPEvaluator& evaluator, std::uint32_t root,
                                        const std::stop_token& stop);

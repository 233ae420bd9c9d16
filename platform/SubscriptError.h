#pragma once
// The one error of every checked element access (arrays, groups, knot vectors, strings): an
// index outside the elements raises std::out_of_range with the text "invalid vector subscript",
// so callers and handlers see the same exception whichever container refused the index.

[[noreturn]] void ThrowSubscript();

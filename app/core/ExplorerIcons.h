#pragma once
// The pictures of the project explorer's entries: one SVG drawing (25 x 25) per icon id, so each
// kind of entry (project, plan, pass shapes, curves, settings, profiles, geometry, state icons)
// is known by its picture. Drawn for Tolmir from a few shared motifs.

#include <cstdint>
#include <span>
#include <string>

// The SVG text of the icon, or empty for an id the explorer does not use.
std::string ExplorerIconSvg(std::int32_t iconId);

// Every icon id that has a picture.
std::span<const std::int32_t> ExplorerIconIds();

#pragma once
// Text as straight stroke curves in a slanted single-stroke font of our own, for the labels on
// roll segments and in views. Font units are hundredths of the height unit: baseline 0,
// capitals and digits 84 high, lower case 56, ascenders to 100, descenders to -28; the widest
// glyph ('m') is 128 wide. Characters 0-32 (space included), '#', '%', '<', '>', '@', '[',
// '\', ']', '^', '`', '~' and 127 have the empty glyph; '{' and '}' draw '*', '|' draws '$'.
// Results belong to the caller.

#include "geometry/core/GroupArray.h"

#include <memory>

// The glyph of the character's low byte, of which the low seven bits select it: one
// degree-1 CCseg per stroke, in stroke order, points scaled by 0.01 and z = 0. An empty
// glyph gives an empty group.
std::unique_ptr<CGroupArray> CreateGlyph(char16_t character);
// The text's glyphs side by side, each moved by the pen position and the pen advanced by the
// glyph's largest x (glyphs without strokes, the space among them, do not advance it); then,
// for a text that is not empty, scaled by (height, height, 0) about the origin, turned by the
// angle (radians) about z when |angle| >= tol::kNoAngle and moved by the position. The group is
// named with the text.
std::unique_ptr<CGroupArray> CreateText(const CString& text, const CVertex& position, double height, double angle);

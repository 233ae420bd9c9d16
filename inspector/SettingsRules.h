#pragma once
// Small rules the settings pages share: the IGES colour palette of the drawing export, the
// symmetry options of the export, view and mass-distribution pages, and number conversions of
// typed values.

#include "inspector/PropertyItem.h"
#include "platform/CString.h"

#include <cstdint>
#include <span>

// IGES colour numbers 1 to 8 (black, red, green, blue, yellow, (255, 0, 127), cyan, white) as
// 0x00BBGGRR words; 0 is white too, any other number black.
std::uint32_t IgesColorRgb(std::int32_t number);
// The colour number nearest to the colour: the first exact match among 1 to 8, else the first
// of smallest squared distance of the red, green and blue parts. Never 0, so that white is
// stored as 8 and shown as white again.
std::int32_t NearestIgesColor(std::uint32_t rgb);

// One option of a symmetry list: its text, its image and the quarter mask it stands for
// (1 top left, 2 top right, 4 bottom right, 8 bottom left).
struct SSymmetryOption {
    std::int32_t text;
    std::int32_t image;
    std::int32_t mask;
};
// The nine options of the export and view-setup pages, "Complete part" first.
std::span<const SSymmetryOption> ExportSymmetryOptions();
// The seven options of the mass-distribution page, "Both halfs - no symmetry" first.
std::span<const SSymmetryOption> MassSymmetryOptions();
// The options as rows take them (key = mask).
std::vector<SPropertyOption> SymmetryRowOptions(std::span<const SSymmetryOption> options);
// The index of the option of the mask; 0 (the first option) for a mask of no option, which the
// row shows until one is chosen.
std::int32_t SymmetryOptionIndex(std::span<const SSymmetryOption> options, std::int32_t mask);

// A check box row of a settings page, labelled with a blank: ticked when `on`.
void AddSettingCheckbox(std::uint32_t name, std::uint32_t description, bool on, std::uint64_t id, CPropertyItem* parent);

// The typed value as a whole number: cut towards zero, or rounded with halves away from zero;
// both clamped to 32 bits (a NaN gives 0).
std::int32_t TruncateToInt(double value);
std::int32_t RoundToInt(double value);

// The string-table text of the id with its one "%d" (or "%s") filled with the number.
CString FormatResourceString(std::uint32_t formatId, std::int32_t value);
// The string-table text of the id with its "%s" filled with the text.
CString FormatResourceText(std::uint32_t formatId, const CString& text);

// The value of a row as the pages read it: numbers of number rows, check box states as 0/1,
// texts; `fallback` when the row holds another kind of value.
double RowNumber(const CPropertyItem& row, double fallback = 0.0);
bool RowTicked(const CPropertyItem& row);
CString RowText(const CPropertyItem& row);
// The key of the chosen option of a list row; none when the value is not among its options.
std::optional<std::uint64_t> RowOptionKey(const CPropertyItem& row);

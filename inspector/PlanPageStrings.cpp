/*
 * Supplies the English texts for the rolling-position and mass-distribution curve pages and for
 * the curve toolbar's commands. RegisterPlanPageStrings puts them into the process-wide strings on
 * top of the shared inspector texts, so one call prepares both sets for lookup by id.
 * PlanPageStrings instead exposes the raw table and registers nothing. The table itself is
 * constant, and the only state kept here is the flag that limits registration to one time.
 */
#include "inspector/PlanPageStrings.h"

#include "inspector/InspectorStrings.h"

#include <mutex>

namespace {

// Ids are the keys, not the wording: "Reduction" stands under both 30549 and 31233, and a
// translation may need to differ between them. Placeholders must keep their order and type, since
// the formatting code supplies the values by position: 30118 takes two numbers and then a string.
// Text 30119 uses strftime codes with a 12-hour clock, so 14:05 reads 02:05 PM. The ids 20100 to
// 20105 and 20652 to 20656 are the commands of toolbar 469 in PageToolbars.cpp, so a button
// renumbered there needs its row renumbered here.
const SResString kStrings[] = {
    // Rolling-position page.
    {30983, "Pass %d, Cross-section %d"},
    {30118, "Cross-section %d, %d: %s changed"},
    {30524, "Shape"},
    {31046, "Draft angle"},
    {30177, "Creates a draft angle for product cross-section"},
    {31051, "Leading groove"},
    {30182, "General depth for all leading grooves."},
    {31055, "Round edges"},
    {30186, "Use round edges for cross-section types square, flat and rectangle."},
    {30549, "Reduction"},
    {31239, "Total reduction"},
    {30360, "This reduction includes all passes."},
    {31229, "Old Reduction"},
    {30350, "Reduction value when entering the cross-section."},
    {31233, "Reduction"},
    {30354, "User supplied reduction value for this cross-section."},
    {31217, "Active Link"},
    {30339, "Reduction is linked to previous pass."},
    {30548, "Product geometry"},
    {31226, "Leading groove depth"},
    {30347, "Individual leading groove depth for this cross-section."},
    {31219, "Draft angle"},
    {30341, "Individual draft angle for this cross-section."},
    {31232, "Top/Side/Diagonal"},
    {30353, "Reset the default values for radius Top/Side/Diagonal."},
    {30062, "Reset to default radii"},
    {31238, "Top radius"},
    {30359, "Upper radius for oval, flat square, rectangle"},
    {31218, "Diagonal radius"},
    {30340, "Edge radius for spheric square or rhomb."},
    {31237, "Side radius"},
    {30358, "Left and right radius for oval, square or rhomb"},
    {30546, "Impression geometry"},
    {31231, "Area of product"},
    {30352, "Cross-section area of product."},
    {31225, "Area of impression"},
    {30346, "Cross-section area of impression including all types of corrections."},
    {31222, "Filling degree"},
    {30344, "Relation between product area and impression area."},
    {31224, "Height correction"},
    {30345, "Height in impression can be less/more than height in product."},
    {31240, "Width correction"},
    {30361, "Width in impression can be less/more than width in product."},
    {31220, "Draft angle front"},
    {30342, "Draft angle in impression at start of fillet."},
    {31221, "Draft angle rear"},
    {30343, "Draft angle in impression at end of fillet."},
    {31223, "Flash corner radius"},
    {30059, "Reset default radius"},
    {31235, "Flash corner radius front"},
    {30356, "Flash corner radius at start of fillet."},
    {31236, "Flash corner radius rear"},
    {30357, "Flash corner radius at end of fillet."},
    {30547, "Length adjustment"},
    {31228, "Old length correction"},
    {30349, "Length correction when entering the cross-section."},
    {31227, "Length correction"},
    {30348, "Section length on impression will be shortened/extended by this value."},
    {31230, "Old relative motion"},
    {30351, "Relative motion when entering the cross-section."},
    {31234, "Relative motion"},
    {30355, "A positve relative motion value will shorten the section."},
    // Mass-distribution curve page.
    {31028, "Volume"},
    {30160, "The total volume of this curve."},
    {31123, "Date"},
    {30256, "Creation date of curve"},
    {30119, "%Y/%m/%d %I:%M %p"},
    {31025, "Name"},
    {30157, "The display name of the curve in the mass distribution diagram."},
    {31026, "Show curve"},
    {30158, "Display this curve inside the diagram."},
    {31027, "Show header"},
    {30159, "Display curve header in diagram ?"},
    {31024, "Color"},
    {30156, "Display color for the curve in mass distribution diagram."},
    {30774, "Initial point"},
    {30722, "X-value to display first point of the mass distribution curve."},
    {30784, "Offsets"},
    {30783, "Offset %d"},
    {30772, "Factor:"},
    {30720, "Multiplication faktor for cross-section area in the whole line."},
    {8619, ""},
    {30770, "Offset:"},
    {30719, "Offset added to all points in the curve."},
    {30780, "Minimum:"},
    {30728, "Starting position for this filter item (x-position)."},
    {30779, "Maximum:"},
    {30727, "Ending position for this filter item (x-position)."},
    {30763, "Composite"},
    {30771, "Edit point data"},
    {30948, "Point %d"},
    {30257, "Edit/Copy/Delete this data point."},
    {31125, "X-Position"},
    {30258, "X-Position of this point."},
    {31122, "Area"},
    {30255, "Cross-section area."},
    {30799, "Curve %s: %s changed"},
    {30800, "Curve %s: %s"},
    {30796, "Curve %s: Create Composite"},
    {30797, "Curve %s: Expand Composite"},
    {30798, "Curve %s: Remove Composite"},
    // Commands of the page toolbars: tooltip after the line break.
    {20100, "Mirror this curve\nMirror"},
    {20101, "Shifts this mass distribution curve to inital point X = 0.\nInital point X=0"},
    {20102, "Create a new filter for this curve\nNew filter"},
    {20103, "Create a new filter with multiplication factor 2.0\nFilter x 2"},
    {20104, "Create a new filter with factor 4.0\nFilter x 4"},
    {20105, "Remove the selected filter.\nDelete Filter"},
    {20652, "Move this curve up one line\nUp"},
    {20653, "Move this curve down one line\nDown"},
    {20654, "Copy this curve.\nCopy"},
    {20655, "Delete this curve\nDelete"},
    {20656, "Delete all labels of selected curve.\nDelete labels"},
};

} // namespace

// The span refers to static storage and stays valid for the whole run. It leaves out the shared
// inspector texts, so a caller that registers English again needs InspectorStrings as well.
std::span<const SResString> PlanPageStrings()
{
    return kStrings;
}

void RegisterPlanPageStrings()
{
    // This runs on every call, outside the flag below, and costs little because it has a once flag
    // of its own. It comes first so that the shared texts, such as the units and cross-section
    // shapes, are present by the time this function returns.
    RegisterInspectorStrings();
    static std::once_flag once;
    // A second registration would put the English rows back over a translation added in the
    // meantime, so the table goes in once per process. Threads that arrive during the first call
    // wait for it to finish and then find the texts in place. If adding the rows throws, the flag
    // stays unset and the next call tries again.
    std::call_once(once, [] { AddResStrings(kStrings); });
}

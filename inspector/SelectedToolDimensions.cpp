/*
 * Shows the roll dimension record of the plan and writes edits back to it. Static tables tie each
 * row id to a field of STDData, with separate entries for the groups of five segment values and
 * their coupling flags. An edit copies the record under the document lock, changes the copy and
 * passes it whole to SetData; on acceptance an event is posted, and its handler rereads all rows.
 * Angles are radians in the record and degrees in the rows, so reading and writing must both
 * convert.
 */
#include "inspector/SelectedToolDimensions.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/PageRegistry.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"

#include <memory>

IMPLEMENT_PAGE_DYNCREATE(CSelectedToolDimensions, CSelectedTolmirObject)

namespace {

using R = CSelectedToolDimensions;

// A single value row: its field, whether the field is an angle (radians, shown in degrees).
struct SField {
    // The limits are in the unit the row shows: the draft angle's upper limit of 30 means 30
    // degrees, stored as about 0.524 radians.
    std::uint64_t id;
    std::uint32_t name;
    std::uint32_t description;
    double lower;
    double upper;
    double STDData::*field;
    bool angle;
};

// Picks the array of five values by the id of the group's first row; any id other than the width
// and corner ones gives the angles. The pointer leads into the caller's record, so writing through
// it changes that copy.
double* Five(STDData& d, std::uint64_t first)
{
    switch (first) {
    case R::ROW_WIDTH_FIRST:
        return d.segment_width;
    case R::ROW_CORNER_FIRST:
        return d.front_corner_radius;
    default:
        return d.segment_angle;
    }
}

// Must choose by the same ids as Five, or a flag would couple the values of another group.
std::uint8_t& SameFlag(STDData& d, std::uint64_t first)
{
    switch (first) {
    case R::ROW_WIDTH_FIRST:
        return d.same_width;
    case R::ROW_CORNER_FIRST:
        return d.same_corner_radius;
    default:
        return d.same_angle;
    }
}

// The default draft angle is held in radians like every angle of the record (the sections and
// the record's own check, at most 45 degrees, read it so); the row shows degrees.
const SField kPrincipal[] = {
    {R::ROW_OUTER_DIAMETER, 30633, 30620, 100, 1200, &STDData::outer_diameter, false},
    {R::ROW_INNER_DIAMETER, 30632, 30619, 100, 1000, &STDData::inner_diameter, false},
    {R::ROW_FLASH_SIZE, 30635, 30622, 0.1, 100, &STDData::flash_size, false},
};
const SField kImpression[] = {
    {R::ROW_FLASH_RADIUS, 30642, 30626, 1, 50, &STDData::default_flash_corner_radius, false},
    {R::ROW_DRAFT_ANGLE, 30630, 30617, 0, 30, &STDData::default_draft_angle, true},
    {R::ROW_GROOVE_DEPTH, 30631, 30618, 0, 10, &STDData::default_leading_groove_depth, false},
    {R::ROW_GROOVE_RADIUS, 30634, 30621, 0, 2000, &STDData::leading_groove_radius, false},
};
const SField kFront[] = {{R::ROW_OUTER_FRONT_RADIUS, 30641, 30625, 0, 30, &STDData::outer_front_radius, false}};
const SField kMilling[] = {{R::ROW_CUTTER_RADIUS, 30638, 30623, 1, 100, &STDData::cutter_radius, false}};
const SField kGroove[] = {
    {R::ROW_KEY_DEPTH, 31269, 30390, 0, 20, &STDData::key_groove_depth, false},
    {R::ROW_GROOVE_INNER, 31271, 30392, 101, 1180, &STDData::groove_inner_diameter, false},
    {R::ROW_GROOVE_OUTER, 31272, 30393, 120, 1199, &STDData::groove_outer_diameter, false},
    {R::ROW_CHAMFER, 31268, 30389, 0, 5, &STDData::chamfer_depth, false},
    {R::ROW_GROOVE_GROUND, 31270, 30391, 0, 5, &STDData::groove_ground_radius, false},
    {R::ROW_TONGUE_DEPTH, 31273, 30394, 0, 20, &STDData::tongue_depth, false},
    {R::ROW_TONGUE_INNER, 31274, 30395, 0, 1180, &STDData::tongue_inner_diameter, false},
};

// Both UpdateValues and FindField walk this list. A table that is left out would still get rows
// from FillPropertyGrid, but they would stay at 0 and their edits would change nothing.
const std::span<const SField> kSingleTables[] = {kPrincipal, kImpression, kFront, kMilling, kGroove};

// A group of five rows with consecutive ids from first, plus the check box row same that couples
// them.
struct SFive {
    std::uint64_t first;
    std::uint32_t group;
    std::uint32_t name;
    std::uint32_t description;
    double lower;
    double upper;
    std::uint64_t same;
};
// FillPropertyGrid picks these entries by position: widths, corner radii, angles. Reordering them
// would put rows under the wrong heading.
const SFive kFives[] = {
    {R::ROW_WIDTH_FIRST, 30645, 30648, 30628, 1, 1000, R::ROW_SAME_WIDTH},
    {R::ROW_CORNER_FIRST, 30639, 30640, 30624, 0, 30, R::ROW_SAME_CORNER},
    {R::ROW_ANGLE_FIRST, 30644, 30629, 30616, 0, 330, R::ROW_SAME_ANGLE},
};

// Null means that the id is no single value row; the caller then tries FindFive.
const SField* FindField(std::uint64_t id)
{
    for (const std::span<const SField> table : kSingleTables)
        for (const SField& f : table)
            if (f.id == id)
                return &f;
    return nullptr;
}

// Finds the group of a row and reports through same whether the row is its check box. Id 68 gives
// the width group with same false, id 71 the same group with same true. When null is returned,
// same is left as it was.
const SFive* FindFive(std::uint64_t id, bool& same)
{
    for (const SFive& five : kFives) {
        if (id >= five.first && id < five.first + ROLL_SEGMENT_COUNT) {
            same = false;
            return &five;
        }
        if (id == five.same) {
            same = true;
            return &five;
        }
    }
    return nullptr;
}

} // namespace

CSelectedToolDimensions::~CSelectedToolDimensions() = default;

void CSelectedToolDimensions::SetObject(void* object)
{
    CSelectedTolmirObject::SetObject(object);
    // Drops the subscription of an earlier SetObject call, so that a page given another document
    // does not handle each event twice.
    ReleaseHandlers();
    if (m_pDoc)
        KeepHandler(CEventManager::AddHandler(&CSelectedToolDimensions::OnTDChanged, this));
}

void CSelectedToolDimensions::GetName(CString& caption)
{
    RegisterPlanPageStrings();
    caption = LoadResString(30647);
}

void CSelectedToolDimensions::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    // Builds one group: the single rows first, then the five segment rows and their check box if a
    // group of five is given. Numbers start at 0 and are filled in by UpdateValues at the end.
    auto group = [this](std::uint32_t name, std::span<const SField> fields, const SFive* five) {
        auto g = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(name, nullptr));
        for (const SField& f : fields)
            CPropertyGrid::AddNumberWithUnit(f.name, f.description, 0.0, f.angle ? IDS_UNIT_DEGREE : IDS_UNIT_MM, f.id,
                                             g.get(), f.lower, f.upper, 0);
        if (five) {
            const bool angle = five->first == ROW_ANGLE_FIRST;
            // The texts count from 1 and the ids from 0: segment 3 of the widths gets id 66 + 2 =
            // 68.
            for (int k = 1; k <= ROLL_SEGMENT_COUNT; ++k)
                CPropertyGrid::AddNumberWithUnitStr(FillArgs(five->name, {Num(k)}), FillArgs(five->description, {Num(k)}),
                                                    0.0, angle ? IDS_UNIT_DEGREE : IDS_UNIT_MM,
                                                    five->first + static_cast<std::uint64_t>(k - 1), g.get(), five->lower,
                                                    five->upper, 0);
            CPropertyGrid::AddCheckbox(30643, 30627, IDS_BLANK_LABEL, 0, five->same, g.get());
        }
        m_pGrid->AddProperty(std::move(g));
    };
    group(30646, kPrincipal, nullptr);
    group(30636, kImpression, nullptr);
    group(30645, {}, &kFives[0]);
    // The outer front radius is a single value but shares the heading of the five corner radii.
    group(30639, kFront, &kFives[1]);
    group(30644, {}, &kFives[2]);
    group(30637, kMilling, nullptr);
    group(30553, kGroove, nullptr);
    UpdateValues();
}

void CSelectedToolDimensions::UpdateValues()
{
    if (!m_pGrid)
        return;
    // The lock stays held to the end of the method, while the rows are filled.
    CCPOwnerLock lock(m_pDoc);
    const CKaliberplan* plan = lock.GetPlan();
    const CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
    if (!rolls)
        return;
    // A local copy; it is not const because Five and SameFlag take a changeable record, although
    // nothing is written here.
    STDData d = rolls->GetData();
    CPropertyGrid& grid = *m_pGrid;
    auto set = [&grid](std::uint64_t id, const PropertyValue& value) {
        if (CPropertyItem* row = grid.FindItemByData(id))
            row->SetValue(value);
    };
    for (const std::span<const SField> table : kSingleTables)
        for (const SField& f : table)
            set(f.id, f.angle ? RadToDeg(d.*f.field) : d.*f.field);
    for (const SFive& five : kFives) {
        const double* values = Five(d, five.first);
        // The angle group is converted like the single angle fields; widths and radii go through
        // unchanged.
        for (int k = 0; k < ROLL_SEGMENT_COUNT; ++k)
            set(five.first + static_cast<std::uint64_t>(k),
                five.first == ROW_ANGLE_FIRST ? RadToDeg(values[k]) : values[k]);
        set(five.same, std::int32_t{SameFlag(d, five.first) ? 1 : 0});
    }
}

std::uint32_t CSelectedToolDimensions::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    const std::uint64_t id = row->GetData();
    // Starts as "not accepted"; the value 0, which leads to the event, can come from SetData
    // alone.
    int result = 1;
    {
        CCPOwnerLock lock(m_pDoc);
        CKaliberplan* plan = lock.GetPlan();
        CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
        if (!rolls)
            return 0;
        STDData d = rolls->GetData();
        const PropertyValue& value = row->GetValue();
        // A row without a number, such as a check box, gives 0 here; the flag branch below does
        // not use it.
        const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
        bool same = false;
        // Works on the copy, so the plan does not change before SetData is called. An id found in
        // neither kind of table leaves the copy as it was.
        if (const SField* f = FindField(id)) {
            d.*f->field = f->angle ? DegToRad(number) : number;
        } else if (const SFive* five = FindFive(id, same)) {
            // Changing the flag leaves the five values in this copy alone; the coupling takes
            // effect here with the next number typed.
            if (same) {
                const auto* state = std::get_if<std::int32_t>(&value);
                SameFlag(d, five->first) = state && *state > 0 ? 1 : 0;
            } else {
                double* values = Five(d, five->first);
                const double v = five->first == ROW_ANGLE_FIRST ? DegToRad(number) : number;
                // With the flag set, 120 typed into row 68 goes into all five widths; without it,
                // only into index 68 - 66 = 2.
                if (SameFlag(d, five->first)) {
                    for (int k = 0; k < ROLL_SEGMENT_COUNT; ++k)
                        values[k] = v;
                } else {
                    values[id - five->first] = v;
                }
            }
        }
        result = rolls->SetData(d);
    }
    // Posted after the block above has released this method's lock, because the handler takes the
    // lock again in UpdateValues. The event carries the id of the edited row.
    if (result == 0)
        CEventManager::PostEvent(std::make_unique<CTDChangedEvent>(m_pDoc, id));
    return 0;
}

// The event's content is not used: all rows are read again from this page's own document.
void CSelectedToolDimensions::OnTDChanged(CTDChangedEvent* /*event*/)
{
    UpdateValues();
}

#include "foundation/StringTable.h"

#include <array>

namespace {

// The texts the sheet layout writes to the project output channel.
constexpr std::array<SResString, 2> kSheetStrings = {{
    {30969, "The templates were automatically scaled down to fit into the frame."},
    {30970, "Current scale factor is: %f"},
}};

const bool registered = (AddResStrings(kSheetStrings), true);

} // namespace

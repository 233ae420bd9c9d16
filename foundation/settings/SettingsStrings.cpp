/*
 * Registers the English texts of the settings strings as a side effect of initializing this file's
 * statics, so no function has to be called for them. Later lookups go through the shared string
 * table by number.
 */
#include "foundation/settings/SettingsStrings.h"

#include "foundation/StringTable.h"

namespace {

// Texts with %s leave a place that the code using them fills in.
const SResString kSettingsStrings[] = {
    {IDS_ERROR_SAVE_COLORS, "Error while attempting to store color settings: %s"},
    {IDS_ERROR_READ_SETTINGS, "Error while reading application settings."},
    {IDS_ERROR_SAVE_SETTINGS, "Error while attempting to store project settings: %s"},
    {IDS_ERROR_SAVE_VIEWSETUPS, "Error while attempting to store view setups: %s"},
    {IDS_ERROR_USER_FOLDER, "Can not create folder for user data. Application settings will not be saved. "
                            "Please contact your system administrator."},
    {IDS_TEMPERATURE_COLD, "cold"},
    {IDS_COPY_OF, "Copy of %s"},
    {IDS_UNNAMED_COLOR_SETUP, "Unnamed color setup"},
    {IDS_VIEW_SETUP, "View setup"},
    {IDS_VIEW_CLASSIC, "Classic view"},
    {IDS_VIEW_FLAT, "Flat view"},
    {IDS_VIEW_PRODUCT, "Product view"},
    {IDS_VIEW_STANDARD, "Standard view"},
    {IDS_TEMPERATURE_WARM, "warm"},
    {IDS_UNNAMED_2D_EXPORT, "Unnamed 2D export setup"},
    {IDS_UNNAMED_3D_EXPORT, "Unnamed 3D export setup"},
};

// The comma expression runs AddResStrings and then yields true; the constant exists only to
// trigger that call.
const bool registered = (AddResStrings(kSettingsStrings), true);

} // namespace

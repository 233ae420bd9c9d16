# Writes OUTPUT, a C++ source that holds every ICONS file (SVG text) by its name without the
# extension, behind OwnIconSvg() of app/core/CommandIcons.h. Run as `cmake -P`.
set(body "")
foreach(icon IN LISTS ICONS)
  get_filename_component(name ${icon} NAME_WE)
  file(READ ${icon} text)
  string(APPEND body "    {\"${name}\", R\"tolmir_svg(${text})tolmir_svg\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from resources/icons by app/EmbedIcons.cmake.\n"
  "#include \"app/core/CommandIcons.h\"\n\n"
  "#include <utility>\n\n"
  "namespace {\n"
  "const std::pair<std::string_view, std::string_view> kOwnIcons[] = {\n${body}};\n"
  "} // namespace\n\n"
  "std::string_view OwnIconSvg(std::string_view name)\n{\n"
  "    for (const auto& [iconName, svg] : kOwnIcons)\n"
  "        if (iconName == name)\n"
  "            return svg;\n"
  "    return {};\n}\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

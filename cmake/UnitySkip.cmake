# Sources left out of the unity build's batches (TOLMIR_UNITY): each has file-local helpers or
# constants named like those of another source of its target, which clash once both are compiled
# as one, or takes a namespace in whole (`using namespace`) or includes X11's headers, whose
# macros (Always, None, ...) break names of ours in the sources after it. They are compiled on
# their own, as in the other builds. A new clash ("redefinition of" or "is ambiguous" in a
# Unity/unity_N_cxx.cxx) is mended by renaming the helper or listing its file here.
set(tolmir_unity_skip
  app/wx/DisplayCheck.cpp
  app/wx/PlanEditorWnd.cpp
  document/ExportCommands.cpp
  exchange/vdafs/VDAWriter.cpp
  foundation/settings/DrawingExportSettings.cpp
  geometry/mesh/TrirepLoops.cpp
  geometry/surfaces/NurbsSurfKnots.cpp
  inspector/PlanPageStrings.cpp
  inspector/SelectedRP.cpp
  inspector/SelectedTemplateLayout.cpp
  inspector/SelectedTitleblock.cpp
  inspector/explorer/DocumentEntries.cpp
  inspector/explorer/ExplorerPageKinds.cpp
  tests/app/gui/DropDownGuiTest.cpp
  tests/app/gui/PlanEditorGuiTest.cpp
  tests/app/gui/RecoveryOfferGuiTest.cpp
  tests/app/gui/WindowManager.cpp
  tests/rolling/SectionSizingTest.cpp
  tests/view/TolmirViewTest.cpp
  view/TolmirView2D.cpp
)
list(TRANSFORM tolmir_unity_skip PREPEND ${CMAKE_SOURCE_DIR}/)
set(tolmir_unity_dirs ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/view ${CMAKE_SOURCE_DIR}/app)
if(TOLMIR_TESTS)
  list(APPEND tolmir_unity_dirs ${CMAKE_SOURCE_DIR}/tests/app)
endif()
set_source_files_properties(${tolmir_unity_skip} DIRECTORY ${tolmir_unity_dirs}
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

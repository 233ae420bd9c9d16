#pragma once
// STEP records the curve tests share: four points of a cubic (#1-#4) and a placement #8 at
// (10, 0, 0) whose X axis is world Y (so its Y axis is world -X).

inline constexpr const char kCubicAndPlacement[] = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n"
                                                   "#2=CARTESIAN_POINT('',(1.,1.,0.));\n"
                                                   "#3=CARTESIAN_POINT('',(2.,1.,0.));\n"
                                                   "#4=CARTESIAN_POINT('',(3.,0.,0.));\n"
                                                   "#5=CARTESIAN_POINT('',(10.,0.,0.));\n"
                                                   "#6=DIRECTION('',(0.,0.,1.));\n"
                                                   "#7=DIRECTION('',(0.,1.,0.));\n"
                                                   "#8=AXIS2_PLACEMENT_3D('',#5,#6,#7);\n";

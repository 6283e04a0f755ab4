# probe_<n>: probe.cpp with one header (CORVELLE_PROBE_HEADERS, "name.h" spellings) against
# corvelle::corvelle, built only on request (run.sh builds each and checks which compile).
set(CORVELLE_PROBE_HEADERS
  "MotionDetection/ViBe.h" "SortTracker.h"
  "vibe_checks.h" "value_plane.h" "cost_matrix.h"
  "motion/vibe_checks.h" "enhancement/value_plane.h" "tracking/cost_matrix.h")
foreach(header ${CORVELLE_PROBE_HEADERS})
  string(MAKE_C_IDENTIFIER "${header}" id)
  add_library(probe_${id} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
  target_compile_definitions(probe_${id} PRIVATE "CORVELLE_PROBE_HEADER=\"${header}\"")
  target_link_libraries(probe_${id} PRIVATE corvelle::corvelle)
endforeach()

# corvelle_mot: the tracking evaluation (scenes, scores, the greedy baseline, the SORT modes),
# used by bench/tracking_eval_bench.cpp and the tests/native/mot_*_test.cpp programs.
include_guard(GLOBAL)
add_library(corvelle_mot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score.cpp
  ${CMAKE_CURRENT_LIST_DIR}/greedy_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sort_modes.cpp)
# The library's public headers and its -ffp-contract=off (which keeps the scenes' arithmetic the
# same on every CPU), but not its objects: the programs that use the evaluation link those
# themselves (corvelle_core), so the archive holds the evaluation's own code only.
target_include_directories(corvelle_mot PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  $<TARGET_PROPERTY:corvelle_engine,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(corvelle_mot PUBLIC $<TARGET_PROPERTY:corvelle_engine,INTERFACE_COMPILE_OPTIONS>
  PRIVATE -Wall -Wextra)

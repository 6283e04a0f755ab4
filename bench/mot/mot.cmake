# corvelle_mot: the tracking evaluation (scenes, scores, the greedy baseline, the SORT modes),
# used by bench/tracking_eval_bench.cpp and the tests/native/mot_*_test.cpp programs.
include_guard(GLOBAL)
add_library(corvelle_mot STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/score.cpp
  ${CMAKE_CURRENT_LIST_DIR}/greedy_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sort_modes.cpp)
target_include_directories(corvelle_mot PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(corvelle_mot PRIVATE -Wall -Wextra)
# corvelle_core brings the library's headers and its -ffp-contract=off, which keeps the scenes'
# arithmetic the same on every CPU.
target_link_libraries(corvelle_mot PUBLIC corvelle_core)

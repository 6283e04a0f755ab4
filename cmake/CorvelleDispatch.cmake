# The per-target units of the motion engine's vector kernels (app/src/main/jni/motion/vibe/
# targets/): every build compiles the baseline unit; an x86-64 build whose compiler takes -mavx2
# also compiles the AVX2 unit with that flag (and only that unit), and dispatch.cpp then picks
# it at run time on CPUs that have AVX2. The AVX2 unit comes last in the source list, so that
# the linker keeps the baseline copy of any inline function both units emit.
# Reads and extends CORVELLE_ENGINE_SOURCES; JNI_DIR names the sources' root.
include(CheckCXXCompilerFlag)

option(CORVELLE_DISPATCH_AVX2 "Build the AVX2 unit of the motion engine's kernels on x86-64" ON)

set(_vibe_targets ${JNI_DIR}/motion/vibe/targets)
list(APPEND CORVELLE_ENGINE_SOURCES ${_vibe_targets}/baseline.cpp)

set(CORVELLE_AVX2_UNIT 0)
if(CORVELLE_DISPATCH_AVX2 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  check_cxx_compiler_flag(-mavx2 CORVELLE_COMPILER_TAKES_AVX2)
  if(CORVELLE_COMPILER_TAKES_AVX2)
    set(CORVELLE_AVX2_UNIT 1)
    list(APPEND CORVELLE_ENGINE_SOURCES ${_vibe_targets}/avx2.cpp)
    set_source_files_properties(${_vibe_targets}/avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
  endif()
endif()
set_source_files_properties(${JNI_DIR}/motion/vibe/dispatch.cpp PROPERTIES
  COMPILE_DEFINITIONS CORVELLE_AVX2_UNIT=${CORVELLE_AVX2_UNIT})

# OpenCV for cross builds against Debian's multiarch component packages
# (libopencv-core-dev, libopencv-imgproc-dev, libopencv-video-dev for the target architecture).
# Those install headers and libraries but no CMake config, so this one provides what the
# build uses: the imported targets opencv_<module>, OpenCV_LIBS and OpenCV_INCLUDE_DIRS.
# The toolchain files under cmake/toolchains point OpenCV_DIR here; host builds never see it.
#
# Headers: the architecture-independent tree /usr/include/opencv4 plus the target's cvconfig.h
# in /usr/include/<triple>/opencv4. Libraries: /usr/lib/<triple> only, so a host library can
# never be picked up by mistake.
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
  message(FATAL_ERROR "cross OpenCV config: CMAKE_LIBRARY_ARCHITECTURE is not set (use a toolchain file from cmake/toolchains)")
endif()
set(_cv_arch_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})

find_path(OpenCV_ARCH_INCLUDE_DIR opencv2/cvconfig.h
  PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/opencv4 NO_DEFAULT_PATH)
find_path(OpenCV_COMMON_INCLUDE_DIR opencv2/core.hpp PATHS /usr/include/opencv4 NO_DEFAULT_PATH)
set(OpenCV_INCLUDE_DIRS ${OpenCV_ARCH_INCLUDE_DIR} ${OpenCV_COMMON_INCLUDE_DIR})

set(OpenCV_LIBS "")
set(OpenCV_FOUND TRUE)
foreach(_cv_module IN LISTS OpenCV_FIND_COMPONENTS)
  find_library(OpenCV_${_cv_module}_LIBRARY opencv_${_cv_module}
    PATHS ${_cv_arch_dir} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT OpenCV_${_cv_module}_LIBRARY OR NOT OpenCV_ARCH_INCLUDE_DIR OR NOT OpenCV_COMMON_INCLUDE_DIR)
    set(OpenCV_FOUND FALSE)
    set(OpenCV_NOT_FOUND_MESSAGE
      "opencv_${_cv_module} for ${CMAKE_LIBRARY_ARCHITECTURE} not found: install libopencv-${_cv_module}-dev:<arch> (scripts/install-deps.sh)")
    break()
  endif()
  if(NOT TARGET opencv_${_cv_module})
    add_library(opencv_${_cv_module} SHARED IMPORTED)
    set_target_properties(opencv_${_cv_module} PROPERTIES
      IMPORTED_LOCATION ${OpenCV_${_cv_module}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}")
  endif()
  list(APPEND OpenCV_LIBS opencv_${_cv_module})
endforeach()
